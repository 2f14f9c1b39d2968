#pragma once

#include "platform/clock.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <utility>

/// A clock for exact timer tests. It keeps every delay a timer was started with; hurried (the
/// default) it fires each timer on the next turn of the event loop whatever its delay, held it
/// starts none until fire() is called. The controller's periodic ticks re-arm themselves, so
/// they are always held: hurried they would fire without end; so is a recording's six-hour
/// limit, which would end every recording at once.
class HurriedClock : public Clock {
public:
    void start(QTimer &timer, std::chrono::milliseconds delay) override;

    /// Each started timer's object name with the delay it asked for, in order.
    [[nodiscard]] const QList<std::pair<QString, std::chrono::milliseconds>> &scheduled() const {
        return scheduled_;
    }
    /// The delays asked for by timers named `name`, in order.
    [[nodiscard]] QList<std::chrono::milliseconds> delaysOf(const QString &name) const;
    /// Whether timers fire at once or wait for fire().
    void setHurried(bool hurried) { hurried_ = hurried; }
    /// Fires the held timer named `name` on the next turn of the event loop; false when none
    /// waits (a held timer that was stopped since does not). Held timers count as running.
    bool fire(const QString &name);

private:
    bool hurried_ = true;
    QSet<QString> alwaysHeld_{QStringLiteral("syncRetryTimer"),
                              QStringLiteral("listeningCheckpointTimer"),
                              QStringLiteral("recordingDuration")};
    QList<std::pair<QString, std::chrono::milliseconds>> scheduled_;
    QList<QPointer<QTimer>> held_;
};
