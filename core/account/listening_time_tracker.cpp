/*
 * Measures how long favorites are heard and hands the time to the document store in whole seconds.
 * observe and playStarting close the running interval through accrue, which adds its milliseconds
 * to uncommittedPlayMs_. A re-armed timer or checkpoint() puts a commit on checkpointChain_, and
 * the commit's callback subtracts what the document took, so fractions of a second carry over.
 * timedFavoriteId_ and timedSince_ are set and cleared together.
 */
#include "core/account/listening_time_tracker.h"

#include "base/errors/error_text.h"
#include "core/account/account_document_store.h"
#include "platform/clock.h"
#include "platform/detached_task.h"

#include <QDebug>
#include <QPointer>

using namespace std::chrono_literals;

namespace {

constexpr auto kCheckpointInterval = 600s;

} // namespace

ListeningTimeTracker::ListeningTimeTracker(AccountDocumentStore &documents, Clock &clock,
                                           QObject *parent)
    : QObject(parent), documents_(documents), clock_(clock) {
    // Re-armed on each tick, so every wait goes through the clock.
    checkpointTimer_.setObjectName(QStringLiteral("listeningCheckpointTimer"));
    checkpointTimer_.setSingleShot(true);
    connect(&checkpointTimer_, &QTimer::timeout, this, [this] {
        // Armed before the commit is queued, so the next tick does not depend on how this commit
        // goes.
        startCheckpointTimer();
        queueCheckpoint();
    });
    startCheckpointTimer();
}

ListeningTimeTracker::~ListeningTimeTracker() = default;

void ListeningTimeTracker::startCheckpointTimer() {
    clock_.start(checkpointTimer_, kCheckpointInterval);
}

// Time not yet committed is lost here; await checkpoint() first when it must be kept.
void ListeningTimeTracker::dispose() {
    checkpointTimer_.stop();
    reset();
}

void ListeningTimeTracker::observe(PlayerState state,
                                   const std::optional<QString> &currentStationId) {
    // Must come first, while timedFavoriteId_ still names the station that was playing; otherwise
    // its last stretch would be lost.
    accrue();
    if (documents_.loaded() && currentStationId && state.heard() &&
        documents_.favorite(*currentStationId)) {
        timedFavoriteId_ = currentStationId;
        timedSince_ = clock_.now();
        return;
    }
    timedFavoriteId_.reset();
    timedSince_.reset();
}

void ListeningTimeTracker::accrue() {
    if (!timedFavoriteId_ || !timedSince_) {
        return;
    }
    const QDateTime now = clock_.now();
    const std::int64_t elapsed = timedSince_->msecsTo(now);
    if (elapsed > 0) {
        uncommittedPlayMs_[*timedFavoriteId_] += elapsed;
    }
    // Moved even when the clock stepped back and nothing was added, so counting goes on from the
    // new time.
    timedSince_ = now;
}

void ListeningTimeTracker::playStarting() {
    accrue();
    timedFavoriteId_.reset();
    timedSince_.reset();
}

void ListeningTimeTracker::keepFavoritesOnly() {
    for (auto it = uncommittedPlayMs_.begin(); it != uncommittedPlayMs_.end();) {
        it = documents_.favorite(it.key()) ? std::next(it) : uncommittedPlayMs_.erase(it);
    }
}

void ListeningTimeTracker::reset() {
    timedFavoriteId_.reset();
    timedSince_.reset();
    uncommittedPlayMs_.clear();
}

void ListeningTimeTracker::queueCheckpoint() {
    // Includes the stretch of the favorite still playing, up to this moment.
    accrue();
    const QPointer guard(this);
    runDetached(this, checkpointChain_.append([guard]() -> QCoro::Task<> {
        if (!guard) {
            co_return;
        }
        try {
            co_await guard->commitCheckpoint();
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Favorite playback checkpoint failed: ") +
                                      errorText(std::current_exception());
        }
    }));
}

QCoro::Task<> ListeningTimeTracker::checkpointsIdle() {
    co_await checkpointChain_.idle();
}

QCoro::Task<> ListeningTimeTracker::checkpoint() {
    queueCheckpoint();
    co_await checkpointsIdle();
}

QCoro::Task<> ListeningTimeTracker::commitCheckpoint() {
    // Leaving early drops nothing: the gathered time waits for a later checkpoint.
    if (!documents_.backgroundIdle()) {
        co_return;
    }
    keepFavoritesOnly();
    AccountDocumentStore::ListeningSeconds seconds;
    for (auto it = uncommittedPlayMs_.cbegin(); it != uncommittedPlayMs_.cend(); ++it) {
        // 2500 ms are sent as 2 seconds; 999 ms wait until more has been gathered.
        if (it.value() >= 1000) {
            seconds.append({it.key(), it.value() / 1000});
        }
    }
    if (seconds.isEmpty()) {
        co_return;
    }
    // Taken off once the document holds them; a refused change leaves them for the next tick.
    const QPointer guard(this);
    std::function<void()> staged = [guard, seconds] {
        if (!guard) {
            return;
        }
        for (const auto &[stationId, whole] : seconds) {
            // Read afresh because accrue may have run during the wait: 2500 ms with 2 seconds sent
            // and 300 ms added meanwhile leaves 800. An entry dropped in the meantime reads as 0
            // and goes negative, so it is removed, not stored.
            const std::int64_t left = guard->uncommittedPlayMs_.value(stationId) - whole * 1000;
            if (left < 1) {
                guard->uncommittedPlayMs_.remove(stationId);
            } else {
                guard->uncommittedPlayMs_[stationId] = left;
            }
        }
    };
    co_await documents_.recordListening(std::move(seconds), std::move(staged));
}
