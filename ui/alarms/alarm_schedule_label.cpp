/*
 * Turns stored schedules into one line of text in the language of a widget's locale.
 * alarmScheduleLabel picks the wording by the alarm's type, and recordingScheduleLabel builds on
 * it, adding the one-time rule, the length and the silent mark. Stored values are read leniently,
 * with fallbacks for missing fields, so an incomplete alarm still gets a description.
 */
#include "ui/alarms/alarm_schedule_label.h"

#include "base/l10n/l10n.h"
#include "core/alarms/alarm_rules.h"
#include "core/alarms/alarm_weekdays.h"
#include "core/schedule/recording_schedule.h"
#include "ui/alarms/alarm_edit.h"

#include <QLocale>
#include <QWidget>

using Json = nlohmann::ordered_json;

namespace {

// "workDays"/"restDays" as stored; 1 when missing.
QString storedDays(const Json &alarm, const char *key) {
    // Null counts as missing. A string is taken without its quotes and any other value as its JSON
    // text, so both 5 and "5" give 5.
    const auto it = alarm.find(key);
    if (it == alarm.end() || it->is_null()) {
        return QStringLiteral("1");
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return QString::fromStdString(it->dump());
}

// A start that is missing or cannot be read as a date is described as the first day of the month.
QString cycleStartText(const Json &alarm, const QWidget *context) {
    const auto it = alarm.find("cycleStart");
    const std::optional<QDate> start = it == alarm.end() ? std::nullopt : alarmIsoDate(*it);
    if (!start) {
        return l10n::tr(context, QStringLiteral("当月 1 日"),
                        QStringLiteral("the first day of the month"));
    }
    return alarmDateText(*start, context);
}

} // namespace

// Without a widget, the application's default locale decides.
QString screenLanguageCode(const QWidget *context) {
    const QLocale locale = context ? context->locale() : QLocale();
    return QLocale::languageToCode(locale.language());
}

QString alarmDateText(QDate date, const QWidget *context) {
    if (screenLanguageCode(context) == QLatin1String("zh")) {
        return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
    }
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Anything that is not an object gives an empty text, and a type other than the two tested here is
// described by its weekdays. A cycle starting on 5 March 2026 with 2 work days and 1 rest day
// reads "From 2026-03-05: 2 on, 1 off" in English.
QString alarmScheduleLabel(const Json &alarm, const QWidget *context) {
    if (!alarm.is_object()) {
        return {};
    }
    const QString type = alarmType(alarm);
    if (type == QLatin1String("chinaWorkday")) {
        return l10n::tr(context, QStringLiteral("中国工作日"), QStringLiteral("China workdays"));
    }
    if (type == QLatin1String("cycle")) {
        const QString start = cycleStartText(alarm, context);
        const QString on = storedDays(alarm, "workDays");
        const QString off = storedDays(alarm, "restDays");
        return l10n::tr(context,
                        QStringLiteral("自 ") + start + QStringLiteral(" 起，上 ") + on +
                            QStringLiteral(" 休 ") + off,
                        QStringLiteral("From ") + start + QStringLiteral(": ") + on +
                            QStringLiteral(" on, ") + off + QStringLiteral(" off"));
    }
    QList<int> weekdays;
    const auto list = alarm.find("weekdays");
    if (list != alarm.end() && list->is_array()) {
        for (const Json &day : *list) {
            // The range is tested on the 64-bit value before narrowing to int; 4294967297 narrowed
            // first would typically become 1 and pass for Monday. Entries of other types or
            // outside 1 to 7 are skipped.
            if (day.is_number_integer() && day.get<std::int64_t>() >= 1 &&
                day.get<std::int64_t>() <= 7) {
                weekdays.append(day.get<int>());
            }
        }
    }
    return formatAlarmWeekdays(weekdays, screenLanguageCode(context));
}

// The rule must be a JSON object, because value() throws on anything else. "once" is handled here
// as alarmScheduleLabel has no branch for it. An empty rule text is left out so that the line does
// not begin with a separator; a full line reads "China workdays · 30 min · Silent".
QString recordingScheduleLabel(const RecordingSchedule &schedule, const QWidget *context) {
    QStringList parts;
    if (schedule.rule.value("type", "") == "once") {
        const std::optional<QDate> date = alarmIsoDate(schedule.rule.value("date", Json()));
        const QString day = date ? alarmDateText(*date, context) : QString();
        parts.append(
            l10n::tr(context, QStringLiteral("仅一次，") + day, QStringLiteral("Once on ") + day));
    } else if (const QString rule = alarmScheduleLabel(schedule.rule, context); !rule.isEmpty()) {
        parts.append(rule);
    }
    const QString minutes = QString::number(schedule.minutes);
    parts.append(
        l10n::tr(context, minutes + QStringLiteral(" 分钟"), minutes + QStringLiteral(" min")));
    if (schedule.silent) {
        parts.append(l10n::tr(context, QStringLiteral("静音"), QStringLiteral("Silent")));
    }
    return parts.join(QStringLiteral(" · "));
}
