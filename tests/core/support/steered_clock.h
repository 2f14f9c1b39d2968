#pragma once

#include "tests/core/support/hurried_clock.h"

#include <QDateTime>

/// A HurriedClock whose current time is whatever the test last set; timers behave as the
/// HurriedClock's.
class SteeredClock : public HurriedClock {
public:
    explicit SteeredClock(QDateTime now) : now_(std::move(now)) {}

    [[nodiscard]] QDateTime now() const override { return now_; }
    void setNow(QDateTime now) { now_ = std::move(now); }

private:
    QDateTime now_;
};
