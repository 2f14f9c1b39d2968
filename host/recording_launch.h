#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

/// The launch arguments that a recording schedule's timer job starts the program with.
namespace recordinglaunch {

inline const QString kScheduleFlag = QStringLiteral("--quil-record-schedule");
inline const QString kAtFlag = QStringLiteral("--quil-record-at");

/// A launch for a scheduled recording: the schedule's id and its planned start in milliseconds
/// since the epoch. App checks both against its own schedules before it records.
struct Request {
    QString scheduleId;
    std::int64_t at = 0;
};

/// The request in `arguments` (program path first): the schedule flag followed by an id of 1 to
/// 64 letters, digits, "-" and "_", and the time flag followed by a decimal integer. Anything
/// missing, empty or malformed gives nothing.
[[nodiscard]] std::optional<Request> fromArguments(const QStringList &arguments);

} // namespace recordinglaunch
