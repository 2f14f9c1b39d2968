#pragma once

#include "core/model/station.h"

#include <QString>

#include <cstdint>
#include <optional>

class RadioController;

/// What the mini player and the player sheet show, read from the controller in one go. The
/// views keep no state of their own; each notification reads a new one.
struct PlayerViewState {
    /// The current station; the views are empty without one.
    std::optional<Station> station;
    bool playing = false;
    bool favorite = false;
    /// The song title the station announces; empty for none.
    QString streamTitle;

    bool recorderConnecting = false;
    bool recording = false;
    bool recorderFinalizing = false;
    std::int64_t bytesWritten = 0;
    /// The recorder is idle and its last recording belongs to the current station.
    bool finishedRecordingHere = false;
    std::optional<QString> recorderError;

    /// The sleep timer's countdown while it runs.
    std::optional<QString> sleepCountdown;
    /// The controller's last message.
    std::optional<QString> error;

    [[nodiscard]] static PlayerViewState of(const RadioController &controller);

    /// The same station shown the same way as in `other`: only the counters that tick while
    /// playing (the recorded size, the sleep countdown) may differ.
    [[nodiscard]] bool sameApartFromCounters(const PlayerViewState &other) const;
};
