/*
 * Recognises a start made by an alarm job and checks it against the clock. The job's calendar
 * entry has no year, so it can come round again a year later; the ring time in the arguments is
 * then long past and the launch gives nothing.
 */
#include "host/alarm_launch.h"

#include "host/launch_arguments.h"

namespace alarmlaunch {

namespace {

// a - b, or nothing when it leaves the 64-bit range.
std::optional<std::int64_t> difference(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    // The ring time comes from the command line and may lie at either end of the range, where a
    // plain subtraction would be undefined.
    if (__builtin_sub_overflow(a, b, &result)) {
        return std::nullopt;
    }
    return result;
}

} // namespace

std::optional<Request> fromArguments(const QStringList &arguments, std::int64_t nowMs) {
    std::optional<launcharguments::TimedLaunch> launch =
        launcharguments::read(arguments, kStationFlag, kAtFlag);
    if (!launch || launch->subject.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> early = difference(launch->at, kEarlyMs);
    const std::optional<std::int64_t> late = difference(nowMs, launch->at);
    // With a ring time of 1,000,000, nowMs passes from 940,000 up to 1,119,999.
    if (!early || !late || *early > nowMs || *late >= kLateMs) {
        return std::nullopt;
    }
    return Request{.stationId = std::move(launch->subject), .at = launch->at};
}

} // namespace alarmlaunch
