#pragma once

#include <QDate>
#include <QString>

#include <nlohmann/json.hpp>

class QWidget;
struct RecordingSchedule;

/// The one-line description of an alarm's schedule in the language of `context`'s locale:
/// "China workdays", the cycle with its start and days on and off, or the weekday names.
[[nodiscard]] QString alarmScheduleLabel(const nlohmann::ordered_json &alarm,
                                         const QWidget *context);

/// The language code ("zh", "en", "nb", …) of `context`'s locale.
[[nodiscard]] QString screenLanguageCode(const QWidget *context);

/// A date of a schedule's description: "2026年3月5日" when `context`'s language is Chinese,
/// otherwise "2026-03-05".
[[nodiscard]] QString alarmDateText(QDate date, const QWidget *context);

/// The second line of a recording schedule's row: its rule as alarmScheduleLabel words it (or
/// "Once on" its date), its length, and "Silent" when it records without playing.
[[nodiscard]] QString recordingScheduleLabel(const RecordingSchedule &schedule,
                                             const QWidget *context);
