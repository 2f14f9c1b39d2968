#pragma once

#include "core/model/account_state.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

/// The alarm editor's working values, from the editor's opening to the save that may follow.
struct AlarmEditorValues {
    QString stationId;
    int hour = 7;
    int minute = 30;
    /// 1 = Monday .. 7 = Sunday.
    std::set<int> weekdays;
    /// "weekly", "chinaWorkday" or "cycle".
    QString type = QStringLiteral("weekly");
    int workDays = 1;
    int restDays = 1;
    /// The cycle's start; year and month stay fixed while the editor is open.
    int cycleYear = 2000;
    int cycleMonth = 1;
    int cycleDay = 1;

    [[nodiscard]] int daysInCycleMonth() const;
    /// Save is refused only for a weekly alarm without a weekday.
    [[nodiscard]] bool savable() const;
};

/// An ISO-8601 date, or a date-time whose date counts in UTC when it carries "Z" or an offset;
/// nothing for anything else.
[[nodiscard]] std::optional<QDate> alarmIsoDate(const nlohmann::ordered_json &value);

/// The editor's first values. `existing` is the record edited (nothing for a new alarm),
/// `choiceIds` the selectable station ids in order (not empty), `currentStationId` the playing
/// station, `today` the local date.
[[nodiscard]] AlarmEditorValues
initialAlarmValues(const std::optional<nlohmann::ordered_json> &existing,
                   const QStringList &choiceIds, const std::optional<QString> &currentStationId,
                   QDate today);

/// `record` with the editor's rule keys (station, type, weekdays, time, cycle) set from `values`;
/// a record without "enabled" is enabled.
[[nodiscard]] nlohmann::ordered_json alarmRule(const AlarmEditorValues &values,
                                               nlohmann::ordered_json record);

/// Writes the editor's values into `document`'s "alarms": a new alarm (no `existing`) with the id
/// `newId` at the end, or the first entry with the edited record's "id" replaced by that record
/// with the values on top (keys the editor does not know kept). Throws StateError with
/// `deletedMessage` when the edited alarm is no longer there.
void applyAlarmEdit(AccountState &document, const AlarmEditorValues &values,
                    const std::optional<nlohmann::ordered_json> &existing, const QString &newId,
                    const QString &deletedMessage);

/// Removes every alarm whose "id" equals `id`.
void removeAlarm(AccountState &document, const nlohmann::ordered_json &id);

/// Sets "enabled" of the first alarm whose "id" equals `id`; throws StateError with
/// `deletedMessage` when there is none.
void setAlarmEnabled(AccountState &document, const nlohmann::ordered_json &id, bool enabled,
                     const QString &deletedMessage);
