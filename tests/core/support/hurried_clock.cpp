#include "tests/core/support/hurried_clock.h"

namespace {

constexpr std::chrono::hours kHeldFor{24};

} // namespace

void HurriedClock::start(QTimer &timer, std::chrono::milliseconds delay) {
    scheduled_.append({timer.objectName(), delay});
    if (hurried_ && !alwaysHeld_.contains(timer.objectName())) {
        timer.start(0);
        return;
    }
    // Running, as the code that started it sees it, but far beyond any test's time.
    timer.start(kHeldFor);
    held_.removeAll(QPointer<QTimer>(&timer));
    held_.append(QPointer<QTimer>(&timer));
}

QList<std::chrono::milliseconds> HurriedClock::delaysOf(const QString &name) const {
    QList<std::chrono::milliseconds> delays;
    for (const auto &[timer, delay] : scheduled_) {
        if (timer == name) {
            delays.append(delay);
        }
    }
    return delays;
}

bool HurriedClock::fire(const QString &name) {
    for (qsizetype i = 0; i < held_.size(); ++i) {
        const QPointer<QTimer> timer = held_[i];
        // A held timer that its owner stopped has been cancelled.
        if (timer && timer->objectName() == name && timer->isActive()) {
            held_.removeAt(i);
            timer->start(0);
            return true;
        }
    }
    return false;
}
