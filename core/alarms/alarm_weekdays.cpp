/*
 * Turns a list of weekday numbers into one line of localized day names. The language code selects
 * a row of a constant table, a set orders the numbers and drops repeats, and the names found are
 * joined with a separator that also depends on the code.
 */
#include "core/alarms/alarm_weekdays.h"

#include "base/l10n/l10n.h"

#include <array>
#include <set>

namespace {

using DayNames = std::array<const char16_t *, 7>;

// Rows in the order of l10n::supportedLanguageCodes(): zh, en, de, fr, es, pt, nl, sv, nb, da.
constexpr std::array<DayNames, 10> kDayNames = {{
    {u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六", u"星期日"},
    {u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday", u"Sunday"},
    {u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag", u"Sonntag"},
    {u"lundi", u"mardi", u"mercredi", u"jeudi", u"vendredi", u"samedi", u"dimanche"},
    {u"lunes", u"martes", u"miércoles", u"jueves", u"viernes", u"sábado", u"domingo"},
    {u"segunda-feira", u"terça-feira", u"quarta-feira", u"quinta-feira", u"sexta-feira", u"sábado",
     u"domingo"},
    {u"maandag", u"dinsdag", u"woensdag", u"donderdag", u"vrijdag", u"zaterdag", u"zondag"},
    {u"måndag", u"tisdag", u"onsdag", u"torsdag", u"fredag", u"lördag", u"söndag"},
    {u"mandag", u"tirsdag", u"onsdag", u"torsdag", u"fredag", u"lørdag", u"søndag"},
    {u"mandag", u"tirsdag", u"onsdag", u"torsdag", u"fredag", u"lørdag", u"søndag"},
}};

// Index of the English row above, the fallback for a code without a row; it has to move with that
// row if the table is reordered.
constexpr qsizetype kEnglish = 1;

} // namespace

QString formatAlarmWeekdays(const QList<int> &weekdays, const QString &languageCode) {
    const QString code = languageCode == QLatin1String("no") ? QStringLiteral("nb") : languageCode;
    // indexOf() gives -1 for an unknown code; the upper bound keeps a language list longer than
    // the table from indexing past its end.
    qsizetype row = l10n::supportedLanguageCodes().indexOf(code);
    if (row < 0 || row >= static_cast<qsizetype>(kDayNames.size())) {
        row = kEnglish;
    }
    // A std::set iterates in ascending order, so {7, 1, 7} becomes 1, 7 and in English reads
    // "Monday, Sunday".
    const std::set<int> days(weekdays.cbegin(), weekdays.cend());
    QStringList names;
    for (const int day : days) {
        if (day >= 1 && day <= 7) {
            names.append(QString::fromUtf16(kDayNames[row][day - 1]));
        }
    }
    return names.join(code == QLatin1String("zh") ? QStringLiteral("、") : QStringLiteral(", "));
}
