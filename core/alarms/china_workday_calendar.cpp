/*
 * Converts the China workday calendar between the service's answer, the cache text and memory, and
 * tells whether it reaches far enough ahead. Both readers gather the fields into local values and
 * build the calendar after the last check, so bad input yields no partial object. A malformed
 * answer throws, while a malformed cache text gives nullopt. toCacheText() writes the same fields
 * that fromCacheText() reads, and covers() compares "through" with the horizon counted from the
 * current local date.
 */
#include "core/alarms/china_workday_calendar.h"

#include "core/alarms/alarm_rules.h"
#include "core/alarms/china_workdays_format_error.h"
#include "platform/json/bounded_json.h"
#include "platform/json/json_text.h"

#include <QTime>

using Json = nlohmann::ordered_json;

namespace {

// Requires a JSON string: get() throws for another kind, so the caller tests is_string() first.
QString text(const Json &value) {
    return QString::fromStdString(value.get<std::string>());
}

// A missing key or a value of another kind, such as 1 or "true", counts as false and does not
// throw.
bool isTrue(const Json &object, const char *key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

QList<std::pair<QString, QString>> ChinaWorkdayCalendar::query(const QDateTime &now) {
    // 365 days counted from today end at today plus 364, the day that kHorizonDays asks for.
    return {{QStringLiteral("from"), alarmDateKey(now.toLocalTime())},
            {QStringLiteral("days"), QStringLiteral("365")}};
}

ChinaWorkdayCalendar ChinaWorkdayCalendar::fromAnswer(const Json &answer) {
    if (!answer.is_object()) {
        throw ChinaWorkdaysFormatError("China workday answer is not an object");
    }
    const auto items = answer.find("items");
    if (items == answer.end() || !items->is_array()) {
        throw ChinaWorkdaysFormatError("China workday answer has no \"items\" list");
    }
    // Checked before the loop, so an oversized list costs no work per item.
    if (static_cast<qsizetype>(items->size()) > kMaxItems) {
        throw ChinaWorkdaysFormatError("China workday answer has too many items");
    }
    QStringList dates;
    for (const Json &item : *items) {
        if (!item.is_object()) {
            throw ChinaWorkdaysFormatError("China workday item is not an object");
        }
        // Skipped before "date" is looked at, so a day off without a date does not make the answer
        // invalid.
        if (!isTrue(item, "workday")) {
            continue;
        }
        const std::optional<QString> date = jsonText(item, "date");
        if (!date) {
            throw ChinaWorkdaysFormatError("China workday item has no \"date\" text");
        }
        dates.append(*date);
    }
    const std::optional<QString> through = jsonText(answer, "through");
    const std::optional<QString> officialThrough = jsonText(answer, "officialThrough");
    if (!through || !officialThrough) {
        throw ChinaWorkdaysFormatError(
            "China workday answer lacks \"through\" or \"officialThrough\" text");
    }
    ChinaWorkdayCalendar calendar;
    calendar.workdays_ = ChinaWorkdays(dates);
    calendar.through_ = *through;
    calendar.officialThrough_ = *officialThrough;
    calendar.complete_ = isTrue(answer, "complete");
    return calendar;
}

std::optional<ChinaWorkdayCalendar> ChinaWorkdayCalendar::fromCacheText(const QString &cacheText) {
    if (cacheText.isEmpty() || cacheText.size() > kMaxCacheBytes) {
        return std::nullopt;
    }
    const Json cache = parseJsonOrNull(cacheText.toUtf8());
    if (!cache.is_object()) {
        return std::nullopt;
    }
    const std::optional<QString> through = jsonText(cache, "through");
    const std::optional<QString> officialThrough = jsonText(cache, "officialThrough");
    const auto workdays = cache.find("workdays");
    if (!through || !officialThrough || workdays == cache.end() || !workdays->is_array()) {
        return std::nullopt;
    }
    QStringList dates;
    for (const Json &date : *workdays) {
        // One entry of another kind discards the whole cache, since a shortened list would
        // silently lose working days.
        if (!date.is_string()) {
            return std::nullopt;
        }
        dates.append(text(date));
    }
    ChinaWorkdayCalendar calendar;
    calendar.workdays_ = ChinaWorkdays(dates);
    calendar.through_ = *through;
    calendar.officialThrough_ = *officialThrough;
    calendar.complete_ = isTrue(cache, "complete");
    return calendar;
}

QString ChinaWorkdayCalendar::toCacheText() const {
    Json dates = Json::array();
    for (const QString &date : workdays_.dateKeys()) {
        dates.push_back(date.toStdString());
    }
    const Json cache{{"through", through_.toStdString()},
                     {"officialThrough", officialThrough_.toStdString()},
                     {"complete", complete_},
                     {"workdays", std::move(dates)}};
    // Indent -1 writes a single line, and the replace handler substitutes U+FFFD for invalid
    // UTF-8, where the default handler would throw.
    return QString::fromStdString(cache.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Days are added to the date, not as 24-hour steps to the moment, so a clock change on the way
// does not shift the result off midnight. From any time on 1 January of a common year it gives 31
// December, 00:00.
QDateTime ChinaWorkdayCalendar::horizon(const QDateTime &now) {
    return QDateTime(now.toLocalTime().date().addDays(kHorizonDays), QTime(0, 0), Qt::LocalTime);
}

bool ChinaWorkdayCalendar::covers(const QString &through, const QDateTime &horizon) {
    // Ten characters is the length of yyyy-MM-dd; other lengths are read as a date-time.
    if (through.size() == 10) {
        // A date means its local midnight; comparing dates avoids midnights a zone skips.
        const QDate date = QDate::fromString(through, Qt::ISODate);
        return date.isValid() && date >= horizon.toLocalTime().date();
    }
    // Text that does not parse, including the empty "through" of a default calendar, is invalid
    // and covers nothing.
    const QDateTime moment = QDateTime::fromString(through, Qt::ISODateWithMs);
    return moment.isValid() && moment >= horizon;
}

bool ChinaWorkdayCalendar::covers(const QDateTime &now) const {
    return covers(through_, horizon(now));
}
