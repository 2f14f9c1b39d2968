#pragma once

#include "platform/clock.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <utility>

/// A clock whose timers wait for fire(): a test sees the delay a timer asked for and decides
/// when it runs out.
class HeldClock : public Clock {
public:
    void start(QTimer &timer, std::chrono::milliseconds delay) override;

    /// The delays asked for by timers named `name`, in order.
    [[nodiscard]] QList<std::chrono::milliseconds> delaysOf(const QString &name) const;
    /// Lets the held timer named `name` run out on the next turn of the event loop; false when
    /// none is held.
    bool fire(const QString &name);

private:
    QList<std::pair<QString, std::chrono::milliseconds>> scheduled_;
    QList<QPointer<QTimer>> held_;
};
