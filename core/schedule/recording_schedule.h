#pragma once

#include "core/model/station.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

class ChinaWorkdays;

/// A recording planned on the alarm rules: the station, when it starts (one date, weekly, China
/// workdays or a cycle, at a time of day), how long it runs and whether the station is heard
/// meanwhile. Kept on this device only, beside the account document's alarms.
struct RecordingSchedule {
    /// The recorder's own limit: a longer recording would end at six hours anyway.
    static constexpr int kMaxMinutes = 360;

    RecordingSchedule(QString scheduleId, Station scheduleStation);

    /// A text of at most 64 letters, digits, "-" and "_": it names a timer job.
    QString id;
    Station station;
    /// The rule in an alarm record's keys ("type", "time", "weekdays", "cycleStart",
    /// "workDays", "restDays"), plus "date" for the type "once".
    nlohmann::ordered_json rule = nlohmann::ordered_json::object();
    int minutes = 60;
    /// Recorded without playing.
    bool silent = false;
    bool enabled = true;

    /// A record from this device's store, or nothing when any part is out of form.
    [[nodiscard]] static std::optional<RecordingSchedule> fromJson(const nlohmann::ordered_json &);
    [[nodiscard]] nlohmann::ordered_json toJson() const;

    /// Whether `id` may name a schedule (and so a timer job and a launch argument).
    [[nodiscard]] static bool validId(const QString &id);

    /// The start times strictly after `now` within the alarm rules' window, ascending; none when
    /// disabled.
    [[nodiscard]] QList<QDateTime> starts(const QDateTime &now,
                                          const ChinaWorkdays &workdays) const;
    /// Whether the schedule starts exactly at `at`.
    [[nodiscard]] bool startsAt(const QDateTime &at, const ChinaWorkdays &workdays) const;
    /// The alarm record that the alarm rules evaluate: "once" becomes a cycle that begins on
    /// its date and rests for longer than the rules ever look ahead.
    [[nodiscard]] nlohmann::ordered_json alarmRecord() const;
};

/// The schedules of the store's text: a JSON list of records; malformed records are dropped,
/// and anything beyond the first kMaxRecordingSchedules.
inline constexpr qsizetype kMaxRecordingSchedules = 100;
[[nodiscard]] QList<RecordingSchedule> readRecordingSchedules(const QString &text);
[[nodiscard]] QString writeRecordingSchedules(const QList<RecordingSchedule> &schedules);
