#include "core/account/account_session.h"

#include "base/errors/app_errors.h"
#include "base/errors/error_text.h"
#include "base/errors/network_failure.h"
#include "base/l10n/l10n.h"
#include "core/account/account_profile.h"
#include "core/account/favorite_groups.h"
#include "core/account/favorite_order.h"
#include "core/account/sync_engine.h"
#include "core/api/radio_api.h"
#include "core/model/account_document.h"
#include "core/settings/preference_keys.h"
#include "embedding/method_channel.h"
#include "embedding/missing_plugin_exception.h"
#include "embedding/platform_exception.h"
#include "embedding/shared_names.h"
#include "platform/detached_task.h"
#include "platform/json/bounded_json.h"
#include "platform/preferences_store.h"
#include "platform/with_time_limit.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

using namespace std::chrono_literals;

namespace {

using Json = nlohmann::ordered_json;

const QString kUpgradeRequiredCode = QStringLiteral("upgrade_required");
const QString kAccountDisabledCode = QStringLiteral("account_disabled");
const QString kCredentialsChannel = sharednames::kCredentialsChannel;
constexpr auto kCredentialsLimit = 3s;
constexpr auto kListeningCheckpointInterval = 600s;
constexpr auto kDeferredSyncDelay = 600s;

enum class SessionOutcome { Kept, Expired, UpgradeRequired };

bool sameAccount(const std::optional<Json> &loaded, const Json &profile) {
    if (!loaded || !loaded->is_object() || !profile.is_object()) {
        return false;
    }
    const auto a = loaded->find("id");
    const auto b = profile.find("id");
    return a != loaded->end() && b != profile.end() && *a == *b;
}

} // namespace

AccountSession::AccountSession(RadioApi &api, PreferencesStore &preferences,
                               BinaryMessenger *messenger, const AudioPlayer &player,
                               AccountSessionHooks hooks, QObject *parent)
    : QObject(parent), api_(api), preferences_(preferences), messenger_(messenger), player_(player),
      hooks_(std::move(hooks)), state_(emptyState()) {
    deferredSyncTimer_.setObjectName(QStringLiteral("deferredSyncTimer"));
    deferredSyncTimer_.setSingleShot(true);
    connect(&deferredSyncTimer_, &QTimer::timeout, this,
            [this] { runDetached(this, flushDeferredState()); });
    // Re-armed on each tick, so every wait goes through the clock.
    listeningCheckpointTimer_.setObjectName(QStringLiteral("listeningCheckpointTimer"));
    listeningCheckpointTimer_.setSingleShot(true);
    connect(&listeningCheckpointTimer_, &QTimer::timeout, this, [this] {
        startListeningCheckpointTimer();
        queueFavoritePlaybackCheckpoint();
    });
    startListeningCheckpointTimer();
}

void AccountSession::setClock(Clock &clock) {
    clock_ = &clock;
    if (!disposed_) {
        startListeningCheckpointTimer();
    }
}

void AccountSession::startListeningCheckpointTimer() {
    clock_->start(listeningCheckpointTimer_, kListeningCheckpointInterval);
}

QDateTime AccountSession::now() const {
    return clock_->now();
}

AccountSession::~AccountSession() = default;

void AccountSession::dispose() {
    disposed_ = true;
    deferredSyncTimer_.stop();
    listeningCheckpointTimer_.stop();
    resetFavoritePlaybackTracking();
}

QString AccountSession::profileCacheStorageKey() const {
    return preferencekeys::profileCache(api_.origin());
}

// ---- Session --------------------------------------------------------------------------------

QCoro::Task<> AccountSession::restoreSession() {
    const QPointer guard(this);
    const std::optional<QString> token = co_await readSavedSessionToken();
    if (!guard) {
        co_return;
    }
    api_.setToken(token);
    if (!token) {
        co_return;
    }

    try {
        // The cached account first, so its data shows even without a network.
        if (const auto cached = preferences_.getString(profileCacheStorageKey())) {
            Json profile = parseJson(cached->toUtf8());
            if (!profile.is_object()) {
                throw std::invalid_argument("Invalid profile cache");
            }
            loadAccount(std::move(profile));
        }

        Json profile = co_await accountCall(QStringLiteral("GET"), QStringLiteral("me"));
        if (!guard) {
            co_return;
        }
        const bool same = account_ && account_->is_object() && profile.is_object() &&
                          account_->contains("id") && profile.contains("id") &&
                          (*account_)["id"] == profile["id"];
        if (same) {
            account_ = std::move(profile);
        } else {
            loadAccount(std::move(profile));
        }

        co_await refreshState();
    } catch (const SessionExpiredException &) {
        // The account call has already signed this device out.
    }
}

QCoro::Task<std::optional<QString>> AccountSession::readSavedSessionToken() {
    const MethodChannel channel(messenger_, kCredentialsChannel);
    const EncodableValue key = preferencekeys::sessionToken(api_.origin()).toStdString();
    bool unreadable = false;
    EncodableValue answer;
    try {
        answer = co_await withTimeLimit(
            *clock_, channel.invokeMethod(QStringLiteral("readSessionToken"), key),
            kCredentialsLimit);
    } catch (const MissingPluginException &) {
        // A host without a keychain reader: signed out, and nothing to tell the user.
        co_return std::nullopt;
    } catch (const PlatformException &) {
        unreadable = true;
    } catch (const TimeoutError &) {
        unreadable = true;
    }
    if (unreadable) {
        throw CredentialStorageException(false);
    }
    if (!answer.is_string() || answer.get_ref<const std::string &>().empty()) {
        co_return std::nullopt;
    }
    // A token that would break the Authorization header line counts as none.
    if (answer.get_ref<const std::string &>().find_first_of(std::string("\r\n\0", 3)) !=
        std::string::npos) {
        co_return std::nullopt;
    }
    co_return QString::fromStdString(answer.get<std::string>());
}

void AccountSession::credentialsUnreadable(const QString &message) {
    api_.setToken(std::nullopt);
    credentialError_ = message;
}

QCoro::Task<nlohmann::ordered_json>
AccountSession::accountCall(QString method, QString path,
                            std::optional<nlohmann::ordered_json> body) {
    const QPointer guard(this);
    SessionOutcome outcome = SessionOutcome::Kept;
    try {
        co_return co_await api_.call(std::move(method), std::move(path), std::move(body));
    } catch (const ApiException &e) {
        if (e.code() == kUpgradeRequiredCode) {
            outcome = SessionOutcome::UpgradeRequired;
        } else if (e.statusCode() == 401 || e.code() == kAccountDisabledCode) {
            outcome = SessionOutcome::Expired;
        } else {
            throw;
        }
    }
    if (outcome == SessionOutcome::UpgradeRequired) {
        if (guard) {
            requireClientUpgrade();
        }
        throw UpgradeRequiredException();
    }
    if (guard) {
        expireAccountSession();
    }
    throw SessionExpiredException();
}

void AccountSession::expireAccountSession() {
    signOutLocally(SessionExpiredException().text(),
                   QStringLiteral("Failed to remove expired login credentials: "));
}

void AccountSession::requireClientUpgrade() {
    signOutLocally(UpgradeRequiredException().text(),
                   QStringLiteral("Failed to remove outdated login credentials: "));
}

void AccountSession::signOutLocally(const QString &banner, const QString &logPrefix) {
    dropLoadedAccount();
    offline_ = false;
    // Started before the owner hears of it: a listener may end the session.
    runDetached(this, forgetSavedLogin(logPrefix));
    hooks_.signedOut(banner);
}

void AccountSession::loadAccount(nlohmann::ordered_json profile) {
    accountprofile::requireValid(profile);
    // Everything that can fail comes first, so a bad cache leaves the loaded account as it was.
    std::optional<Json> cache;
    if (const auto stored = preferences_.getString(accountCacheStorageKey(profile))) {
        Json decoded = parseJson(stored->toUtf8());
        if (!decoded.is_object()) {
            throw std::invalid_argument("Invalid account cache");
        }
        cache = std::move(decoded);
    }
    auto engine = std::make_unique<SyncEngine>(
        cache,
        [this](QString method, std::optional<Json> body) {
            return accountCall(std::move(method), QStringLiteral("me/state"), std::move(body));
        },
        [this, profile](Json snapshot) {
            return saveAccountSnapshot(profile, std::move(snapshot));
        });

    deferredSyncTimer_.stop();
    if (!sameAccount(account_, profile)) {
        resetFavoritePlaybackTracking();
    }
    account_ = std::move(profile);
    favoriteSortOverride_.reset();

    bool stationsAdopted = false;
    if (cache) {
        const auto sort = cache->find("favoriteSortOverride");
        if (sort != cache->end() && *sort == "duration") {
            favoriteSortOverride_ = QStringLiteral("duration");
        }
        const auto stations = cache->find("stations");
        hooks_.adoptCachedStations(
            stations != cache->end() && stations->is_array() ? *stations : Json::array());
        stationsAdopted = true;
    }

    syncEngine_ = std::move(engine);
    try {
        adoptSync();
    } catch (...) {
        // A cached document that cannot be repaired must not show under this profile; the
        // stored text stays as it is, since nothing writes it without an engine.
        syncEngine_.reset();
        state_ = emptyState();
        revision_ = 0;
        hooks_.notifyChanged(stationsAdopted);
        throw;
    }
    hooks_.notifyChanged(stationsAdopted);
}

// ---- Document ---------------------------------------------------------------------------------

namespace {

StateError busyRefusal() {
    return {QStringLiteral("正在同步或登录，请稍候"),
            QStringLiteral("Syncing or signing in. Please wait.")};
}

std::int64_t epochSeconds(const QDateTime &time) {
    return time.toSecsSinceEpoch();
}

} // namespace

bool AccountSession::hasConflict() const {
    return syncEngine_ && syncEngine_->conflict().has_value();
}

void AccountSession::adoptSync() {
    if (!syncEngine_) {
        return;
    }
    syncEngine_->normalize();
    state_ = syncEngine_->state();
    revision_ = syncEngine_->revision();
    const AccountDocument document(state_);
    for (auto it = uncommittedPlayMs_.begin(); it != uncommittedPlayMs_.end();) {
        it = document.isFavorite(it.key()) ? std::next(it) : uncommittedPlayMs_.erase(it);
    }
    observeFavoritePlayback(player_.state());
}

void AccountSession::publishSync() {
    if (!syncEngine_) {
        return;
    }
    adoptSync();
    hooks_.notifyChanged(false);
}

void AccountSession::publishSync(std::exception_ptr &failure) {
    try {
        publishSync();
    } catch (...) {
        // A document that cannot be repaired must not leave the busy flag set.
        if (!failure) {
            failure = std::current_exception();
        }
    }
}

// Change functions are named before they are awaited: GCC 12 destroys a lambda temporary
// inside a co_await expression twice.
QCoro::Task<> AccountSession::mutate(StateChange change) {
    if (!syncEngine_) {
        throw LoginRequiredException();
    }
    if (syncing_ || signingIn_) {
        throw busyRefusal();
    }
    const QPointer guard(this);
    syncing_ = true;
    std::exception_ptr failure;
    try {
        co_await syncEngine_->stage(std::move(change));
        if (!guard) {
            co_return;
        }
        adoptSync();
        scheduleDeferredSync();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return;
    }
    syncing_ = false;
    publishSync(failure);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> AccountSession::refreshState() {
    if (!syncEngine_) {
        throw LoginRequiredException();
    }
    if (syncing_) {
        throw StateError(QStringLiteral("正在同步，请稍候"),
                         QStringLiteral("Syncing. Please wait."));
    }
    const QPointer guard(this);
    syncing_ = true;
    hooks_.notifyChanged(false);
    std::exception_ptr failure;
    try {
        co_await syncEngine_->synchronize();
        if (!guard) {
            co_return;
        }
        offline_ = false;
        setBanner(std::nullopt);
        co_await settleSyncedDocument();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return;
    }
    if (failure) {
        offline_ = isNetworkClassFailure(failure);
    }
    // A session that was rejected meanwhile has no engine left to adopt.
    publishSync(failure);
    syncing_ = false;
    hooks_.notifyChanged(false);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> AccountSession::resolveConflict(bool keepLocal) {
    if (syncing_ || !syncEngine_) {
        co_return;
    }
    const QPointer guard(this);
    syncing_ = true;
    hooks_.notifyChanged(false);
    std::exception_ptr failure;
    try {
        co_await syncEngine_->resolve(keepLocal);
        if (!guard) {
            co_return;
        }
        co_await settleSyncedDocument();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return;
    }
    if (!failure) {
        setBanner(std::nullopt);
    }
    publishSync(failure);
    syncing_ = false;
    hooks_.notifyChanged(false);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> AccountSession::settleSyncedDocument() {
    const QPointer guard(this);
    deferredSyncTimer_.stop();
    publishSync();
    if (hooks_.hydrate) {
        co_await hooks_.hydrate();
    }
    if (guard) {
        co_await cache();
    }
}

QCoro::Task<> AccountSession::cache() {
    if (syncEngine_) {
        co_await syncEngine_->persist();
    }
}

void AccountSession::scheduleDeferredSync(bool preserveExisting) {
    if (preserveExisting && deferredSyncTimer_.isActive()) {
        return;
    }
    deferredSyncTimer_.stop();
    clock_->start(deferredSyncTimer_, kDeferredSyncDelay);
}

QCoro::Task<> AccountSession::flushDeferredState() {
    const bool initializing = hooks_.initializing && hooks_.initializing();
    if (!syncEngine_ || !account_ || !syncEngine_->pending() || syncEngine_->conflict() ||
        syncing_ || initializing || disposed_ || signingIn_) {
        co_return;
    }
    const QPointer guard(this);
    syncing_ = true;
    std::exception_ptr failure;
    try {
        co_await syncEngine_->synchronize();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return;
    }
    bool notify = true;
    if (isNetworkClassFailure(failure)) {
        offline_ = true;
        notify = false;
    } else {
        offline_ = false;
        setBanner(failure ? std::optional(errorText(failure)) : std::nullopt);
        try {
            adoptSync();
        } catch (...) {
            setBanner(errorText(std::current_exception()));
        }
    }
    syncing_ = false;
    if (notify) {
        hooks_.notifyChanged(false);
    }
}

bool AccountSession::syncDue() const {
    return syncEngine_ && syncEngine_->pending() && !syncEngine_->conflict() && !syncing_ &&
           account_ && !signingIn_ && !deferredSyncTimer_.isActive();
}

QCoro::Task<> AccountSession::recordPlay(QString stationId) {
    if (account_) {
        co_await stageRecentHistory(std::move(stationId));
    }
}

QCoro::Task<> AccountSession::stageRecentHistory(QString stationId) {
    if (!syncEngine_) {
        co_return;
    }
    if (syncing_ || signingIn_) {
        throw busyRefusal();
    }
    const QPointer guard(this);
    syncing_ = true;
    const std::int64_t playedAt = epochSeconds(now());
    try {
        StateChange change = [&stationId, playedAt](AccountState &document) {
            recordRecent(document, stationId, playedAt);
        };
        co_await syncEngine_->stage(std::move(change));
        if (!guard) {
            co_return;
        }
        adoptSync();
        scheduleDeferredSync();
    } catch (...) {
        if (guard) {
            syncing_ = false;
        }
        throw;
    }
    syncing_ = false;
}

QStringList AccountSession::referencedStationIds() const {
    return AccountDocument(state_).referencedStationIds();
}

QStringList AccountSession::recentStationIds() const {
    return AccountDocument(state_).recentStationIds();
}

bool AccountSession::favorite(const QString &stationId) const {
    return AccountDocument(state_).isFavorite(stationId);
}

QCoro::Task<> AccountSession::toggleFavorite(QString stationId) {
    const QPointer guard(this);
    accrueFavoritePlayback();
    const std::int64_t addedAt = epochSeconds(now());
    StateChange change = [&stationId, addedAt](AccountState &document) {
        if (AccountDocument(document).isFavorite(stationId)) {
            removeFavorite(document, stationId);
        } else {
            addFavorite(document, stationId, addedAt);
        }
    };
    co_await mutate(std::move(change));
    if (!guard) {
        co_return;
    }
    if (!favorite(stationId)) {
        uncommittedPlayMs_.remove(stationId);
    }
    observeFavoritePlayback(player_.state());
}

// ---- Sort, view and groups --------------------------------------------------------------------

QString AccountSession::favoriteSort() const {
    if (favoriteSortOverride_) {
        return *favoriteSortOverride_;
    }
    return favoriteorder::storedSort(state_);
}

QCoro::Task<> AccountSession::setFavoriteSort(QString sort) {
    if (!favoriteorder::isSort(sort)) {
        throw std::invalid_argument("Unsupported favorite sort");
    }
    if (sort == QLatin1String("duration")) {
        const QPointer guard(this);
        favoriteSortOverride_ = sort;
        co_await cache();
        if (guard) {
            hooks_.notifyChanged(false);
        }
        co_return;
    }
    favoriteSortOverride_.reset();
    co_await stageFavoriteDisplaySetting(QStringLiteral("favoriteSort"), std::move(sort));
}

QCoro::Task<> AccountSession::setFavoriteView(QString view) {
    if (!favoriteorder::isView(view)) {
        throw std::invalid_argument("Unsupported favorite view");
    }
    co_await stageFavoriteDisplaySetting(QStringLiteral("favoriteView"), std::move(view));
}

QCoro::Task<> AccountSession::stageFavoriteDisplaySetting(QString key, QString value) {
    StateChange change = [key = key.toStdString(),
                          value = value.toStdString()](AccountState &document) {
        Json &settings = document["settings"];
        if (!settings.is_object()) {
            settings = Json::object();
        }
        settings[key] = value;
    };
    co_await mutate(std::move(change));
}

QStringList
AccountSession::favoriteStationIds(const std::optional<QString> &groupId,
                                   const std::function<QString(const QString &)> &nameOf) const {
    // The held document is normalized on every adoption.
    return favoriteorder::sortedStationIds(state_, favoriteSort(), groupId, nameOf);
}

nlohmann::ordered_json AccountSession::favoriteGroups() const {
    return favoritegroups::groups(state_);
}

bool AccountSession::favoriteGroupExists(const QString &groupId) const {
    return favoritegroups::exists(state_, groupId);
}

QCoro::Task<QString> AccountSession::createFavoriteGroup(QString name) {
    const QString trimmed = favoritegroups::checkedName(name);
    favoritegroups::requireUniqueName(state_, trimmed);
    const QDateTime created = now();
    QString groupId;
    StateChange change = [&groupId, &trimmed, created](AccountState &document) {
        // The clock counts milliseconds: two groups of one millisecond still get two ids.
        std::int64_t micros = created.toMSecsSinceEpoch() * 1000;
        groupId = favoritegroups::newGroupId(micros);
        while (favoritegroups::exists(document, groupId)) {
            groupId = favoritegroups::newGroupId(++micros);
        }
        favoritegroups::append(document, groupId, trimmed, epochSeconds(created));
    };
    co_await mutate(std::move(change));
    co_return groupId;
}

QCoro::Task<> AccountSession::renameFavoriteGroup(QString groupId, QString name) {
    if (groupId == QLatin1String(favoritegroups::kDefaultGroupId)) {
        throw StateError(QStringLiteral("默认分组不能改名"),
                         QStringLiteral("The default group cannot be renamed"));
    }
    const QString trimmed = favoritegroups::checkedName(name);
    favoritegroups::requireUniqueName(state_, trimmed, groupId);
    StateChange change = [&groupId, &trimmed](AccountState &document) {
        favoritegroups::rename(document, groupId, trimmed);
    };
    co_await mutate(std::move(change));
}

QCoro::Task<> AccountSession::deleteFavoriteGroup(QString groupId) {
    if (groupId == QLatin1String(favoritegroups::kDefaultGroupId)) {
        throw StateError(QStringLiteral("默认分组不能删除"),
                         QStringLiteral("The default group cannot be deleted"));
    }
    StateChange change = [&groupId](AccountState &document) {
        favoritegroups::remove(document, groupId);
    };
    co_await mutate(std::move(change));
}

QCoro::Task<> AccountSession::moveFavoriteToGroup(QString stationId, QString groupId) {
    if (!favoriteGroupExists(groupId)) {
        throw StateError(QStringLiteral("分组不存在"), QStringLiteral("Group not found"));
    }
    StateChange change = [&stationId, &groupId](AccountState &document) {
        favoritegroups::moveFavorite(document, stationId, groupId);
    };
    co_await mutate(std::move(change));
}

QCoro::Task<> AccountSession::reorderFavoritesInGroup(QString groupId, qsizetype from,
                                                      qsizetype to) {
    StateChange change = [&groupId, from, to](AccountState &document) {
        favoritegroups::reorderInGroup(document, groupId, from, to);
    };
    co_await mutate(std::move(change));
}

// ---- Listening time ---------------------------------------------------------------------------

void AccountSession::playStarting() {
    accrueFavoritePlayback();
    timedFavoriteId_.reset();
    timedSince_.reset();
}

void AccountSession::observeFavoritePlayback(PlayerState state) {
    accrueFavoritePlayback();
    const std::optional<QString> current =
        hooks_.currentStationId ? hooks_.currentStationId() : std::nullopt;
    if (account_ && current && state.playing && state.processingState == ProcessingState::Ready &&
        favorite(*current)) {
        timedFavoriteId_ = current;
        timedSince_ = now();
        return;
    }
    timedFavoriteId_.reset();
    timedSince_.reset();
}

void AccountSession::accrueFavoritePlayback() {
    if (!timedFavoriteId_ || !timedSince_) {
        return;
    }
    const QDateTime current = now();
    const std::int64_t elapsed = timedSince_->msecsTo(current);
    if (elapsed > 0) {
        uncommittedPlayMs_[*timedFavoriteId_] += elapsed;
    }
    timedSince_ = current;
}

void AccountSession::queueFavoritePlaybackCheckpoint() {
    accrueFavoritePlayback();
    const QPointer guard(this);
    runDetached(this, checkpointChain_.append([guard]() -> QCoro::Task<> {
        if (!guard) {
            co_return;
        }
        try {
            co_await guard->commitFavoritePlaybackCheckpoint();
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Favorite playback checkpoint failed: ") +
                                      errorText(std::current_exception());
        }
    }));
}

QCoro::Task<> AccountSession::checkpointsIdle() {
    co_await checkpointChain_.idle();
}

QCoro::Task<> AccountSession::commitFavoritePlaybackCheckpoint() {
    const bool initializing = hooks_.initializing && hooks_.initializing();
    if (!syncEngine_ || !account_ || syncEngine_->conflict() || syncing_ || initializing ||
        disposed_ || signingIn_) {
        co_return;
    }
    const AccountDocument current(state_);
    for (auto it = uncommittedPlayMs_.begin(); it != uncommittedPlayMs_.end();) {
        it = current.isFavorite(it.key()) ? std::next(it) : uncommittedPlayMs_.erase(it);
    }
    QList<std::pair<QString, std::int64_t>> seconds;
    for (auto it = uncommittedPlayMs_.cbegin(); it != uncommittedPlayMs_.cend(); ++it) {
        if (it.value() >= 1000) {
            seconds.append({it.key(), it.value() / 1000});
        }
    }
    if (seconds.isEmpty()) {
        co_return;
    }
    const QPointer guard(this);
    syncing_ = true;
    try {
        StateChange change = [&seconds](AccountState &document) {
            for (const auto &[stationId, whole] : seconds) {
                recordFavoritePlayback(document, stationId, whole);
            }
        };
        co_await syncEngine_->stage(std::move(change));
    } catch (...) {
        if (guard) {
            syncing_ = false;
        }
        throw;
    }
    if (!guard) {
        co_return;
    }
    for (const auto &[stationId, whole] : seconds) {
        const std::int64_t left = uncommittedPlayMs_.value(stationId) - whole * 1000;
        if (left < 1) {
            uncommittedPlayMs_.remove(stationId);
        } else {
            uncommittedPlayMs_[stationId] = left;
        }
    }
    adoptSync();
    scheduleDeferredSync(true);
    hooks_.notifyChanged(false);
    syncing_ = false;
}

void AccountSession::resetFavoritePlaybackTracking() {
    timedFavoriteId_.reset();
    timedSince_.reset();
    uncommittedPlayMs_.clear();
}
