/*
 * Picks the alarms to ring at one moment and moves their next ring times forward. Document records
 * are matched to map entries by id; a due entry is replaced by a later time or erased, and only
 * then is the record checked for being enabled, having a known station and being recent enough to
 * play.
 */
#include "core/alarms/alarm_firing.h"

#include "core/alarms/alarm_rules.h"
#include "core/alarms/local_day_window.h"
#include "platform/json/json_text.h"

#include <optional>

using Json = nlohmann::ordered_json;

bool alarmPlaysWhenFound(const QDateTime &due, const QDateTime &now) {
    const qint64 late = due.msecsTo(now);
    // A half-open range: 0 ms and 59999 ms late still play, 60000 ms does not.
    return late >= 0 && late < std::chrono::milliseconds(kAlarmLateLimit).count();
}

QList<DueAlarm> takeDueAlarms(const AccountState &document,
                              std::map<QString, QDateTime> &nextAlarmAt,
                              const std::map<QString, Station> &stationsById,
                              const ChinaWorkdays &workdays, const QDateTime &now) {
    QList<DueAlarm> due;
    if (!document.is_object() || nextAlarmAt.empty()) {
        return due;
    }
    const auto alarms = document.find("alarms");
    if (alarms == document.end() || !alarms->is_array()) {
        return due;
    }
    // Built at the first due record, so a tick with nothing due pays nothing, and later due
    // records share it.
    std::optional<LocalDayWindow> window;
    for (const Json &alarm : *alarms) {
        if (!alarm.is_object()) {
            continue;
        }
        const std::optional<QString> id = jsonText(alarm, "id");
        const auto entry = id ? nextAlarmAt.find(*id) : nextAlarmAt.end();
        if (entry == nextAlarmAt.end() || entry->second > now) {
            continue;
        }
        const QDateTime dueAt = entry->second;
        if (!window) {
            window.emplace(now);
        }
        // Advanced before anything starts, so that each ring time fires at most once.
        const std::vector<qint64> moments = alarmOccurrenceMsecs(alarm, *window, workdays);
        if (moments.empty()) {
            nextAlarmAt.erase(entry);
        } else {
            // The moments ascend and lie after now, so a later record with the same id finds its
            // entry in the future and is skipped.
            entry->second = QDateTime::fromMSecsSinceEpoch(moments.front(), Qt::LocalTime);
        }
        const auto enabled = alarm.find("enabled");
        if (enabled == alarm.end() || !enabled->is_boolean() || !enabled->get<bool>()) {
            continue;
        }
        const std::optional<QString> stationId = jsonText(alarm, "stationId");
        if (!stationId || !stationsById.contains(*stationId)) {
            continue;
        }
        if (alarmPlaysWhenFound(dueAt, now)) {
            due.append(DueAlarm{.stationId = *stationId, .ringTime = dueAt});
        }
    }
    return due;
}
