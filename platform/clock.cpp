/*
 * Answers from the system clock and passes delays to Qt timers unchanged.
 */
#include "platform/clock.h"

#include <QTimer>

Clock::~Clock() = default;

QDateTime Clock::now() const {
    return QDateTime::currentDateTime();
}

void Clock::start(QTimer &timer, std::chrono::milliseconds delay) {
    timer.start(delay);
}
