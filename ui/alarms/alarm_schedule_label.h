#pragma once

#include <QString>

#include <nlohmann/json.hpp>

class QWidget;

/// The one-line description of an alarm's schedule in the language of `context`'s locale:
/// "China workdays", the cycle with its start and days on and off, or the weekday names.
[[nodiscard]] QString alarmScheduleLabel(const nlohmann::ordered_json &alarm,
                                         const QWidget *context);

/// The language code ("zh", "en", "nb", …) of `context`'s locale.
[[nodiscard]] QString screenLanguageCode(const QWidget *context);
