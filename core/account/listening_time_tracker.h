#pragma once

#include "platform/audio_player.h"
#include "platform/completion_chain.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <optional>

class AccountDocumentStore;
class Clock;

/// The listening time of favorites: times the favorite that plays while an account is loaded,
/// and every ten minutes writes the whole seconds gathered into the document as one background
/// change. Owned by the controller; the store and the clock outlive it.
class ListeningTimeTracker : public QObject {
    Q_OBJECT

public:
    ListeningTimeTracker(AccountDocumentStore &documents, Clock &clock, QObject *parent = nullptr);
    ~ListeningTimeTracker() override;

    /// The favorite being timed.
    [[nodiscard]] const std::optional<QString> &timedFavoriteId() const { return timedFavoriteId_; }
    /// Listening milliseconds not yet written into the document, by station id.
    [[nodiscard]] const QHash<QString, std::int64_t> &uncommittedPlayMs() const {
        return uncommittedPlayMs_;
    }

    /// Books the time so far, then times `currentStationId` when an account is loaded, `state`
    /// plays a ready source and the station is a favorite; otherwise nothing is timed.
    void observe(PlayerState state, const std::optional<QString> &currentStationId);
    /// Adds the time since the last booking to the favorite being timed.
    void accrue();
    /// Books the time so far and stops timing: another play begins.
    void playStarting();
    /// Drops the time of stations that are no longer favorites.
    void keepFavoritesOnly();
    /// Drops what was gathered and stops timing: the account is gone or another one is loaded.
    void reset();
    /// Completes once every commit queued so far has finished.
    QCoro::Task<> checkpointsIdle();
    /// Writes the whole seconds gathered so far into the document now, as the ten-minute tick
    /// does (and on the same terms), and completes once that has finished. For the app's end.
    QCoro::Task<> checkpoint();
    /// Stops the ten-minute tick for good and forgets everything.
    void dispose();

private:
    void startCheckpointTimer();
    void queueCheckpoint();
    QCoro::Task<> commitCheckpoint();

    AccountDocumentStore &documents_;
    Clock &clock_;
    QTimer checkpointTimer_;
    std::optional<QString> timedFavoriteId_;
    std::optional<QDateTime> timedSince_;
    QHash<QString, std::int64_t> uncommittedPlayMs_;
    CompletionChain checkpointChain_;
};
