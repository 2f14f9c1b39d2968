// The account's names on the front.
#include "core/radio_controller.h"

#include "core/account/account_session.h"
#include "core/catalogue/station_catalogue.h"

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

QCoro::Task<> RadioController::login(QString account, QString password, QString nickname,
                                     bool registering) {
    co_await account_->login(std::move(account), std::move(password), std::move(nickname),
                             registering);
}

QCoro::Task<> RadioController::logout() {
    co_await account_->logout();
}

QCoro::Task<> RadioController::updateProfile(QString account,
                                             std::optional<QString> currentPassword,
                                             std::optional<QString> newPassword, QString nickname) {
    co_await account_->updateProfile(std::move(account), std::move(currentPassword),
                                     std::move(newPassword), std::move(nickname));
}

QCoro::Task<> RadioController::deleteAccount(QString currentPassword) {
    co_await account_->deleteAccount(std::move(currentPassword));
}

QCoro::Task<> RadioController::deleteAppleAccount() {
    co_await account_->deleteAppleAccount();
}

QCoro::Task<> RadioController::refreshState() {
    co_await account_->refreshState();
}

QCoro::Task<> RadioController::mutate(StateChange change) {
    co_await account_->mutate(std::move(change));
}

QList<Station> RadioController::recent() const {
    return catalogue_->knownStations(account_->recentStationIds());
}

bool RadioController::favorite(const QString &stationId) const {
    return account_->favorite(stationId);
}

QCoro::Task<> RadioController::toggleFavorite(Station station) {
    co_await account_->toggleFavorite(station.id());
}

bool RadioController::hasConflict() const {
    return account_->hasConflict();
}

QCoro::Task<> RadioController::resolveConflict(bool keepLocal) {
    co_await account_->resolveConflict(keepLocal);
}

QCoro::Task<> RadioController::cache() {
    co_await account_->cache();
}

QList<Station> RadioController::favorites() const {
    return catalogue_->knownStations(account_->favoriteStationIds(std::nullopt, stationName()));
}

QList<Station> RadioController::favoritesInGroup(const QString &groupId) const {
    return catalogue_->knownStations(account_->favoriteStationIds(groupId, stationName()));
}

QString RadioController::favoriteSort() const {
    return account_->favoriteSort();
}

const std::optional<QString> &RadioController::favoriteSortOverride() const {
    return account_->favoriteSortOverride();
}

QCoro::Task<> RadioController::setFavoriteSort(QString sort) {
    co_await account_->setFavoriteSort(std::move(sort));
}

QCoro::Task<> RadioController::setFavoriteView(QString view) {
    co_await account_->setFavoriteView(std::move(view));
}

nlohmann::ordered_json RadioController::favoriteGroups() const {
    return account_->favoriteGroups();
}

bool RadioController::favoriteGroupExists(const QString &groupId) const {
    return account_->favoriteGroupExists(groupId);
}

QCoro::Task<QString> RadioController::createFavoriteGroup(QString name) {
    co_return co_await account_->createFavoriteGroup(std::move(name));
}

QCoro::Task<> RadioController::renameFavoriteGroup(QString groupId, QString name) {
    co_await account_->renameFavoriteGroup(std::move(groupId), std::move(name));
}

QCoro::Task<> RadioController::deleteFavoriteGroup(QString groupId) {
    co_await account_->deleteFavoriteGroup(std::move(groupId));
}

QCoro::Task<> RadioController::moveFavoriteToGroup(QString stationId, QString groupId) {
    co_await account_->moveFavoriteToGroup(std::move(stationId), std::move(groupId));
}

QCoro::Task<> RadioController::reorderFavoritesInGroup(QString groupId, qsizetype from,
                                                       qsizetype to) {
    co_await account_->reorderFavoritesInGroup(std::move(groupId), from, to);
}

std::function<QString(const QString &)> RadioController::stationName() const {
    return [this](const QString &stationId) {
        const auto &known = catalogue_->stationsById();
        const auto it = known.find(stationId);
        return it == known.end() ? QString() : it->second.name();
    };
}
