#pragma once

#include "platform/audio_player.h"
#include "recording/recording_info.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class Clock;
class PreferencesStore;

/// Playing a live station again from a moment ago, and keeping what was just heard: the
/// device's back-buffer minutes (kept in their own preference) and the steps on the player's
/// back buffer. A station change or stop leaves nothing of the old buffer, since the player
/// drops it with its source. Owned by the controller; `player`, `preferences` and `clock`
/// outlive it.
class LiveRewind : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxMinutes = 30;
    static constexpr int kDefaultMinutes = 10;

    /// `recordings` is the recordings folder, `cacheFolder` where a large buffer and the audio
    /// being kept are written.
    LiveRewind(AudioPlayer &player, PreferencesStore &preferences, Clock &clock, QString recordings,
               QString cacheFolder, QObject *parent = nullptr);

    /// Start-up step: reads the stored minutes (the default when none or unreadable) and hands
    /// them to the player.
    void load();

    [[nodiscard]] int minutes() const { return minutes_; }
    /// Sets and stores the minutes (0 to kMaxMinutes; 0 keeps no buffer), which the next
    /// station played uses. std::invalid_argument outside the range; a refused store fails
    /// with std::filesystem::filesystem_error, the new value staying in effect for this run.
    void setMinutes(int minutes);

    /// The playing station's buffer; none without one.
    [[nodiscard]] std::optional<PlayerBuffer> buffer() const;
    /// Whether the player plays more than a few seconds behind the newest audio.
    [[nodiscard]] bool behindLive() const;

    /// Plays on from `secondsBehind` behind the newest audio, within the buffer.
    QCoro::Task<> rewind(double secondsBehind);
    QCoro::Task<> backToLive();
    /// Saves the `minutes` heard last (as much as the buffer holds, when less) as a recording
    /// of `stationId`/`stationName`. Fails with StateError when nothing is buffered.
    QCoro::Task<RecordingInfo> keepLast(int minutes, QString stationId, QString stationName);

signals:
    /// The minutes changed.
    void changed();

private:
    void apply();

    AudioPlayer &player_;
    PreferencesStore &preferences_;
    Clock &clock_;
    QString recordings_;
    QString cacheFolder_;
    int minutes_ = kDefaultMinutes;
};
