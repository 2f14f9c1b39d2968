#pragma once

#include "core/model/account_state.h"

#include <chrono>

/// The volume ramp of alarms as the document's "settings" hold it. The ramp starts at `start`
/// percent and rises by nextAlarmFadePercent once per `period` until it reaches `end`.
struct AlarmFadeSettings {
    bool enabled = false;
    int start = 10;
    int end = 70;
    int seconds = 30;

    /// "alarmFadeEnabled" is on only when it is the boolean true; each number is the stored
    /// integer, or its default when absent or of another kind (a normalized document has them).
    [[nodiscard]] static AlarmFadeSettings fromDocument(const AccountState &document);

    /// Whether a ramp timer runs at all: start below end.
    [[nodiscard]] bool ramps() const { return start < end; }
    [[nodiscard]] std::chrono::seconds period() const { return std::chrono::seconds(seconds); }
    /// The volume percent after `ticks` periods of the timer.
    [[nodiscard]] int levelAfterTicks(int ticks) const;
    /// The volume percent `elapsed` after the ramp started.
    [[nodiscard]] int levelAt(std::chrono::milliseconds elapsed) const;
};
