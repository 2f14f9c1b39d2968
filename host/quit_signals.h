#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

/// The signals that end a session or a service (SIGTERM, SIGINT, SIGHUP) as requests to quit,
/// delivered on the event loop. The handler only writes the signal's number into a socket pair
/// that the event loop reads. One object per process; destroying it restores the handlers it
/// replaced.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals &) = delete;
    QuitSignals &operator=(const QuitSignals &) = delete;

    /// Whether the handlers are in place; false when the socket pair could not be made, and the
    /// signals then keep their default action.
    [[nodiscard]] bool installed() const { return installed_; }

signals:
    /// One of the signals arrived (its number).
    void quitRequested(int signal);

private:
    void readPending();

    int fds_[2] = {-1, -1};
    bool installed_ = false;
    struct sigaction previous_[3] = {};
    QSocketNotifier *notifier_ = nullptr;
};
