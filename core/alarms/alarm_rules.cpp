/*
 * Decides on which dates an alarm record rings and turns those dates into epoch milliseconds. The
 * record's time and rule are each parsed once into plain values; a loop over the window's days
 * then tests every date against the rule and asks the window for the moment. The overloads taking
 * a time only build the window or convert the result, so they share one calculation. Unreadable
 * keys lead to no ring times rather than an exception: a bad time gives an empty list, and a bad
 * cycle matches no date.
 */
#include "core/alarms/alarm_rules.h"

#include "core/alarms/china_workdays.h"
#include "core/alarms/local_day_window.h"
#include "platform/json/json_text.h"

#include <algorithm>
#include <cstdint>
#include <limits>

using Json = nlohmann::ordered_json;

namespace {

enum class RuleKind { Weekly, ChinaWorkday, Cycle };

// One record read once, so that a year of dates costs no JSON lookups.
struct Rule {
    RuleKind kind = RuleKind::Weekly;
    // Monday is 1 and Sunday 7, so Monday and Friday give 2 + 32 = 34; bit 0 stays unused.
    unsigned weekdayMask = 0; // bit n: weekday n
    // False when a cycle key was unusable; runsOn then answers before it looks at the three fields
    // below.
    bool cycleReadable = false;
    QDate cycleStart;
    std::int64_t workDays = 1;
    std::int64_t restDays = 1;
};

// The pointer refers into the object itself, so it is valid only while that object lives
// unchanged.
const Json *member(const Json &object, const char *key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// "workDays"/"restDays": 1 when absent or null; nullopt when of another kind.
std::optional<std::int64_t> cycleLength(const Json &alarm, const char *key) {
    const Json *value = member(alarm, key);
    if (value == nullptr || value->is_null()) {
        return 1;
    }
    // Has to come before the integer test, which is true for unsigned values too: a length beyond
    // the signed range would turn negative there instead of being capped.
    if (value->is_number_unsigned()) {
        const auto length = value->get<std::uint64_t>();
        return length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(length);
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    return std::nullopt;
}

// An ISO-8601 date, or a date-time whose date counts in its own zone (UTC for "Z" or an offset).
std::optional<QDate> isoDate(const Json *value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(value->get<std::string>());
    // Qt reads the date of a longer text too; a date-time must go through its zone first.
    if (text.size() == 10) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    }
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A text that could not be parsed also lands here, since an invalid QDateTime reports local
    // time; the checks below sort it out.
    if (moment.timeSpec() == Qt::LocalTime) {
        // A local date-time keeps its written date, even at a wall time the zone skips.
        const QDate written = QDate::fromString(text.left(10), Qt::ISODate);
        const bool separated = text.size() > 10 && (text[10] == u'T' || text[10] == u' ');
        if (written.isValid() && separated &&
            QTime::fromString(text.mid(11), Qt::ISODateWithMs).isValid()) {
            return written;
        }
        return std::nullopt;
    }
    if (!moment.isValid()) {
        return std::nullopt;
    }
    // An offset can move the date: "2024-05-01T00:30+08:00" is 16:30 UTC on the day before, so the
    // result is April 30.
    return moment.toUTC().date();
}

Rule readRule(const Json &alarm) {
    Rule rule;
    const QString type = alarmType(alarm);
    if (type == QLatin1String("chinaWorkday")) {
        rule.kind = RuleKind::ChinaWorkday;
    } else if (type == QLatin1String("cycle")) {
        rule.kind = RuleKind::Cycle;
        const std::optional<QDate> start = isoDate(member(alarm, "cycleStart"));
        const auto work = cycleLength(alarm, "workDays");
        const auto rest = cycleLength(alarm, "restDays");
        // All three keys must be usable, otherwise the cycle rings on no day rather than on
        // guessed lengths. Lengths of at least 1 also keep the divisor in runsOn above zero.
        rule.cycleReadable = start && work && rest && *work >= 1 && *rest >= 1;
        if (rule.cycleReadable) {
            rule.cycleStart = *start;
            rule.workDays = *work;
            rule.restDays = *rest;
        }
    } else if (const Json *weekdays = member(alarm, "weekdays");
               weekdays != nullptr && weekdays->is_array()) {
        for (const Json &day : *weekdays) {
            // The range check keeps the shift within the mask. Fractional numbers and other kinds
            // are skipped one by one, and a repeated day sets the same bit again.
            if (day.is_number_integer() && day.get<std::int64_t>() >= 1 &&
                day.get<std::int64_t>() <= 7) {
                rule.weekdayMask |= 1U << day.get<int>();
            }
        }
    }
    return rule;
}

bool runsOn(const Rule &rule, QDate date, int weekday, const ChinaWorkdays &workdays) {
    switch (rule.kind) {
    case RuleKind::ChinaWorkday:
        return workdays.contains(date);
    case RuleKind::Cycle: {
        if (!rule.cycleReadable) {
            return false;
        }
        // Julian day numbers are UTC midnights in effect: no daylight-saving hour shifts them.
        const std::int64_t count = rule.cycleStart.daysTo(date);
        // Before the start date the cycle has not begun; a negative remainder would otherwise
        // count as a work day.
        if (count < 0) {
            return false;
        }
        // The sum would overflow here. A cycle that long never reaches its second round within the
        // dates Qt can hold, so the first work stretch alone decides.
        if (rule.workDays > std::numeric_limits<std::int64_t>::max() - rule.restDays) {
            return count < rule.workDays;
        }
        // With 2 work days and 1 rest day, counts 0 and 1 ring, 2 rests, and 3 rings again because
        // 3 % 3 is 0.
        return count % (rule.workDays + rule.restDays) < rule.workDays;
    }
    case RuleKind::Weekly:
        break;
    }
    return (rule.weekdayMask & (1U << weekday)) != 0;
}

// Plain ASCII digits, one or two of them.
std::optional<int> smallNumber(QStringView text) {
    // The length limit also bounds the value at 99, so the sum below cannot overflow.
    if (text.isEmpty() || text.size() > 2) {
        return std::nullopt;
    }
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

QString alarmType(const Json &alarm) {
    return jsonText(alarm, "type", QStringLiteral("weekly"));
}

QString alarmDateKey(QDate date) {
    // The sign is written apart from the digits so that the zero padding applies to the year
    // alone: -5 becomes "-0005".
    const int year = date.year();
    QString key = year < 0 ? QStringLiteral("-") : QString();
    key += QStringLiteral("%1-%2-%3")
               .arg(qAbs(year), 4, 10, QLatin1Char('0'))
               .arg(date.month(), 2, 10, QLatin1Char('0'))
               .arg(date.day(), 2, 10, QLatin1Char('0'));
    return key;
}

QString alarmDateKey(const QDateTime &moment) {
    return alarmDateKey(moment.date());
}

std::optional<AlarmTime> readAlarmTime(const Json &alarm) {
    const std::optional<QString> time = jsonText(alarm, "time");
    if (!time) {
        return std::nullopt;
    }
    const QString &text = *time;
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) {
        return std::nullopt;
    }
    // Splitting at the first colon is enough: in "07:30:00" the rest is "30:00", which smallNumber
    // refuses.
    const auto hour = smallNumber(QStringView(text).left(colon));
    const auto minute = smallNumber(QStringView(text).mid(colon + 1));
    if (!hour || !minute || *hour > 23 || *minute > 59) {
        return std::nullopt;
    }
    return AlarmTime{*hour, *minute};
}

bool alarmRunsOnDate(const Json &alarm, const QDateTime &candidate, const ChinaWorkdays &workdays) {
    const QDate date = candidate.date();
    return runsOn(readRule(alarm), date, date.dayOfWeek(), workdays);
}

std::vector<qint64> alarmOccurrenceMsecs(const Json &alarm, const LocalDayWindow &window,
                                         const ChinaWorkdays &workdays) {
    std::vector<qint64> moments;
    const std::optional<AlarmTime> time = readAlarmTime(alarm);
    if (!time) {
        return moments;
    }
    const Rule rule = readRule(alarm);
    const QDate first = window.firstDate();
    const int firstWeekday = first.dayOfWeek();
    for (int i = 0; i < LocalDayWindow::kDays; ++i) {
        const QDate date = first.addDays(i);
        // The weekday is counted on from the first date instead of asked of each one. From a
        // Saturday (6), i = 2 gives (6 - 1 + 2) % 7 + 1 = 1, a Monday.
        if (!runsOn(rule, date, (firstWeekday - 1 + i) % 7 + 1, workdays)) {
            continue;
        }
        const qint64 moment = window.momentMsecs(i, *time);
        // Drops today's ring time when it has passed or is exactly now, which keeps an alarm that
        // just fired from being given the same moment again.
        if (moment > window.nowMsecs()) {
            moments.push_back(moment);
        }
    }
    return moments;
}

std::vector<qint64> alarmOccurrenceMsecs(const Json &alarm, const QDateTime &now,
                                         const ChinaWorkdays &workdays) {
    return alarmOccurrenceMsecs(alarm, LocalDayWindow(now), workdays);
}

QList<QDateTime> alarmOccurrences(const Json &alarm, const QDateTime &now,
                                  const ChinaWorkdays &workdays) {
    QList<QDateTime> moments;
    for (const qint64 moment : alarmOccurrenceMsecs(alarm, now, workdays)) {
        moments.append(QDateTime::fromMSecsSinceEpoch(moment, Qt::LocalTime));
    }
    return moments;
}

int nextAlarmFadePercent(int current, int end) {
    // Added in 64 bits so that a level near the top of int cannot overflow. From 65 with end 70
    // the result is 70; a level above end drops to end.
    return static_cast<int>(std::min<std::int64_t>(std::int64_t{current} + 10, end));
}
