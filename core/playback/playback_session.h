#pragma once

#include "core/model/station.h"
#include "platform/completion_chain.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class AudioPlayer;
class Clock;
class StreamRecorder;

/// What a PlaybackSession asks of its owner: the steps of a play that belong to other parts of
/// the app, the banner, and the two notifications.
struct PlaybackSessionHooks {
    /// Runs before every play: ends an alarm's fade and closes the favorite's listening time.
    std::function<QCoro::Task<>()> beforePlay;
    /// Asks the host to activate audio; a failure ends the play before anything is loaded.
    std::function<QCoro::Task<>()> activateAudio;
    /// Records a play that started in the account; a failure becomes the banner.
    std::function<QCoro::Task<>(QString stationId)> recordPlay;
    /// Sets or clears the home screen's banner.
    std::function<void(std::optional<QString> message)> setBanner;
    /// The light notification of the player views.
    std::function<void()> notifyPlayback;
    /// The full notification: playback changed.
    std::function<void()> notifyChanged;
};

/// The station being played and its queue: play, skip, pause and resume, the reconnects of a
/// failing stream, the sleep timer and the failure log. Owned by the controller, which passes
/// in the player, the recorder and the clock, all of which outlive the session.
class PlaybackSession : public QObject {
    Q_OBJECT

public:
    PlaybackSession(AudioPlayer &player, StreamRecorder &recorder, Clock &clock,
                    QString failureLogFolder, PlaybackSessionHooks hooks,
                    QObject *parent = nullptr);
    ~PlaybackSession() override;

    /// Plays `station` with `queue` as the play queue. Fails before anything is loaded when the
    /// host refuses to activate audio or the recorder is still connecting. A stream that fails
    /// to load or start is reported and retried, not thrown.
    QCoro::Task<> play(Station station, QList<Station> queue);
    /// Plays the station `delta` places away in the queue, wrapping around.
    QCoro::Task<> skip(int delta);
    /// Pauses, resumes, or reloads the current station.
    QCoro::Task<> togglePlayback();
    /// Stops playback after `minutes`; 0 or less clears the sleep timer.
    void sleep(int minutes);
    /// The remaining sleep time, "mm:ss" or "hh:mm:ss"; "00:00" without a sleep timer.
    [[nodiscard]] QString sleepCountdown() const;
    /// sleepCountdown() for `remaining` time left.
    [[nodiscard]] static QString sleepCountdownText(std::chrono::milliseconds remaining);
    /// Drops the `hidden` stations from the queue and stops the current one when it is among
    /// them: its recording ends and no reconnect brings it back.
    QCoro::Task<> dropStations(QSet<QString> hidden);
    /// Reports a failure of the player: logs it, then schedules a reconnect or gives up.
    void playbackFailure(const QString &code, const QString &message);
    /// Stops the timers for good; playback is no longer wanted.
    void dispose();

    [[nodiscard]] const std::optional<Station> &station() const { return station_; }
    [[nodiscard]] const QList<Station> &queue() const { return queue_; }
    [[nodiscard]] const std::optional<QDateTime> &sleepUntil() const { return sleepUntil_; }
    [[nodiscard]] bool playbackWanted() const { return playbackWanted_; }
    [[nodiscard]] int reconnectAttempts() const { return reconnectAttempts_; }
    [[nodiscard]] std::int64_t playbackGeneration() const { return playbackGeneration_; }

private:
    QCoro::Task<> reconnect();
    /// Starts the player without waiting; a later failure of this generation is reported
    /// under `failureCode`.
    QCoro::Task<> startPlayer(std::int64_t generation, QString failureCode);
    QCoro::Task<> resumePlayer();
    /// Waits for the player to play a ready source.
    QCoro::Task<> awaitPlaying();
    void stopReconnecting();
    void appendFailureRecord(const QString &code, const QString &message);
    void writeFailureRecord(const nlohmann::ordered_json &record);
    void armSleepTimer();
    void expireSleepTimer();
    /// Runs `task` with nobody waiting; a failure is only logged.
    void detach(QCoro::Task<> task);

    AudioPlayer &player_;
    StreamRecorder &recorder_;
    Clock &clock_;
    QString failureLogFolder_;
    PlaybackSessionHooks hooks_;
    QMetaObject::Connection errorSubscription_;
    bool disposed_ = false;

    std::optional<Station> station_;
    QList<Station> queue_;
    bool playbackWanted_ = false;
    int reconnectAttempts_ = 0;
    std::int64_t playbackGeneration_ = 0;
    QTimer reconnectTimer_;
    QTimer attemptResetTimer_;
    /// The play that the pending reconnect belongs to.
    std::int64_t reconnectGeneration_ = 0;
    std::optional<Station> reconnectStation_;
    std::optional<QDateTime> playStartedAt_;
    std::optional<QDateTime> sleepUntil_;
    QTimer sleepTimer_;
    /// What the sleep timer has still to wait after its current step, in 64 bits.
    std::chrono::milliseconds sleepLeft_{0};
    QTimer sleepTicker_;
    CompletionChain failureLogChain_;
};
