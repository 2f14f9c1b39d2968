#include "host/alarm_launch.h"

#include <limits>

namespace alarmlaunch {

namespace {

std::optional<QString> valueAfter(const QStringList &arguments, const QString &flag) {
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || at + 1 >= arguments.size()) {
        return std::nullopt;
    }
    return arguments.at(at + 1);
}

// a - b, or nothing when it leaves the 64-bit range.
std::optional<std::int64_t> difference(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_sub_overflow(a, b, &result)) {
        return std::nullopt;
    }
    return result;
}

} // namespace

std::optional<std::int64_t> parseMilliseconds(const QString &text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    // Accumulated as a negative number, whose range is the larger one.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        if (__builtin_mul_overflow(value, 10, &value) ||
            __builtin_sub_overflow(value, std::int64_t(c - u'0'), &value)) {
            return std::nullopt;
        }
    }
    if (!negative) {
        if (value == std::numeric_limits<std::int64_t>::min()) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

std::optional<Request> fromArguments(const QStringList &arguments, std::int64_t nowMs) {
    std::optional<QString> station = valueAfter(arguments, kStationFlag);
    if (!station) {
        return std::nullopt;
    }
    const std::optional<QString> atText = valueAfter(arguments, kAtFlag);
    if (!atText) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> at = parseMilliseconds(*atText);
    if (!at || station->isEmpty()) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> early = difference(*at, kEarlyMs);
    const std::optional<std::int64_t> late = difference(nowMs, *at);
    if (!early || !late || *early > nowMs || *late >= kLateMs) {
        return std::nullopt;
    }
    return Request{.stationId = std::move(*station), .at = *at};
}

} // namespace alarmlaunch
