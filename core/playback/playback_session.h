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
#include <optional>

class AudioPlayer;
class Clock;

/// The station being played and its queue: loads and starts a station's stream, pauses and
/// resumes it, reconnects a failing one, and keeps the sleep timer and the failure log. The
/// steps of a play that belong to other parts (alarms, the account, the host, the recorder) are
/// the owner's. Owned by the controller, which passes in the player and the clock; both outlive
/// the session.
class PlaybackSession : public QObject {
    Q_OBJECT

public:
    /// How start() ended.
    enum class Start {
        /// The station plays.
        Playing,
        /// Loading or starting failed; the failure is reported and reconnects follow.
        Failed,
        /// A newer play took over, or the player interrupted the load: nothing more to do.
        Overtaken,
    };
    Q_ENUM(Start)

    PlaybackSession(AudioPlayer &player, Clock &clock, QString failureLogFolder,
                    QObject *parent = nullptr);
    ~PlaybackSession() override;

    /// A new play begins: playback is wanted, the last play's reconnects end and the new play's
    /// time starts.
    void begin();
    /// Makes `station` current with `queue` as the play queue, loads its stream (25 seconds at
    /// most) and starts it, waiting up to 10 seconds for it to play.
    QCoro::Task<Start> start(Station station, QList<Station> queue);
    /// The queue entry `delta` places away from the current station, wrapping around; none
    /// without a queue or a current station.
    [[nodiscard]] std::optional<Station> skipTarget(int delta) const;
    /// Pauses; playback is no longer wanted.
    QCoro::Task<> pause();
    /// Wants playback again and resumes a loaded source; false when the player is idle and the
    /// station has to be played anew.
    bool resume();
    /// Stops playback after `minutes`; 0 or less clears the sleep timer.
    void sleep(int minutes);
    /// The remaining sleep time, "mm:ss" or "hh:mm:ss"; "00:00" without a sleep timer.
    [[nodiscard]] QString sleepCountdown() const;
    /// sleepCountdown() for `remaining` time left.
    [[nodiscard]] static QString sleepCountdownText(std::chrono::milliseconds remaining);
    /// Drops the `hidden` stations from the queue; true when the current station is among them:
    /// playback of it is no longer wanted and no reconnect brings it back, and clearStation()
    /// ends it.
    bool dropStations(const QSet<QString> &hidden);
    /// Stops the player and forgets the current station.
    QCoro::Task<> clearStation();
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

signals:
    /// The station, the queue, the wanted state or the reconnects changed.
    void changed();
    /// The light notification of the player views: a tick of the player or the sleep timer.
    void ticked();
    /// The banner shows `message`; none clears it. Listeners hear of it with the next
    /// notification.
    void bannerChanged(const std::optional<QString> &message);
    /// The sleep timer ran out: playback stops, and so must a recording.
    void sleepExpired();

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
    Clock &clock_;
    QString failureLogFolder_;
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
