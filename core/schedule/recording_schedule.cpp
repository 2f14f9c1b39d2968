/*
 * Checks, stores and evaluates recording schedules. Stored text is parsed as a list, and each
 * record must pass every check on its fields, rule and station before it becomes a schedule;
 * writing turns the schedules back into such a list. Start times are not computed here: a
 * schedule's rule is turned into an alarm record and given to the alarm rules, so both kinds share
 * one calendar logic.
 */
#include "core/schedule/recording_schedule.h"

#include "core/alarms/alarm_rules.h"
#include "core/alarms/china_workdays.h"
#include "platform/json/bounded_json.h"

#include <QRegularExpression>

#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {

constexpr qsizetype kMaxIdLength = 64;
// The whole store; a hundred schedules with their stations fit many times over.
constexpr qsizetype kMaxStoreBytes = qsizetype(1024) * 1024;
// Longer than the 366 dates the rules look ahead, so that a one-off never comes round again.
constexpr int kOnceRestDays = 100000;
// Bounds the work and rest days of a stored cycle. The rest length that alarmRecord() sets is far
// above it, so that record is for evaluation only and would not pass readRule().
constexpr int kMaxCycleDays = 366;

const QStringList kTypes{QStringLiteral("once"), QStringLiteral("weekly"),
                         QStringLiteral("chinaWorkday"), QStringLiteral("cycle")};

// The parsed date must also exist in the calendar: February 30 is refused.
bool isoDateText(const Json &value) {
    return value.is_string() &&
           QDate::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODate)
               .isValid();
}

bool dayCount(const Json &rule, const char *key) {
    // Reads 64 bits wide, so that a huge number is compared as it is and not cut down to one that
    // fits.
    const auto it = rule.find(key);
    return it != rule.end() && it->is_number_integer() && it->get<std::int64_t>() >= 1 &&
           it->get<std::int64_t>() <= kMaxCycleDays;
}

// Only the keys the rules read, each of the form the editor writes.
std::optional<Json> readRule(const Json &rule) {
    // The order matters: the type may be looked up only after the value is known to be an object
    // that has the key, since indexing a const object by an absent key is undefined.
    if (!rule.is_object() || !rule.contains("type") || !rule["type"].is_string() ||
        !readAlarmTime(rule)) {
        return std::nullopt;
    }
    const QString type = QString::fromStdString(rule["type"].get<std::string>());
    if (!kTypes.contains(type)) {
        return std::nullopt;
    }
    // Built up from an empty object rather than copied, so unknown keys vanish with the next
    // write. A "chinaWorkday" rule needs no more than these two.
    Json out{{"type", rule["type"]}, {"time", rule["time"]}};
    if (type == QLatin1String("once")) {
        // A missing date reads as null, which fails the text check, so absent and malformed dates
        // end the same way.
        if (!isoDateText(rule.value("date", Json()))) {
            return std::nullopt;
        }
        out["date"] = rule["date"];
    } else if (type == QLatin1String("weekly")) {
        const Json weekdays = rule.value("weekdays", Json());
        if (!weekdays.is_array() || weekdays.empty() || weekdays.size() > 7) {
            return std::nullopt;
        }
        for (const Json &day : weekdays) {
            if (!day.is_number_integer() || day.get<int>() < 1 || day.get<int>() > 7) {
                return std::nullopt;
            }
        }
        out["weekdays"] = weekdays;
    } else if (type == QLatin1String("cycle")) {
        if (!isoDateText(rule.value("cycleStart", Json())) || !dayCount(rule, "workDays") ||
            !dayCount(rule, "restDays")) {
            return std::nullopt;
        }
        out["cycleStart"] = rule["cycleStart"];
        out["workDays"] = rule["workDays"];
        out["restDays"] = rule["restDays"];
    }
    return out;
}

} // namespace

RecordingSchedule::RecordingSchedule(QString scheduleId, Station scheduleStation)
    : id(std::move(scheduleId)), station(std::move(scheduleStation)) {
}

bool RecordingSchedule::validId(const QString &id) {
    static const QRegularExpression kForm(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return !id.isEmpty() && id.size() <= kMaxIdLength && kForm.match(id).hasMatch();
}

std::optional<RecordingSchedule> RecordingSchedule::fromJson(const Json &record) {
    if (!record.is_object()) {
        return std::nullopt;
    }
    // A missing key reads as null and fails the type checks below, so no field silently takes its
    // default from the struct.
    const Json id = record.value("id", Json());
    const Json minutes = record.value("minutes", Json());
    const Json silent = record.value("silent", Json());
    const Json enabled = record.value("enabled", Json());
    if (!id.is_string() || !minutes.is_number_integer() || !silent.is_boolean() ||
        !enabled.is_boolean() || !record.contains("station")) {
        return std::nullopt;
    }
    const QString scheduleId = QString::fromStdString(id.get<std::string>());
    const auto length = minutes.get<std::int64_t>();
    // The range is checked on the 64-bit value, which makes the later cast to int lossless.
    if (!validId(scheduleId) || length < 1 || length > kMaxMinutes) {
        return std::nullopt;
    }
    const std::optional<Json> rule = readRule(record.value("rule", Json()));
    if (!rule) {
        return std::nullopt;
    }
    std::optional<Station> station;
    // A station that cannot be read costs only its own record; the exception must not end the
    // reading of the whole list.
    try {
        station = Station::fromJson(record["station"]);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    // Recording needs both: the id to tell which station the recorder is on, the stream address to
    // connect to.
    if (station->id().isEmpty() || station->streamUrl().isEmpty()) {
        return std::nullopt;
    }
    RecordingSchedule schedule(scheduleId, std::move(*station));
    schedule.rule = *rule;
    schedule.minutes = int(length);
    schedule.silent = silent.get<bool>();
    schedule.enabled = enabled.get<bool>();
    return schedule;
}

Json RecordingSchedule::toJson() const {
    return Json{{"id", id.toStdString()}, {"station", station.toJson()},
                {"rule", rule},           {"minutes", minutes},
                {"silent", silent},       {"enabled", enabled}};
}

Json RecordingSchedule::alarmRecord() const {
    Json record = rule;
    // The one date becomes a cycle of 1 work day and 100000 rest days. Its next work day would
    // come 100001 days after the first, far outside the look-ahead, so the schedule starts once.
    if (record.value("type", "") == "once") {
        record["type"] = "cycle";
        record["cycleStart"] = record["date"];
        record["workDays"] = 1;
        record["restDays"] = kOnceRestDays;
        record.erase("date");
    }
    return record;
}

QList<QDateTime> RecordingSchedule::starts(const QDateTime &now,
                                           const ChinaWorkdays &workdays) const {
    if (!enabled) {
        return {};
    }
    return alarmOccurrences(alarmRecord(), now, workdays);
}

bool RecordingSchedule::startsAt(const QDateTime &at, const ChinaWorkdays &workdays) const {
    // starts() leaves out the moment it is given, so the search begins 1 ms earlier: for
    // 07:00:00.000 it asks from 06:59:59.999, and the first result must equal 07:00 exactly. A
    // disabled schedule has no starts and gives false.
    const QList<QDateTime> next = starts(at.addMSecs(-1), workdays);
    return !next.isEmpty() && next.front() == at;
}

QList<RecordingSchedule> readRecordingSchedules(const QString &text) {
    const Json list = parseJsonOrNull(text.toUtf8(), kMaxStoreBytes);
    QList<RecordingSchedule> schedules;
    // Text that does not yield a list counts as an empty store, not as an error.
    if (!list.is_array()) {
        return schedules;
    }
    for (const Json &record : list) {
        // The limit counts accepted schedules, so malformed records and repeated ids use up no
        // place.
        if (schedules.size() == kMaxRecordingSchedules) {
            break;
        }
        if (auto schedule = RecordingSchedule::fromJson(record)) {
            // Ids must stay unique within the list; of several records with the same id, the first
            // valid one wins.
            const bool taken = std::any_of(
                schedules.cbegin(), schedules.cend(),
                [&](const RecordingSchedule &other) { return other.id == schedule->id; });
            if (!taken) {
                schedules.append(std::move(*schedule));
            }
        }
    }
    return schedules;
}

QString writeRecordingSchedules(const QList<RecordingSchedule> &schedules) {
    Json list = Json::array();
    for (const RecordingSchedule &schedule : schedules) {
        // Keeps the order of the list, which decides what survives the limit at the next read.
        list.push_back(schedule.toJson());
    }
    return QString::fromStdString(list.dump());
}
