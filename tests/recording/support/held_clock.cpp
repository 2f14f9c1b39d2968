/*
 * Notes the name and delay of a timer it is asked to start and parks the timer, stopped, until
 * fire() restarts it with a zero delay.
 */
#include "tests/recording/support/held_clock.h"

void HeldClock::start(QTimer &timer, std::chrono::milliseconds delay) {
    scheduled_.append({timer.objectName(), delay});
    timer.stop();
    // A restarted timer is held once, at the back, so one fire() uses up its earlier starts too.
    held_.removeAll(QPointer<QTimer>(&timer));
    held_.append(QPointer<QTimer>(&timer));
}

QList<std::chrono::milliseconds> HeldClock::delaysOf(const QString &name) const {
    QList<std::chrono::milliseconds> delays;
    for (const auto &[timerName, delay] : scheduled_) {
        if (timerName == name) {
            delays.append(delay);
        }
    }
    return delays;
}

bool HeldClock::fire(const QString &name) {
    for (qsizetype i = 0; i < held_.size(); ++i) {
        const QPointer<QTimer> timer = held_[i];
        if (timer && timer->objectName() == name) {
            held_.removeAt(i);
            timer->start(0);
            return true;
        }
    }
    return false;
}
