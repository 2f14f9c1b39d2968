// The account's synced document: the engine, the account cache, the edits and the sync timing.
#include "core/account/account_document_store.h"

#include "base/errors/app_errors.h"
#include "base/errors/error_text.h"
#include "base/errors/network_failure.h"
#include "base/l10n/l10n.h"
#include "core/account/account_activity.h"
#include "core/account/account_profile.h"
#include "core/account/account_session.h"
#include "core/account/favorite_groups.h"
#include "core/account/favorite_order.h"
#include "core/account/sync_engine.h"
#include "core/model/account_document.h"
#include "core/settings/preference_keys.h"
#include "platform/clock.h"
#include "platform/detached_task.h"
#include "platform/json/bounded_json.h"
#include "platform/preferences_store.h"

#include <QPointer>

#include <filesystem>
#include <stdexcept>
#include <system_error>

using namespace std::chrono_literals;

namespace {

using Json = nlohmann::ordered_json;

// The wait between an edit and the sync that sends it. stage() starts it afresh, so a burst of
// edits goes out together.
constexpr auto kDeferredSyncDelay = 600s;
// A tick does nothing unless syncDue() holds, so a change that could not be sent offline is tried
// again within about this time.
constexpr auto kSyncRetryInterval = 30s;

std::int64_t epochSeconds(const QDateTime &time) {
    return time.toSecsSinceEpoch();
}

// The account cache: the snapshot's four keys, the device-local sort, then the stations.
Json accountCacheOf(const Json &snapshot, const std::optional<QString> &sortOverride,
                    Json stations) {
    Json cache = Json::object();
    // A key missing from the snapshot is written as null, so the cache carries all four either
    // way.
    for (const char *key : {"state", "revision", "pending", "conflict"}) {
        const auto value = snapshot.find(key);
        cache[key] = value != snapshot.end() ? *value : Json();
    }
    // Left out when there is no override; load() reads a missing key as none.
    if (sortOverride) {
        cache["favoriteSortOverride"] = sortOverride->toStdString();
    }
    cache["stations"] = std::move(stations);
    return cache;
}

} // namespace

// Defined here, where sync_engine.h is included, because destroying the owned engine needs its
// complete type.
AccountDocumentStore::CachedAccount::CachedAccount() = default;
AccountDocumentStore::CachedAccount::CachedAccount(CachedAccount &&) noexcept = default;
AccountDocumentStore::CachedAccount &
AccountDocumentStore::CachedAccount::operator=(CachedAccount &&) noexcept = default;
AccountDocumentStore::CachedAccount::~CachedAccount() = default;

// Gives an empty array when there is no cache, no "stations" key or a value of another type, so
// the caller can iterate over the result without checks.
nlohmann::ordered_json AccountDocumentStore::CachedAccount::stations() const {
    if (!cache) {
        return Json::array();
    }
    const auto stations = cache->find("stations");
    return stations != cache->end() && stations->is_array() ? *stations : Json::array();
}

AccountDocumentStore::AccountDocumentStore(PreferencesStore &preferences, AccountSession &session,
                                           AccountActivity &activity, Clock &clock,
                                           AccountCatalogueRequests catalogue, QObject *parent)
    : QObject(parent), preferences_(preferences), session_(session), activity_(activity),
      clock_(clock), catalogue_(std::move(catalogue)) {
    // This timer runs only after scheduleDeferredSync(); the retry timer below runs from
    // construction until dispose().
    deferredSyncTimer_.setObjectName(QStringLiteral("deferredSyncTimer"));
    deferredSyncTimer_.setSingleShot(true);
    connect(&deferredSyncTimer_, &QTimer::timeout, this,
            [this] { runDetached(this, flushDeferredState()); });
    // Re-armed on each tick, so every wait goes through the clock.
    syncRetryTimer_.setObjectName(QStringLiteral("syncRetryTimer"));
    syncRetryTimer_.setSingleShot(true);
    connect(&syncRetryTimer_, &QTimer::timeout, this, [this] {
        // Armed before the sync begins, so a slow or failed attempt cannot break the chain of
        // ticks. A tick that falls into a running sync is turned away by syncDue().
        clock_.start(syncRetryTimer_, kSyncRetryInterval);
        runDetached(this, retryPendingSync());
    });
    clock_.start(syncRetryTimer_, kSyncRetryInterval);
}

AccountDocumentStore::~AccountDocumentStore() = default;

// Besides stopping the timers, the mark makes backgroundIdle() false, so a later flush or retry
// returns at once. A sync already under way is not cancelled.
void AccountDocumentStore::dispose() {
    disposed_ = true;
    deferredSyncTimer_.stop();
    syncRetryTimer_.stop();
}

// Without an engine a shared empty document stands in, so readers such as favorite() and
// favoriteGroups() need no check of their own. Call this again after load() or unload() instead of
// keeping the reference.
const AccountState &AccountDocumentStore::state() const {
    static const AccountState signedOut = emptyState();
    return engine_ ? engine_->state() : signedOut;
}

std::int64_t AccountDocumentStore::revision() const {
    return engine_ ? engine_->revision() : 0;
}

bool AccountDocumentStore::hasConflict() const {
    return engine_ && engine_->conflict().has_value();
}

QString AccountDocumentStore::accountCacheStorageKey(const nlohmann::ordered_json &profile) const {
    return preferencekeys::accountCache(session_.origin(), accountprofile::idText(profile));
}

// ---- Loading ----------------------------------------------------------------------------------

AccountDocumentStore::CachedAccount
AccountDocumentStore::open(const nlohmann::ordered_json &profile) const {
    // Checked first, because the storage key is derived from the profile's id. Nothing held by the
    // store changes in this method, so a throw leaves the account that is loaded now as it was.
    accountprofile::requireValid(profile);
    CachedAccount account;
    if (const auto stored = preferences_.getString(accountCacheStorageKey(profile))) {
        Json decoded = parseJson(stored->toUtf8());
        if (!decoded.is_object()) {
            throw std::invalid_argument("Invalid account cache");
        }
        account.cache = std::move(decoded);
    }
    // Both callbacks capture this store, so the engine must not outlive it. The profile is copied
    // into the second one: a snapshot is saved under the profile the engine was opened for, even
    // if another has been loaded since.
    account.engine = std::make_unique<SyncEngine>(
        account.cache,
        [this](QString method, std::optional<Json> body) {
            return session_.accountCall(std::move(method), QStringLiteral("me/state"),
                                        std::move(body));
        },
        [this, profile](Json snapshot) {
            return saveAccountSnapshot(profile, std::move(snapshot));
        });
    return account;
}

void AccountDocumentStore::load(CachedAccount account) {
    // A running wait belongs to the previous account's edits and must not start a sync for the new
    // one.
    deferredSyncTimer_.stop();
    favoriteSortOverride_.reset();
    if (account.cache) {
        const auto sort = account.cache->find("favoriteSortOverride");
        // "duration" is the one sort kept on the device. Another stored value is ignored, and the
        // sort in the document applies.
        if (sort != account.cache->end() && *sort == "duration") {
            favoriteSortOverride_ = QStringLiteral("duration");
        }
    }
    engine_ = std::move(account.engine);
    // With this list empty, adopt() emits favoritesChanged() if the new document has at least one
    // favorite.
    adoptedFavorites_.clear();
    try {
        adopt();
    } catch (...) {
        // A cached document that cannot be repaired must not show under this profile; the
        // stored text stays as it is, since nothing writes it without an engine.
        engine_.reset();
        throw;
    }
}

// Afterwards state() gives the empty document and revision() gives 0. The stored cache is not
// touched and no signal is emitted here.
void AccountDocumentStore::unload() {
    deferredSyncTimer_.stop();
    engine_.reset();
    adoptedFavorites_.clear();
    favoriteSortOverride_.reset();
}

QCoro::Task<> AccountDocumentStore::saveAccountSnapshot(nlohmann::ordered_json profile,
                                                        nlohmann::ordered_json snapshot) const {
    const auto state = snapshot.find("state");
    // Refused before the preferences are touched, so a snapshot without a document cannot replace
    // a usable cache.
    if (state == snapshot.end() || !state->is_object()) {
        throw std::invalid_argument("Invalid account snapshot");
    }
    const QStringList referenced = AccountDocument(*state).referencedStationIds();
    // Asks just for the stations the document refers to. Without the callback the cache is saved
    // with an empty list.
    Json stations = catalogue_.knownStations ? catalogue_.knownStations(referenced) : Json::array();
    const Json cache = accountCacheOf(snapshot, favoriteSortOverride_, std::move(stations));
    // setString() reports failure by its return value; it is turned into an exception so that the
    // awaiting caller learns of it.
    if (!preferences_.setString(accountCacheStorageKey(profile),
                                QString::fromStdString(cache.dump()))) {
        throw std::filesystem::filesystem_error(
            l10n::appText(QStringLiteral("配置缓存保存失败"),
                          QStringLiteral("Failed to save settings cache"))
                .toStdString(),
            std::make_error_code(std::errc::io_error));
    }
    session_.cacheProfile();
    // Nothing above awaits; this statement is what makes the function a coroutine, so that its
    // exceptions travel in the returned task.
    co_return;
}

// ---- Adoption and sync ------------------------------------------------------------------------

void AccountDocumentStore::adopt() {
    if (!engine_) {
        return;
    }
    // Repairs the document before the favorites are read from it. If this throws, the remembered
    // list stays unchanged and no signal goes out.
    engine_->normalize();
    QStringList favorites = AccountDocument(engine_->state()).favoriteStationIds();
    // The comparison takes order into account, so the same favorites in another order are
    // announced too, while an edit that leaves the list alone is not.
    if (favorites != adoptedFavorites_) {
        adoptedFavorites_ = std::move(favorites);
        emit favoritesChanged();
    }
}

void AccountDocumentStore::publish() {
    if (!engine_) {
        return;
    }
    // Comes before the signal, so listeners to changed() read a repaired document; if it throws,
    // changed() is not emitted.
    adopt();
    emit changed();
}

// Publishes after failed work as well, since the document may have changed before the failure, and
// then passes the failure on. If both the work and the publishing fail, the work's failure is the
// one reported.
QCoro::Task<> AccountDocumentStore::publishAfter(QCoro::Task<> work) {
    const QPointer guard(this);
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    // The members are gone along with the store, so nothing is published and a failure of the work
    // ends here.
    if (!guard) {
        co_return;
    }
    try {
        publish();
    } catch (...) {
        // A document that cannot be repaired is a failure too, but not the first one.
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// The steps shared by a sync and a conflict resolution once the server exchange has succeeded. A
// failed exchange throws at the first await, which leaves a running deferred wait in place.
QCoro::Task<> AccountDocumentStore::settle(QCoro::Task<> exchange) {
    const QPointer guard(this);
    co_await std::move(exchange);
    if (!guard) {
        co_return;
    }
    // The exchange has just sent what this timer was waiting to send.
    deferredSyncTimer_.stop();
    publish();
    if (catalogue_.hydrate) {
        co_await catalogue_.hydrate();
    }
    if (guard) {
        // Saved once more after hydrating, so that stations loaded by that step can get into the
        // cache.
        co_await cache();
    }
}

QCoro::Task<> AccountDocumentStore::refreshState() {
    if (!engine_) {
        throw LoginRequiredException();
    }
    // Looks at syncing alone: a running sign-in does not stop this call, unlike requireIdle().
    if (activity_.syncing()) {
        throw StateError(QStringLiteral("正在同步，请稍候"),
                         QStringLiteral("Syncing. Please wait."));
    }
    const QPointer guard(this);
    AccountActivity::Work sync = [this, guard]() -> QCoro::Task<> {
        try {
            co_await settle(synchronizeOnline());
        } catch (...) {
            // The failure sets the offline mark both ways: a network failure turns it on, and
            // another kind turns it off. The guard is needed because the store may be gone by
            // then.
            if (guard) {
                offline_ = isNetworkClassFailure(std::current_exception());
            }
            throw;
        }
    };
    // The copy of `sync` in this closure must live until the run ends, because a lambda coroutine
    // reads its captures through the closure object. exclusively() keeps the closure in its own
    // frame. Publishing happens inside the run, before the flag is cleared.
    AccountActivity::Work published = [this, sync] { return publishAfter(sync()); };
    co_await activity_.exclusively(AccountActivity::Flag::Syncing, std::move(published),
                                   AccountActivity::Announce::Loudly);
}

QCoro::Task<> AccountDocumentStore::synchronizeOnline() {
    const QPointer guard(this);
    co_await engine_->synchronize();
    if (guard) {
        // Reached only if the exchange did not throw; the empty banner then removes an earlier
        // message.
        offline_ = false;
        emit bannerChanged(std::nullopt);
    }
}

QCoro::Task<> AccountDocumentStore::resolveConflict(bool keepLocal) {
    // Returns without an error when a sync runs or no account is loaded, where refreshState()
    // would throw.
    if (activity_.syncing() || !engine_) {
        co_return;
    }
    const QPointer guard(this);
    AccountActivity::Work resolve = [this, guard, keepLocal]() -> QCoro::Task<> {
        co_await settle(engine_->resolve(keepLocal));
        if (guard) {
            emit bannerChanged(std::nullopt);
        }
    };
    AccountActivity::Work published = [this, resolve] { return publishAfter(resolve()); };
    co_await activity_.exclusively(AccountActivity::Flag::Syncing, std::move(published),
                                   AccountActivity::Announce::Loudly);
}

QCoro::Task<> AccountDocumentStore::cache() {
    if (engine_) {
        co_await engine_->persist();
    }
}

// With `preserveExisting` a running wait keeps its end. After an edit at 0 s, a call at 300 s with
// it set still leads to a sync at 600 s; without it the sync moves to 900 s.
void AccountDocumentStore::scheduleDeferredSync(bool preserveExisting) {
    if (preserveExisting && deferredSyncTimer_.isActive()) {
        return;
    }
    deferredSyncTimer_.stop();
    clock_.start(deferredSyncTimer_, kDeferredSyncDelay);
}

// A conflict blocks background syncs until resolveConflict() has settled it. A true result also
// proves that there is an engine, which callers rely on when they use engine_ right after.
bool AccountDocumentStore::backgroundIdle() const {
    return engine_ && session_.account() && !engine_->conflict() && !activity_.busy() &&
           !activity_.starting() && !disposed_;
}

QCoro::Task<> AccountDocumentStore::flushDeferredState() {
    if (!backgroundIdle() || !engine_->pending()) {
        co_return;
    }
    const QPointer guard(this);
    // Captured by reference below. The reference stays valid because this coroutine is suspended,
    // with its frame alive, until the run has ended.
    bool notify = true;
    AccountActivity::Work sync = [this, guard, &notify]() -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await engine_->synchronize();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard) {
            co_return;
        }
        // Offline, the change stays pending for the retries, without a word.
        if (isNetworkClassFailure(failure)) {
            offline_ = true;
            notify = false;
            co_return;
        }
        // Reaching this point means the exchange succeeded or failed for a reason other than the
        // network, so the offline mark goes. No failure clears the banner; otherwise its text is
        // shown.
        offline_ = false;
        emit bannerChanged(failure ? std::optional(errorText(failure)) : std::nullopt);
        try {
            // adopt() and not publish(): changed() is held back until the flag is cleared, so its
            // listeners find syncing() false.
            adopt();
        } catch (...) {
            emit bannerChanged(errorText(std::current_exception()));
        }
    };
    co_await activity_.exclusively(AccountActivity::Flag::Syncing, std::move(sync));
    if (guard && notify) {
        emit changed();
    }
}

bool AccountDocumentStore::syncDue() const {
    // An active deferred timer means the change is still waiting for its own time. Retries pick up
    // changes without such a wait, for instance one loaded as pending from the cache or one whose
    // flush failed offline.
    return backgroundIdle() && engine_->pending() && !deferredSyncTimer_.isActive();
}

QCoro::Task<> AccountDocumentStore::retryPendingSync() {
    if (!syncDue()) {
        co_return;
    }
    const QPointer guard(this);
    std::exception_ptr failure;
    try {
        // Goes through refreshState(), so unlike the deferred flush a retry announces its start
        // and end.
        co_await refreshState();
    } catch (...) {
        failure = std::current_exception();
    }
    // Network failures stay silent, as a later tick tries again; others are reported through
    // failed().
    if (!failure || !guard || isNetworkClassFailure(failure)) {
        co_return;
    }
    emit failed(errorText(failure));
}

// ---- Edits ------------------------------------------------------------------------------------

QCoro::Task<> AccountDocumentStore::stage(StateChange change) {
    const QPointer guard(this);
    // If the engine rejects the change, the throw skips both steps below and no sync is scheduled
    // for it.
    co_await engine_->stage(std::move(change));
    if (guard) {
        adopt();
        scheduleDeferredSync();
    }
}

// Change functions are named before they are awaited: GCC 12 destroys a lambda temporary
// inside a co_await expression twice.
QCoro::Task<> AccountDocumentStore::mutate(StateChange change) {
    if (!engine_) {
        throw LoginRequiredException();
    }
    // An edit during a sync or sign-in is refused with an error, not queued.
    activity_.requireIdle();
    AccountActivity::Work staging = [this, change = std::move(change)] { return stage(change); };
    // Here publishing wraps the exclusive run, the reverse of refreshState(), so changed() goes
    // out after the flag has been cleared and its listeners find the account idle.
    co_await publishAfter(
        activity_.exclusively(AccountActivity::Flag::Syncing, std::move(staging)));
}

QCoro::Task<> AccountDocumentStore::recordPlay(QString stationId) {
    // Playing while signed out is normal, so this returns quietly where mutate() would throw.
    if (!engine_) {
        co_return;
    }
    activity_.requireIdle();
    // Taken now, so the entry carries the time of the call and not the time at which the engine
    // applies the change.
    const std::int64_t playedAt = epochSeconds(clock_.now());
    StateChange change = [stationId, playedAt](AccountState &document) {
        recordRecent(document, stationId, playedAt);
    };
    AccountActivity::Work staging = [this, change = std::move(change)] { return stage(change); };
    // Without publishAfter() a recorded play does not emit changed(), though adopt() inside
    // stage() may still emit favoritesChanged().
    co_await activity_.exclusively(AccountActivity::Flag::Syncing, std::move(staging));
}

// Checks neither for an engine nor for a running operation. The caller must make sure that an
// account is loaded and idle.
QCoro::Task<> AccountDocumentStore::recordListening(ListeningSeconds seconds,
                                                    std::function<void()> staged) {
    const QPointer guard(this);
    AccountActivity::Work staging = [this, guard, seconds = std::move(seconds),
                                     staged = std::move(staged)]() -> QCoro::Task<> {
        StateChange change = [&seconds](AccountState &document) {
            for (const auto &[stationId, whole] : seconds) {
                recordFavoritePlayback(document, stationId, whole);
            }
        };
        co_await engine_->stage(std::move(change));
        if (!guard) {
            co_return;
        }
        // Called once the engine has taken the seconds and ahead of adopt(), which may throw, so
        // the caller learns that they are staged even then.
        staged();
        adopt();
        // Keeps a running wait. Commits that come more often than the delay would otherwise push
        // the sync back again and again.
        scheduleDeferredSync(true);
        emit changed();
    };
    co_await activity_.exclusively(AccountActivity::Flag::Syncing, std::move(staging));
}

QStringList AccountDocumentStore::referencedStationIds() const {
    return AccountDocument(state()).referencedStationIds();
}

QStringList AccountDocumentStore::recentStationIds() const {
    return AccountDocument(state()).recentStationIds();
}

bool AccountDocumentStore::favorite(const QString &stationId) const {
    return AccountDocument(state()).isFavorite(stationId);
}

QCoro::Task<> AccountDocumentStore::toggleFavorite(QString stationId) {
    const std::int64_t addedAt = epochSeconds(clock_.now());
    StateChange change = [stationId, addedAt](AccountState &document) {
        // Decided inside the change, on the document being edited, so the toggle follows that
        // document and not an earlier reading.
        if (AccountDocument(document).isFavorite(stationId)) {
            removeFavorite(document, stationId);
        } else {
            addFavorite(document, stationId, addedAt);
        }
    };
    co_await mutate(std::move(change));
}

// ---- Sort, view and groups --------------------------------------------------------------------

QString AccountDocumentStore::favoriteSort() const {
    // The device's own override wins over the synced sort, which stays unchanged in the document.
    if (favoriteSortOverride_) {
        return *favoriteSortOverride_;
    }
    return favoriteorder::storedSort(state());
}

QCoro::Task<> AccountDocumentStore::setFavoriteSort(QString sort) {
    if (!favoriteorder::isSort(sort)) {
        throw std::invalid_argument("Unsupported favorite sort");
    }
    // Kept on this device: the override is saved with the account cache and never staged, so no
    // change becomes pending for the server.
    if (sort == QLatin1String("duration")) {
        const QPointer guard(this);
        favoriteSortOverride_ = sort;
        co_await cache();
        if (guard) {
            emit changed();
        }
        co_return;
    }
    // Other sorts are synced through the document. An override left in place would hide the new
    // value in favoriteSort().
    favoriteSortOverride_.reset();
    co_await stageFavoriteDisplaySetting(QStringLiteral("favoriteSort"), std::move(sort));
}

QCoro::Task<> AccountDocumentStore::setFavoriteView(QString view) {
    if (!favoriteorder::isView(view)) {
        throw std::invalid_argument("Unsupported favorite view");
    }
    co_await stageFavoriteDisplaySetting(QStringLiteral("favoriteView"), std::move(view));
}

QCoro::Task<> AccountDocumentStore::stageFavoriteDisplaySetting(QString key, QString value) {
    StateChange change = [key = key.toStdString(),
                          value = value.toStdString()](AccountState &document) {
        // Indexing creates a missing member as null. Null and other values that are not objects
        // are replaced, since assigning by key into, say, an array would throw.
        Json &settings = document["settings"];
        if (!settings.is_object()) {
            settings = Json::object();
        }
        settings[key] = value;
    };
    co_await mutate(std::move(change));
}

// Uses favoriteSort() and not the stored sort, so the device's override takes effect here.
QStringList AccountDocumentStore::favoriteStationIds(
    const std::optional<QString> &groupId,
    const std::function<QString(const QString &)> &nameOf) const {
    // The held document is normalized on every adoption.
    return favoriteorder::sortedStationIds(state(), favoriteSort(), groupId, nameOf);
}

nlohmann::ordered_json AccountDocumentStore::favoriteGroups() const {
    return favoritegroups::groups(state());
}

bool AccountDocumentStore::favoriteGroupExists(const QString &groupId) const {
    return favoritegroups::exists(state(), groupId);
}

QCoro::Task<QString> AccountDocumentStore::createFavoriteGroup(QString name) {
    const QString trimmed = favoritegroups::checkedName(name);
    // Both name checks run before mutate(), so a bad name is reported without staging anything.
    favoritegroups::requireUniqueName(state(), trimmed);
    const QDateTime created = clock_.now();
    // Filled in by the change below and returned after the await, so it must stay in this frame.
    QString groupId;
    StateChange change = [&groupId, &trimmed, created](AccountState &document) {
        // The clock counts milliseconds: two groups of one millisecond still get two ids.
        std::int64_t micros = created.toMSecsSinceEpoch() * 1000;
        // At 1234 ms the first id comes from 1234000; if a group already has it, 1234001 is tried,
        // and so on until one is free.
        groupId = favoritegroups::newGroupId(micros);
        while (favoritegroups::exists(document, groupId)) {
            groupId = favoritegroups::newGroupId(++micros);
        }
        favoritegroups::append(document, groupId, trimmed, epochSeconds(created));
    };
    co_await mutate(std::move(change));
    co_return groupId;
}

QCoro::Task<> AccountDocumentStore::renameFavoriteGroup(QString groupId, QString name) {
    if (groupId == QLatin1String(favoritegroups::kDefaultGroupId)) {
        throw StateError(QStringLiteral("默认分组不能改名"),
                         QStringLiteral("The default group cannot be renamed"));
    }
    const QString trimmed = favoritegroups::checkedName(name);
    favoritegroups::requireUniqueName(state(), trimmed, groupId);
    // Capturing by reference works because this frame stays alive until mutate() has finished.
    StateChange change = [&groupId, &trimmed](AccountState &document) {
        favoritegroups::rename(document, groupId, trimmed);
    };
    co_await mutate(std::move(change));
}

QCoro::Task<> AccountDocumentStore::deleteFavoriteGroup(QString groupId) {
    // Refused before an engine is looked for, so this message also comes when signed out.
    if (groupId == QLatin1String(favoritegroups::kDefaultGroupId)) {
        throw StateError(QStringLiteral("默认分组不能删除"),
                         QStringLiteral("The default group cannot be deleted"));
    }
    StateChange change = [&groupId](AccountState &document) {
        favoritegroups::remove(document, groupId);
    };
    co_await mutate(std::move(change));
}

QCoro::Task<> AccountDocumentStore::moveFavoriteToGroup(QString stationId, QString groupId) {
    // Checked on the held document first, so an unknown group ends here and no change is staged.
    if (!favoriteGroupExists(groupId)) {
        throw StateError(QStringLiteral("分组不存在"), QStringLiteral("Group not found"));
    }
    StateChange change = [&stationId, &groupId](AccountState &document) {
        favoritegroups::moveFavorite(document, stationId, groupId);
    };
    co_await mutate(std::move(change));
}

QCoro::Task<> AccountDocumentStore::reorderFavoritesInGroup(QString groupId, qsizetype from,
                                                            qsizetype to) {
    StateChange change = [&groupId, from, to](AccountState &document) {
        // The positions are handed on as given; this method does not check their range.
        favoritegroups::reorderInGroup(document, groupId, from, to);
    };
    co_await mutate(std::move(change));
}
