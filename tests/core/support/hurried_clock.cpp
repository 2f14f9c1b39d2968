#include "tests/core/support/hurried_clock.h"

#include <QTimer>

void HurriedClock::start(QTimer &timer, std::chrono::milliseconds delay) {
    scheduled_.append({timer.objectName(), delay});
    timer.start(0);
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
