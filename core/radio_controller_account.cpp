// The account's names on the front, and the steps where the account meets the catalogue.
#include "core/radio_controller.h"

#include "core/account/account_session.h"

const AccountState &RadioController::state() const {
    return account_->state();
}

const std::optional<nlohmann::ordered_json> &RadioController::account() const {
    return account_->account();
}

std::int64_t RadioController::revision() const {
    return account_->revision();
}

const SyncEngine *RadioController::syncEngine() const {
    return account_->syncEngine();
}

bool RadioController::offline() const {
    return account_->offline();
}

bool RadioController::signingIn() const {
    return account_->signingIn();
}

bool RadioController::syncing() const {
    return account_->syncing();
}

const std::optional<QString> &RadioController::credentialError() const {
    return account_->credentialError();
}

QCoro::Task<> RadioController::refreshState() {
    co_await account_->refreshState();
}

QCoro::Task<> RadioController::mutate(StateChange change) {
    co_await account_->mutate(std::move(change));
}

QList<Station> RadioController::recent() const {
    QList<Station> stations;
    for (const QString &id : account_->recentStationIds()) {
        if (const auto it = stationsById_.find(id); it != stationsById_.end()) {
            stations.append(it->second);
        }
    }
    return stations;
}

bool RadioController::favorite(const QString &stationId) const {
    return account_->favorite(stationId);
}

QCoro::Task<> RadioController::toggleFavorite(Station station) {
    co_await account_->toggleFavorite(station.id());
}

void RadioController::adoptCachedStations(const nlohmann::ordered_json &stations) {
    for (const nlohmann::ordered_json &item : stations) {
        if (!item.is_object()) {
            continue;
        }
        const Station station = withCachedArtwork(Station::fromJson(item));
        if (!hiddenStationIds_.contains(station.id())) {
            stationsById_.insert_or_assign(station.id(), station);
        }
    }
    QList<Station> listed;
    for (const Station &station : std::as_const(stations_)) {
        if (hiddenStationIds_.contains(station.id())) {
            continue;
        }
        const auto known = stationsById_.find(station.id());
        listed.append(known != stationsById_.end() ? known->second : station);
    }
    stations_ = std::move(listed);
}
