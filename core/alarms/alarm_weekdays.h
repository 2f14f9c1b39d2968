#pragma once

#include <QList>
#include <QString>

/// The names of `weekdays` (1 = Monday .. 7 = Sunday) in the language `languageCode` ("no" reads
/// as "nb", a language outside the ten as English), duplicates removed, ascending, joined with
/// "、" in Chinese and ", " otherwise. Numbers outside 1..7 have no name and are left out.
[[nodiscard]] QString formatAlarmWeekdays(const QList<int> &weekdays, const QString &languageCode);
