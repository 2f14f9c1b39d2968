#include "core/alarms/local_day_window.h"

#include "core/alarms/alarm_rules.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr qint64 kSecondsPerDay = 86400;
constexpr qint64 kEpochJulianDay = 2440588;

int localOffsetAt(qint64 utcSeconds) {
    const std::time_t time = static_cast<std::time_t>(utcSeconds);
    std::tm parts{};
    if (localtime_r(&time, &parts) == nullptr) {
        return 0;
    }
    return static_cast<int>(parts.tm_gmtoff);
}

} // namespace

LocalDayWindow::LocalDayWindow(const QDateTime &now)
    : first_(now.toLocalTime().date()), nowMsecs_(now.toMSecsSinceEpoch()) {
    // localtime_r does not look at TZ again by itself; Qt's own local-time calls do.
    tzset();
    firstWallSeconds_ = (first_.toJulianDay() - kEpochJulianDay) * kSecondsPerDay;
    for (int j = 0; j < static_cast<int>(offsets_.size()); ++j) {
        offsets_[j] = localOffsetAt(firstWallSeconds_ + (j - 1) * kSecondsPerDay);
    }
}

qint64 LocalDayWindow::momentMsecs(int index, AlarmTime time) const {
    Q_ASSERT(index >= 0 && index < kDays);
    const qint64 wall = firstWallSeconds_ + index * kSecondsPerDay + qint64{time.hour} * 3600 +
                        qint64{time.minute} * 60;
    // Real moments lie within 14 hours of the wall time read as UTC, so the probes of the day
    // before and the day after next bracket any change of offset on that date.
    const int before = offsets_[index];
    const int after = offsets_[index + 3];
    if (before == after) {
        return (wall - before) * 1000;
    }
    const qint64 early = wall - before;
    const qint64 late = wall - after;
    const bool earlyValid = localOffsetAt(early) == before;
    const bool lateValid = localOffsetAt(late) == after;
    if (earlyValid && lateValid) {
        return std::min(early, late) * 1000;
    }
    if (lateValid) {
        return late * 1000;
    }
    return early * 1000;
}
