/*
 * Turns an argument list into a subject and a time. read() fetches the text behind each of the two
 * flags and passes the time text to parseMilliseconds(); a failure at any step yields nullopt, so
 * callers never see a half-filled launch.
 */
#include "host/launch_arguments.h"

#include <limits>

namespace launcharguments {

namespace {

// Only the first occurrence of flag counts, and whatever follows it is taken, even another flag.
std::optional<QString> valueAfter(const QStringList &arguments, const QString &flag) {
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || at + 1 >= arguments.size()) {
        return std::nullopt;
    }
    return arguments.at(at + 1);
}

} // namespace

std::optional<std::int64_t> parseMilliseconds(const QString &text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Empty text or a lone sign holds no number.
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
        // For "42" value goes 0, -4, -42 and is negated at the end. The builtins return true when
        // a step overflows.
        if (__builtin_mul_overflow(value, 10, &value) ||
            __builtin_sub_overflow(value, std::int64_t(c - u'0'), &value)) {
            return std::nullopt;
        }
    }
    if (!negative) {
        // "9223372036854775808" accumulates to the minimum, which has no positive counterpart;
        // with a minus sign the same digits are valid.
        if (value == std::numeric_limits<std::int64_t>::min()) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

std::optional<TimedLaunch> read(const QStringList &arguments, const QString &subjectFlag,
                                const QString &atFlag) {
    std::optional<QString> subject = valueAfter(arguments, subjectFlag);
    const std::optional<QString> atText = valueAfter(arguments, atFlag);
    if (!subject || !atText) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> at = parseMilliseconds(*atText);
    if (!at) {
        return std::nullopt;
    }
    return TimedLaunch{.subject = std::move(*subject), .at = *at};
}

} // namespace launcharguments
