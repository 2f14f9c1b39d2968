#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

class ChinaWorkdays;
class LocalDayWindow;

/// The ring time of an alarm record: hour 0..23 and minute 0..59 of the local day.
struct AlarmTime {
    int hour = 0;
    int minute = 0;
};

/// The rule an alarm record follows: its "type" text, or "weekly" when "type" is absent, null or
/// not a text. Texts other than "chinaWorkday" and "cycle" are read as weekly by the rules.
[[nodiscard]] QString alarmType(const nlohmann::ordered_json &alarm);

/// The calendar date of `moment` in its own time zone as "YYYY-MM-DD" (year at least four digits).
[[nodiscard]] QString alarmDateKey(const QDateTime &moment);
[[nodiscard]] QString alarmDateKey(QDate date);

/// The "time" of a record: two decimal numbers of one or two digits around one ":", hour 0..23
/// and minute 0..59 ("7:5" reads as 07:05); nullopt for anything else ("25:00", "07:30:00", 730).
[[nodiscard]] std::optional<AlarmTime> readAlarmTime(const nlohmann::ordered_json &alarm);

/// Whether the alarm rings on the local calendar date of `candidate`. Never throws: keys of the
/// wrong kind make the rule ring on no day.
[[nodiscard]] bool alarmRunsOnDate(const nlohmann::ordered_json &alarm, const QDateTime &candidate,
                                   const ChinaWorkdays &workdays);

/// The local moments at which the alarm rings on today and the next 365 dates, ascending, each
/// strictly later than `now`. A wall-clock time that the local zone skips rings at the moment it
/// would have had with the offset before the change (02:30 on a spring-forward day at 03:30); one
/// that the zone repeats rings once, at the earlier moment. Empty when "time" cannot be read.
[[nodiscard]] QList<QDateTime> alarmOccurrences(const nlohmann::ordered_json &alarm,
                                                const QDateTime &now,
                                                const ChinaWorkdays &workdays);

/// The same moments as milliseconds since the Unix epoch; what the schedule sends.
[[nodiscard]] std::vector<qint64> alarmOccurrenceMsecs(const nlohmann::ordered_json &alarm,
                                                       const QDateTime &now,
                                                       const ChinaWorkdays &workdays);

/// The same, for a window shared by many alarms (the schedule builds one per payload).
[[nodiscard]] std::vector<qint64> alarmOccurrenceMsecs(const nlohmann::ordered_json &alarm,
                                                       const LocalDayWindow &window,
                                                       const ChinaWorkdays &workdays);

/// The next step of the volume ramp: current + 10, at most `end`.
[[nodiscard]] int nextAlarmFadePercent(int current, int end);
