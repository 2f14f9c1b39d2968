#pragma once

#include <QDateTime>

#include <chrono>

class QTimer;

/// The time and the timers of the core's time-driven steps. This base is the system's clock;
/// tests pass their own to read a fixed time or to see the delays a timer was started with.
class Clock {
public:
    Clock() = default;
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;
    virtual ~Clock();

    /// The current local time.
    [[nodiscard]] virtual QDateTime now() const;
    /// Starts `timer` to fire after `delay`.
    virtual void start(QTimer &timer, std::chrono::milliseconds delay);
};
