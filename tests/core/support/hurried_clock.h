#pragma once

#include "platform/clock.h"

#include <QList>
#include <QString>

#include <chrono>
#include <utility>

/// A clock whose timers fire on the next turn of the event loop, whatever their delay; it keeps
/// every delay it was asked for, so a test asserts the schedule exactly and runs fast.
class HurriedClock : public Clock {
public:
    void start(QTimer &timer, std::chrono::milliseconds delay) override;

    /// Each started timer's object name with the delay it asked for, in order.
    [[nodiscard]] const QList<std::pair<QString, std::chrono::milliseconds>> &scheduled() const {
        return scheduled_;
    }
    /// The delays asked for by timers named `name`, in order.
    [[nodiscard]] QList<std::chrono::milliseconds> delaysOf(const QString &name) const;

private:
    QList<std::pair<QString, std::chrono::milliseconds>> scheduled_;
};
