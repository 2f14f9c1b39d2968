/*
 * Reads the alarm volume ramp out of the account document and works out the percent it has reached
 * after a number of ticks or a span of time. A default stays in place wherever a stored number is
 * missing or not an integer, so a partly filled document still gives a complete ramp. Levels are
 * stepped with nextAlarmFadePercent, the rule the running timer also uses, so computed and played
 * levels agree.
 */
#include "core/alarms/alarm_fade_settings.h"

#include "core/alarms/alarm_rules.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Saturates at the limits of int instead of wrapping: a stored 3000000000 becomes 2147483647.
int integerSetting(const AccountState &settings, const char *key, int fallback) {
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_number_integer()) {
        return fallback;
    }
    if (it->is_number_unsigned()) {
        return static_cast<int>(
            std::min<std::uint64_t>(it->get<std::uint64_t>(), std::numeric_limits<int>::max()));
    }
    const auto value = std::clamp<std::int64_t>(
        it->get<std::int64_t>(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return static_cast<int>(value);
}

} // namespace

AlarmFadeSettings AlarmFadeSettings::fromDocument(const AccountState &document) {
    AlarmFadeSettings fade;
    if (!document.is_object()) {
        return fade;
    }
    const auto settings = document.find("settings");
    if (settings == document.end() || !settings->is_object()) {
        return fade;
    }
    const auto enabled = settings->find("alarmFadeEnabled");
    fade.enabled = enabled != settings->end() && enabled->is_boolean() && enabled->get<bool>();
    fade.start = integerSetting(*settings, "alarmFadeStart", fade.start);
    fade.end = integerSetting(*settings, "alarmFadeEnd", fade.end);
    fade.seconds = integerSetting(*settings, "alarmFadeSeconds", fade.seconds);
    return fade;
}

int AlarmFadeSettings::levelAfterTicks(int ticks) const {
    int level = start;
    // With start 10 and end 35 the levels run 10, 20, 30, 35; a start at or above end is returned
    // unchanged.
    for (int i = 0; i < ticks && level < end; ++i) {
        level = nextAlarmFadePercent(level, end);
    }
    return level;
}

int AlarmFadeSettings::levelAt(std::chrono::milliseconds elapsed) const {
    // Also keeps a period of zero out of the division below.
    if (!ramps() || seconds <= 0 || elapsed.count() < 0) {
        return start;
    }
    const auto ticks = elapsed / std::chrono::milliseconds(period());
    // Ten points a tick: past this many ticks the end is reached whatever the numbers.
    constexpr std::int64_t kEnough = 1000;
    return levelAfterTicks(static_cast<int>(std::min<std::int64_t>(ticks, kEnough)));
}
