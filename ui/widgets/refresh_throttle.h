#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

/// Runs a view's refresh at most once per interval however often it is asked for. The first
/// request after a quiet interval runs at once; the requests inside an interval make one run at
/// its end, so the last state always shows and no change is lost.
class RefreshThrottle : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultInterval{250};

    RefreshThrottle(std::function<void()> refresh, QObject *parent,
                    std::chrono::milliseconds interval = kDefaultInterval);

    /// Refreshes now, or at the end of the running interval.
    void request();
    /// Refreshes now, whatever the interval; a refresh waiting for its end is dropped.
    void now();

private:
    void run();

    std::function<void()> refresh_;
    std::chrono::milliseconds interval_;
    QTimer timer_;
    QElapsedTimer sinceLast_;
};
