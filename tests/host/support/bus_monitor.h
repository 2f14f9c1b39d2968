#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <memory>

/// Everything that crosses a bus, as dbus-monitor prints it: for tests that check what was
/// never sent. When it cannot start, skipReason() says why.
class BusMonitor {
public:
    /// Starts watching the bus at `address`; `bus` is a connection to it that marks the log.
    BusMonitor(const QString &address, QDBusConnection bus);
    ~BusMonitor();
    BusMonitor(const BusMonitor &) = delete;
    BusMonitor &operator=(const BusMonitor &) = delete;

    [[nodiscard]] const QString &skipReason() const { return skipReason_; }

    /// Sends a mark over the bus and waits until the monitor has printed it, so that the log
    /// holds every message sent before; false when it did not come.
    bool catchUp();
    /// The header lines ("method call …", "signal …") logged so far.
    [[nodiscard]] QStringList headers();
    /// Forgets what was logged so far.
    void clear();

private:
    bool waitForLog(const QByteArray &text);

    std::unique_ptr<QProcess> monitor_;
    QDBusConnection bus_;
    QByteArray log_;
    int marks_ = 0;
    QString skipReason_;
};
