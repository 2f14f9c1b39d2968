/*
 * Reads a recording request from launch arguments and accepts it only with a plain id. The
 * scheduler runs the same check before it makes a job, so both ends agree on the form.
 */
#include "host/recording_launch.h"

#include "host/launch_arguments.h"

namespace recordinglaunch {

namespace {

constexpr qsizetype kMaxIdLength = 64;

bool plainId(const QString &id) {
    if (id.isEmpty() || id.size() > kMaxIdLength) {
        return false;
    }
    // ASCII only, so no slash or dot can reach the file name made from the id.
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

} // namespace

std::optional<Request> fromArguments(const QStringList &arguments) {
    std::optional<launcharguments::TimedLaunch> launch =
        launcharguments::read(arguments, kScheduleFlag, kAtFlag);
    if (!launch || !plainId(launch->subject)) {
        return std::nullopt;
    }
    return Request{std::move(launch->subject), launch->at};
}

} // namespace recordinglaunch
