#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

/// The launch arguments that an alarm job starts the program with.
namespace alarmlaunch {

inline const QString kStationFlag = QStringLiteral("--quil-alarm-station");
inline const QString kAtFlag = QStringLiteral("--quil-alarm-at");

/// Most a launch may come before its planned ring time, and less than how much after it.
inline constexpr std::int64_t kEarlyMs = 60'000;
inline constexpr std::int64_t kLateMs = 120'000;

/// An alarm launch: the station to ring and its planned ring time in milliseconds since the
/// epoch. App tells by the ring time whether it has rung that alarm already.
struct Request {
    QString stationId;
    std::int64_t at = 0;
};

/// The alarm of a launch: `arguments` (program path first) name a station and a planned ring
/// time in milliseconds since the epoch, and `nowMs` is at most a minute before that time and
/// less than two minutes after it. Anything missing, empty, malformed or outside that window
/// gives nothing.
[[nodiscard]] std::optional<Request> fromArguments(const QStringList &arguments,
                                                   std::int64_t nowMs);

} // namespace alarmlaunch
