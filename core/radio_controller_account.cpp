// The account's names on the front, and the steps where the session, the document, the
// listening time and the catalogue meet: loading an account, signing in, restoring a session.
#include "core/radio_controller.h"

#include "base/errors/app_errors.h"
#include "core/account/account_activity.h"
#include "core/account/account_document_store.h"
#include "core/account/account_session.h"
#include "core/account/listening_time_tracker.h"
#include "core/catalogue/station_catalogue.h"
#include "core/playback/playback_session.h"

#include <QPointer>

const AccountState &RadioController::state() const {
    return documents_->state();
}

const std::optional<nlohmann::ordered_json> &RadioController::account() const {
    return session_->account();
}

std::int64_t RadioController::revision() const {
    return documents_->revision();
}

const SyncEngine *RadioController::syncEngine() const {
    return documents_->syncEngine();
}

bool RadioController::offline() const {
    return documents_->offline();
}

bool RadioController::signingIn() const {
    return activity_->signingIn();
}

bool RadioController::syncing() const {
    return activity_->syncing();
}

const std::optional<QString> &RadioController::credentialError() const {
    return session_->credentialError();
}

void RadioController::loadAccount(nlohmann::ordered_json profile) {
    // Everything that can fail comes first, so a bad cache leaves the loaded account as it was.
    AccountDocumentStore::CachedAccount cached = documents_->open(profile);
    if (!session_->holds(profile)) {
        listening_->reset();
    }
    session_->setProfile(std::move(profile));
    const unsigned parts = cached.cache ? kAccount | kCatalogue : kAccount;
    if (cached.cache) {
        catalogue_->adoptCachedStations(cached.stations());
    }
    try {
        documents_->load(std::move(cached));
    } catch (...) {
        notifyParts(parts);
        throw;
    }
    notifyParts(parts);
}

QCoro::Task<bool> RadioController::restoreCachedSession() {
    const QPointer guard(this);
    const bool saved = co_await session_->restoreToken();
    if (!guard || !saved) {
        co_return false;
    }
    // The cached account, so its data is there even without a network.
    if (auto cached = session_->cachedProfile()) {
        loadAccount(std::move(*cached));
    }
    co_return true;
}

QCoro::Task<> RadioController::confirmRestoredSession() {
    const QPointer guard(this);
    try {
        nlohmann::ordered_json profile =
            co_await session_->accountCall(QStringLiteral("GET"), QStringLiteral("me"));
        if (!guard) {
            co_return;
        }
        if (session_->holds(profile)) {
            session_->setProfile(std::move(profile));
        } else {
            loadAccount(std::move(profile));
        }
        co_await documents_->refreshState();
    } catch (const SessionExpiredException &) {
        // The account call has already signed this device out.
    }
}

QCoro::Task<> RadioController::login(QString account, QString password, QString nickname,
                                     bool registering) {
    activity_->requireIdle();
    const QPointer guard(this);
    AccountActivity::Work signIn = [&, guard]() -> QCoro::Task<> {
        nlohmann::ordered_json profile =
            co_await session_->signIn(account, password, nickname, registering);
        if (!guard) {
            co_return;
        }
        loadAccount(std::move(profile));
        try {
            co_await refreshStationVisibility();
        } catch (...) {
            // The hidden stations are refreshed again later; the sign-in does not depend on them.
        }
        if (!guard) {
            co_return;
        }
        co_await documents_->refreshState();
        if (!guard) {
            co_return;
        }
        ready_ = true;
        showBanner(std::nullopt);
        documents_->setOffline(false);
        notifyParts(kAccount);
    };
    co_await activity_->exclusively(AccountActivity::Flag::SigningIn, std::move(signIn));
}

void RadioController::signedOut() {
    documents_->unload();
    listening_->reset();
    ready_ = true;
}

QCoro::Task<> RadioController::logout() {
    co_await session_->logout();
}

QCoro::Task<> RadioController::updateProfile(QString account,
                                             std::optional<QString> currentPassword,
                                             std::optional<QString> newPassword, QString nickname) {
    co_await session_->updateProfile(std::move(account), std::move(currentPassword),
                                     std::move(newPassword), std::move(nickname));
}

QCoro::Task<> RadioController::deleteAccount(QString currentPassword) {
    co_await session_->deleteAccount(std::move(currentPassword));
}

QCoro::Task<> RadioController::deleteAppleAccount() {
    co_await session_->deleteAppleAccount();
}

QCoro::Task<> RadioController::refreshState() {
    co_await documents_->refreshState();
}

QCoro::Task<> RadioController::mutate(StateChange change) {
    co_await documents_->mutate(std::move(change));
}

QList<Station> RadioController::recent() const {
    return catalogue_->knownStations(documents_->recentStationIds());
}

bool RadioController::favorite(const QString &stationId) const {
    return documents_->favorite(stationId);
}

QCoro::Task<> RadioController::toggleFavorite(Station station) {
    const QPointer guard(this);
    const QString &stationId = station.id();
    // Time listened so far counts for the favorites before the toggle.
    listening_->accrue();
    co_await documents_->toggleFavorite(stationId);
    if (!guard) {
        co_return;
    }
    listening_->keepFavoritesOnly();
    timeListening(player_->state());
}

bool RadioController::hasConflict() const {
    return documents_->hasConflict();
}

QCoro::Task<> RadioController::resolveConflict(bool keepLocal) {
    co_await documents_->resolveConflict(keepLocal);
}

QCoro::Task<> RadioController::cache() {
    co_await documents_->cache();
}

QList<Station> RadioController::favorites() const {
    return catalogue_->knownStations(documents_->favoriteStationIds(std::nullopt, stationName()));
}

QList<Station> RadioController::favoritesInGroup(const QString &groupId) const {
    return catalogue_->knownStations(documents_->favoriteStationIds(groupId, stationName()));
}

QString RadioController::favoriteSort() const {
    return documents_->favoriteSort();
}

const std::optional<QString> &RadioController::favoriteSortOverride() const {
    return documents_->favoriteSortOverride();
}

QCoro::Task<> RadioController::setFavoriteSort(QString sort) {
    co_await documents_->setFavoriteSort(std::move(sort));
}

QCoro::Task<> RadioController::setFavoriteView(QString view) {
    co_await documents_->setFavoriteView(std::move(view));
}

nlohmann::ordered_json RadioController::favoriteGroups() const {
    return documents_->favoriteGroups();
}

bool RadioController::favoriteGroupExists(const QString &groupId) const {
    return documents_->favoriteGroupExists(groupId);
}

QCoro::Task<QString> RadioController::createFavoriteGroup(QString name) {
    co_return co_await documents_->createFavoriteGroup(std::move(name));
}

QCoro::Task<> RadioController::renameFavoriteGroup(QString groupId, QString name) {
    co_await documents_->renameFavoriteGroup(std::move(groupId), std::move(name));
}

QCoro::Task<> RadioController::deleteFavoriteGroup(QString groupId) {
    co_await documents_->deleteFavoriteGroup(std::move(groupId));
}

QCoro::Task<> RadioController::moveFavoriteToGroup(QString stationId, QString groupId) {
    co_await documents_->moveFavoriteToGroup(std::move(stationId), std::move(groupId));
}

QCoro::Task<> RadioController::reorderFavoritesInGroup(QString groupId, qsizetype from,
                                                       qsizetype to) {
    co_await documents_->reorderFavoritesInGroup(std::move(groupId), from, to);
}

void RadioController::timeListening(PlayerState state) {
    const auto &current = playback_->station();
    listening_->observe(state, current ? std::optional(current->id()) : std::nullopt);
}

std::optional<nlohmann::ordered_json>
RadioController::knownStation(const QString &stationId) const {
    const auto &known = catalogue_->stationsById();
    const auto it = known.find(stationId);
    if (it == known.end()) {
        return std::nullopt;
    }
    return it->second.toJson();
}

std::function<QString(const QString &)> RadioController::stationName() const {
    return [this](const QString &stationId) {
        const auto &known = catalogue_->stationsById();
        const auto it = known.find(stationId);
        return it == known.end() ? QString() : it->second.name();
    };
}
