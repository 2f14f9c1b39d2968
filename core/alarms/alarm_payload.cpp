/*
 * Turns the document's alarm records into the JSON list sent to the host, and that list into the
 * map of next ring times used while the app runs. Both readers of the document go through one
 * helper, which treats an absent list as empty and throws for a wrong kind. The map is computed
 * from the payload, so an alarm dropped for lack of a known station gets no ring time either.
 */
#include "core/alarms/alarm_payload.h"

#include "core/alarms/alarm_fade_settings.h"
#include "core/alarms/alarm_rules.h"
#include "core/alarms/local_day_window.h"
#include "core/model/model_errors.h"
#include "platform/json/json_text.h"

using Json = nlohmann::ordered_json;

namespace {

const Json &alarmsOf(const AccountState &document) {
    // Callers receive a reference, so the empty list has to outlive the call.
    static const Json kNone = Json::array();
    if (!document.is_object()) {
        return kNone;
    }
    const auto alarms = document.find("alarms");
    if (alarms == document.end() || alarms->is_null()) {
        return kNone;
    }
    if (!alarms->is_array()) {
        throw AccountStateFormatError("\"alarms\" is not a list");
    }
    return *alarms;
}

bool isEnabled(const Json &alarm) {
    const auto enabled = alarm.find("enabled");
    return enabled != alarm.end() && enabled->is_boolean() && enabled->get<bool>();
}

} // namespace

bool alarmsNeedChinaWorkdays(const AccountState &document) {
    for (const Json &alarm : alarmsOf(document)) {
        if (alarm.is_object() && isEnabled(alarm) &&
            alarmType(alarm) == QLatin1String("chinaWorkday")) {
            return true;
        }
    }
    return false;
}

Json buildAlarmPayload(const AccountState &document, const std::map<QString, Station> &stationsById,
                       const ChinaWorkdays &workdays, const QDateTime &now) {
    const Json &alarms = alarmsOf(document);
    const AlarmFadeSettings fade = AlarmFadeSettings::fromDocument(document);
    // One window for the whole payload measures each alarm against the same now.
    const LocalDayWindow window(now);
    Json payload = Json::array();
    for (const Json &alarm : alarms) {
        if (!alarm.is_object()) {
            continue;
        }
        const std::optional<QString> stationId = jsonText(alarm, "stationId");
        const auto station = stationId ? stationsById.find(*stationId) : stationsById.end();
        if (station == stationsById.end()) {
            continue;
        }
        // Copying the record first lets keys unknown to this code reach the host; a key set again
        // below keeps its position, because ordered_json keeps insertion order.
        Json entry = alarm;
        entry["name"] = station->second.name().toStdString();
        entry["url"] = station->second.streamUrl().toStdString();
        entry["favicon"] = station->second.logoUrl().toStdString();
        Json occurrences = Json::array();
        // A disabled alarm stays in the payload with an empty list instead of being left out.
        if (isEnabled(alarm)) {
            for (const qint64 moment : alarmOccurrenceMsecs(alarm, window, workdays)) {
                occurrences.push_back(moment);
            }
        }
        entry["occurrences"] = std::move(occurrences);
        entry["fadeEnabled"] = fade.enabled;
        entry["fadeStart"] = fade.start;
        entry["fadeEnd"] = fade.end;
        entry["fadeSeconds"] = fade.seconds;
        payload.push_back(std::move(entry));
    }
    return payload;
}

QString encodeAlarmPayload(const Json &payload) {
    // With the replace handler, invalid UTF-8 in a string becomes a replacement character; the
    // default handler would throw.
    return QString::fromStdString(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::map<QString, QDateTime> nextAlarmTimes(const Json &payload, const ChinaWorkdays &workdays,
                                            const QDateTime &now) {
    std::map<QString, QDateTime> next;
    if (!payload.is_array()) {
        return next;
    }
    const LocalDayWindow window(now);
    for (const Json &entry : payload) {
        if (!entry.is_object() || !isEnabled(entry)) {
            continue;
        }
        const std::optional<QString> id = jsonText(entry, "id");
        if (!id) {
            continue;
        }
        const std::vector<qint64> moments = alarmOccurrenceMsecs(entry, window, workdays);
        if (!moments.empty()) {
            // The moments ascend, so the front is the next one. When two entries share an id, the
            // last one with a ring time wins.
            next[*id] = QDateTime::fromMSecsSinceEpoch(moments.front(), Qt::LocalTime);
        }
    }
    return next;
}
