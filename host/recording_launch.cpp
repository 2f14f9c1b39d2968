#include "host/recording_launch.h"

#include "host/alarm_launch.h"

namespace recordinglaunch {

namespace {

constexpr qsizetype kMaxIdLength = 64;

bool plainId(const QString &id) {
    if (id.isEmpty() || id.size() > kMaxIdLength) {
        return false;
    }
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                           (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!plain) {
            return false;
        }
    }
    return true;
}

std::optional<QString> valueAfter(const QStringList &arguments, const QString &flag) {
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || at + 1 >= arguments.size()) {
        return std::nullopt;
    }
    return arguments.at(at + 1);
}

} // namespace

std::optional<Request> fromArguments(const QStringList &arguments) {
    const std::optional<QString> id = valueAfter(arguments, kScheduleFlag);
    const std::optional<QString> atText = valueAfter(arguments, kAtFlag);
    if (!id || !atText || !plainId(*id)) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> at = alarmlaunch::parseMilliseconds(*atText);
    if (!at) {
        return std::nullopt;
    }
    return Request{*id, *at};
}

} // namespace recordinglaunch
