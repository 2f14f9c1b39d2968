/*
 * Reads and edits the account document `state_`, JSON whose "recent" and "favorites" entries are
 * arrays of objects carrying a `stationId`. The readers check the shape before use and treat a
 * missing or malformed entry as absent. A favorite toggle goes through `mutate`, which edits a
 * copy, swaps it in and then notifies. `mutate` and `refreshState` both throw
 * `LoginRequiredException` when there is no sync engine.
 */
#include "core/radio_controller.h"

#include "core/api/login_required_exception.h"
#include "core/api/state_error.h"
#include "core/l10n/l10n.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>

// The sync engine does not stage or push yet: an edit is applied to this device's document only,
// and there is no play to stage and no favorite to time.

QCoro::Task<> RadioController::refreshState() {
    if (!syncEngine_) {
        throw LoginRequiredException();
    }
    co_return;
}

QCoro::Task<> RadioController::stageRecentHistory(QString) {
    co_return;
}

void RadioController::observeFavoritePlayback(PlayerState) {
}

void RadioController::accrueFavoritePlayback() {
}

void RadioController::queueFavoritePlaybackCheckpoint() {
}

void RadioController::resetFavoritePlaybackTracking() {
    timedFavoriteId_.reset();
    timedSince_.reset();
}

QCoro::Task<> RadioController::mutate(StateChange change) {
    if (!syncEngine_) {
        throw LoginRequiredException();
    }
    // Refused, not queued: the edit is dropped and the caller has to try again.
    if (syncing_ || signingIn_) {
        throw StateError(QStringLiteral("正在同步或登录，请稍候"),
                         QStringLiteral("Syncing or signing in. Please wait."));
    }
    // A change that fails leaves the document as it was.
    AccountState edited = state_;
    change(edited);
    // Normalizing also happens on the copy, so a throw here still leaves `state_` alone. Listeners
    // are told only after the move, so they read the new document.
    normalizeFavoriteState(edited);
    state_ = std::move(edited);
    notifyParts(kAccount);
    co_return;
}

// Keeps the document's order and skips ids missing from `stationsById_`, so three entries with one
// unknown station give two results.
QList<Station> RadioController::recent() const {
    QList<Station> stations;
    const auto entries = state_.find("recent");
    if (entries == state_.end() || !entries->is_array()) {
        return stations;
    }
    for (const auto &entry : *entries) {
        if (!entry.is_object() || !entry.contains("stationId") || !entry["stationId"].is_string()) {
            continue;
        }
        const auto id = QString::fromStdString(entry["stationId"].get<std::string>());
        if (const auto it = stationsById_.find(id); it != stationsById_.end()) {
            stations.append(it->second);
        }
    }
    return stations;
}

bool RadioController::favorite(const QString &stationId) const {
    const auto entries = state_.find("favorites");
    if (entries == state_.end() || !entries->is_array()) {
        return false;
    }
    const std::string id = stationId.toStdString();
    return std::any_of(entries->begin(), entries->end(), [&id](const auto &entry) {
        return entry.is_object() && entry.contains("stationId") && entry["stationId"] == id;
    });
}

QCoro::Task<> RadioController::toggleFavorite(Station station) {
    const QPointer guard(this);
    accrueFavoritePlayback();
    const std::string id = station.id().toStdString();
    // Decided before the edit, so the lambda only carries out the direction chosen here.
    const bool wasFavorite = favorite(station.id());
    // The lambda borrows `id` from this coroutine's frame, which outlives the awaited call.
    co_await mutate([&id, wasFavorite](AccountState &document) {
        // Indexing creates a null value when the key is missing; the check below turns that into
        // an empty array.
        auto &favorites = document["favorites"];
        if (!favorites.is_array()) {
            favorites = nlohmann::ordered_json::array();
        }
        if (wasFavorite) {
            // Removes every matching entry, so duplicates go too.
            favorites.erase(std::remove_if(favorites.begin(), favorites.end(),
                                           [&id](const auto &entry) {
                                               return entry.is_object() &&
                                                      entry.contains("stationId") &&
                                                      entry["stationId"] == id;
                                           }),
                            favorites.end());
        } else {
            favorites.push_back({{"stationId", id},
                                 {"addedAt", QDateTime::currentSecsSinceEpoch()},
                                 {"groupId", "default"},
                                 {"playSeconds", 0}});
        }
    });
    // `mutate` notifies listeners, and the controller may be gone afterwards.
    if (guard) {
        observeFavoritePlayback(player_->state());
    }
}
