/*
 * Converts between stored alarm records (JSON) and the plain values an editor works on, and
 * applies the results to the account document. initialAlarmValues() reads a record leniently,
 * replacing unusable parts with defaults; alarmRule() writes values back over a record, and
 * applyAlarmEdit() puts that record into the alarm list. Changing and removing go by the "id"
 * value, compared as JSON, so the string "5" does not match the number 5. An edit or switch whose
 * alarm has vanished throws, while removing one that is gone does nothing.
 */
#include "ui/alarms/alarm_edit.h"

#include "base/errors/app_errors.h"
#include "core/alarms/alarm_rules.h"
#include "platform/json/json_text.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {

// The same range as the day selectors in the editor dialog, whose entries run from 1 to 10; a
// value outside it would have no entry there.
constexpr int kMinCycleDays = 1;
constexpr int kMaxCycleDays = 10;

// Null for a missing key and also when `object` is no object. The pointer refers into `object` and
// is valid only while that lives unchanged.
const Json *member(const Json &object, const char *key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// "workDays"/"restDays" for the editor: 1 when absent or not a number, then clamped to 1..10.
int cycleDays(const Json &alarm, const char *key) {
    const Json *value = member(alarm, key);
    if (value == nullptr || !value->is_number()) {
        return kMinCycleDays;
    }
    // Compared as a double before the cast, so a huge number cannot overflow int: 0 gives 1, 3.7
    // gives 3 and 1e12 gives 10.
    const double days = value->get<double>();
    if (days < kMinCycleDays) {
        return kMinCycleDays;
    }
    if (days > kMaxCycleDays) {
        return kMaxCycleDays;
    }
    return static_cast<int>(days);
}

// Returns a reference into the document. Anything there that is not an array is replaced by an
// empty one, even if the caller then finds no alarm.
Json &alarmList(AccountState &document) {
    Json &alarms = document["alarms"];
    if (!alarms.is_array()) {
        alarms = Json::array();
    }
    return alarms;
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

int AlarmEditorValues::daysInCycleMonth() const {
    return QDate(cycleYear, cycleMonth, 1).daysInMonth();
}

bool AlarmEditorValues::savable() const {
    return type != QLatin1String("weekly") || !weekdays.empty();
}

std::optional<QDate> alarmIsoDate(const Json &value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    if (text.size() == 10) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    }
    // Ten characters are a bare date; other lengths must parse as a date-time.
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid()) {
        return std::nullopt;
    }
    if (moment.timeSpec() == Qt::LocalTime) {
        // A local date-time keeps its written date.
        return QDate::fromString(text.left(10), Qt::ISODate);
    }
    // With an offset the UTC day counts, which can differ from the written one:
    // "2024-03-01T00:30:00+08:00" is 16:30 UTC on the day before and gives 2024-02-29.
    return moment.toUTC().date();
}

AlarmEditorValues initialAlarmValues(const std::optional<Json> &existing,
                                     const QStringList &choiceIds,
                                     const std::optional<QString> &currentStationId, QDate today) {
    AlarmEditorValues values;
    const Json record = existing.value_or(Json::object());

    // The station is the edited alarm's if it can still be chosen, else the playing one, else the
    // first choice.
    const QString editedStation = jsonText(record, "stationId", QString());
    if (existing && !editedStation.isEmpty() && choiceIds.contains(editedStation)) {
        values.stationId = editedStation;
    } else if (currentStationId && choiceIds.contains(*currentStationId)) {
        values.stationId = *currentStationId;
    } else if (!choiceIds.isEmpty()) {
        values.stationId = choiceIds.first();
    }

    // A time that cannot be read opens at the new alarm's 07:30.
    if (const std::optional<AlarmTime> time = readAlarmTime(record)) {
        values.hour = time->hour;
        values.minute = time->minute;
    }

    if (!existing) {
        values.weekdays = {1, 2, 3, 4, 5};
    } else if (const Json *weekdays = member(record, "weekdays");
               weekdays != nullptr && weekdays->is_array()) {
        for (const Json &day : *weekdays) {
            // The range is checked as a 64-bit number before narrowing to int. Entries such as 0,
            // 8, 2.5 or "3" are dropped, and the set removes duplicates.
            if (day.is_number_integer() && day.get<std::int64_t>() >= 1 &&
                day.get<std::int64_t>() <= 7) {
                values.weekdays.insert(day.get<int>());
            }
        }
    }

    // The rules read any type they do not know as weekly; so does the editor.
    const QString type = existing ? alarmType(record) : QStringLiteral("weekly");
    values.type = type == QLatin1String("chinaWorkday") || type == QLatin1String("cycle")
                      ? type
                      : QStringLiteral("weekly");

    values.workDays = cycleDays(record, "workDays");
    values.restDays = cycleDays(record, "restDays");

    const Json *startValue = member(record, "cycleStart");
    const std::optional<QDate> start = startValue ? alarmIsoDate(*startValue) : std::nullopt;
    // Without a readable start the cycle opens on day 1 of today's month.
    const QDate month = start ? *start : today;
    values.cycleYear = month.year();
    values.cycleMonth = month.month();
    values.cycleDay = std::clamp(start ? start->day() : 1, 1, values.daysInCycleMonth());
    return values;
}

// Keys not written here pass through unchanged. Types other than weekly get an empty "weekdays"
// array; weekly days come out ascending, as the set holds them. Hour 7 and minute 5 become
// "07:05".
Json alarmRule(const AlarmEditorValues &values, Json record) {
    record["stationId"] = values.stationId.toStdString();
    record["type"] = values.type.toStdString();
    Json weekdays = Json::array();
    if (values.type == QLatin1String("weekly")) {
        for (const int day : values.weekdays) {
            weekdays.push_back(day);
        }
    }
    record["weekdays"] = std::move(weekdays);
    record["time"] = (twoDigits(values.hour) + u':' + twoDigits(values.minute)).toStdString();
    if (!record.contains("enabled")) {
        record["enabled"] = true;
    }
    // Removed first, so an alarm changed from a cycle to another type keeps no cycle keys.
    record.erase("cycleStart");
    record.erase("workDays");
    record.erase("restDays");
    if (values.type == QLatin1String("cycle")) {
        record["cycleStart"] =
            (QStringLiteral("%1").arg(values.cycleYear, 4, 10, QLatin1Char('0')) + u'-' +
             twoDigits(values.cycleMonth) + u'-' + twoDigits(values.cycleDay))
                .toStdString();
        record["workDays"] = values.workDays;
        record["restDays"] = values.restDays;
    }
    return record;
}

void applyAlarmEdit(AccountState &document, const AlarmEditorValues &values,
                    const std::optional<Json> &existing, const QString &newId,
                    const QString &deletedMessage) {
    Json record = existing && existing->is_object() ? *existing : Json::object();
    // Points into `existing`, not into the list, so it stays valid while the list changes. An
    // edited record without an "id" matches no entry and ends in the throw below.
    const Json *editedId = existing ? member(*existing, "id") : nullptr;
    record["id"] = editedId != nullptr ? *editedId : Json(newId.toStdString());
    record = alarmRule(values, std::move(record));

    Json &alarms = alarmList(document);
    if (!existing) {
        alarms.push_back(std::move(record));
        return;
    }
    for (Json &alarm : alarms) {
        if (editedId != nullptr && alarm.is_object() && alarm.contains("id") &&
            alarm["id"] == *editedId) {
            alarm = std::move(record);
            return;
        }
    }
    throw StateError(deletedMessage, deletedMessage);
}

// Entries that are not objects or have no "id" are kept. `id` must not refer into this list,
// because remove_if() moves entries while still comparing with it.
void removeAlarm(AccountState &document, const Json &id) {
    Json &alarms = alarmList(document);
    alarms.erase(std::remove_if(alarms.begin(), alarms.end(),
                                [&id](const Json &alarm) {
                                    return alarm.is_object() && alarm.contains("id") &&
                                           alarm["id"] == id;
                                }),
                 alarms.end());
}

void setAlarmEnabled(AccountState &document, const Json &id, bool enabled,
                     const QString &deletedMessage) {
    // Only the one key is written; the rest of the alarm stays as it is.
    for (Json &alarm : alarmList(document)) {
        if (alarm.is_object() && alarm.contains("id") && alarm["id"] == id) {
            alarm["enabled"] = enabled;
            return;
        }
    }
    throw StateError(deletedMessage, deletedMessage);
}
