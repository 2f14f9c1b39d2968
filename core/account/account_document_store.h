#pragma once

#include "core/model/account_state.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AccountActivity;
class AccountSession;
class Clock;
class PreferencesStore;
class SyncEngine;

/// What the document store asks of the station catalogue.
struct AccountCatalogueRequests {
    /// The stored forms of the stations among `stationIds` that the app knows, in that order.
    /// For the account cache, which keeps the stations the document refers to.
    std::function<nlohmann::ordered_json(const QStringList &stationIds)> knownStations;
    /// Loads the stations the document refers to that are missing or have no logo; awaited
    /// after every exchange with the cloud.
    std::function<QCoro::Task<>()> hydrate;
};

/// The signed-in account's synced document: its SyncEngine, which holds the document, the
/// account cache the engine stores its snapshots in, the edits of the document (favorites,
/// groups, sort, view, recent plays, listening time) and all sync timing: the background sync
/// ten minutes after the last change and the 30-second retry of a pending one. Owned by the
/// controller; everything it is given outlives it.
class AccountDocumentStore : public QObject {
    Q_OBJECT

public:
    using Json = nlohmann::ordered_json;
    using StateChange = std::function<void(AccountState &document)>;
    /// Listening seconds to add, by station id.
    using ListeningSeconds = QList<std::pair<QString, std::int64_t>>;

    /// What load() adopts, read before anything changes: the account's cache and an engine on
    /// its snapshot.
    struct CachedAccount {
        std::optional<Json> cache;
        std::unique_ptr<SyncEngine> engine;

        CachedAccount();
        CachedAccount(CachedAccount &&) noexcept;
        CachedAccount &operator=(CachedAccount &&) noexcept;
        ~CachedAccount();
        /// The cache's "stations", for the catalogue; an empty list without them.
        [[nodiscard]] Json stations() const;
    };

    AccountDocumentStore(PreferencesStore &preferences, AccountSession &session,
                         AccountActivity &activity, Clock &clock,
                         AccountCatalogueRequests catalogue, QObject *parent = nullptr);
    ~AccountDocumentStore() override;

    /// The document: the engine's own, or a fresh empty one while no account is loaded.
    [[nodiscard]] const AccountState &state() const;
    /// The engine's revision; 0 while no account is loaded.
    [[nodiscard]] std::int64_t revision() const;
    [[nodiscard]] const SyncEngine *syncEngine() const { return engine_.get(); }
    [[nodiscard]] bool loaded() const { return engine_ != nullptr; }
    /// The last sync failed for a network-class reason.
    [[nodiscard]] bool offline() const { return offline_; }
    void setOffline(bool offline) { offline_ = offline; }
    [[nodiscard]] bool hasConflict() const;
    /// The device-local favorite sort ("duration"); kept in the account cache.
    [[nodiscard]] const std::optional<QString> &favoriteSortOverride() const {
        return favoriteSortOverride_;
    }
    /// The preference key of the account cache of `profile`'s "id".
    [[nodiscard]] QString accountCacheStorageKey(const Json &profile) const;

    /// Reads `profile`'s account cache and builds its engine; changes nothing. Throws for a
    /// cache that is not a JSON object or whose snapshot has the wrong shape.
    [[nodiscard]] CachedAccount open(const Json &profile) const;
    /// Makes `account` the loaded one, replacing the engine. A document that cannot be repaired
    /// leaves no account loaded and throws.
    void load(CachedAccount account);
    /// No account: no engine, no background sync, no device-local sort.
    void unload();

    /// Edits the document; refused while signed out, while a sync or sign-in runs, or while a
    /// conflict waits. Restarts the background sync.
    QCoro::Task<> mutate(StateChange change);
    /// Syncs the document with the cloud, then loads its stations and stores the snapshot.
    QCoro::Task<> refreshState();
    /// Ends a conflict with this device's document, then pushes it, or with the cloud's.
    /// Does nothing while a sync runs or signed out.
    QCoro::Task<> resolveConflict(bool keepLocal);
    /// Stores the engine's snapshot in the account cache; nothing while signed out.
    QCoro::Task<> cache();
    /// Stages a play that started in "recent"; nothing while no account is loaded.
    QCoro::Task<> recordPlay(QString stationId);
    /// Whether the app's own background work may change the document now: an account is
    /// loaded, no conflict waits, nothing runs and the app is not starting.
    [[nodiscard]] bool backgroundIdle() const;
    /// Adds listening time as the app's own background change (the caller checked
    /// backgroundIdle()); `staged` runs once the engine holds it. Keeps a running background
    /// sync.
    QCoro::Task<> recordListening(ListeningSeconds seconds, std::function<void()> staged);

    /// The station ids that favorites, recent plays and alarms refer to, each once, in that
    /// order.
    [[nodiscard]] QStringList referencedStationIds() const;
    /// The ids of the recent plays, newest first.
    [[nodiscard]] QStringList recentStationIds() const;
    [[nodiscard]] bool favorite(const QString &stationId) const;
    /// Adds the station to the favorites, or removes it.
    QCoro::Task<> toggleFavorite(QString stationId);
    /// The sort in force: the device-local one, else the document's, else "manual".
    [[nodiscard]] QString favoriteSort() const;
    /// "duration" stays on this device (signed out too); the others are staged.
    QCoro::Task<> setFavoriteSort(QString sort);
    QCoro::Task<> setFavoriteView(QString view);
    /// The favorites' station ids of `groupId` (all groups when none) in the sort in force;
    /// `nameOf` gives a station's name for the "name" sort.
    [[nodiscard]] QStringList
    favoriteStationIds(const std::optional<QString> &groupId,
                       const std::function<QString(const QString &)> &nameOf) const;
    /// Copies of the stored groups.
    [[nodiscard]] Json favoriteGroups() const;
    [[nodiscard]] bool favoriteGroupExists(const QString &groupId) const;
    /// Creates a group; the result is its id.
    QCoro::Task<QString> createFavoriteGroup(QString name);
    QCoro::Task<> renameFavoriteGroup(QString groupId, QString name);
    /// Deletes a group; its favorites go to "default".
    QCoro::Task<> deleteFavoriteGroup(QString groupId);
    QCoro::Task<> moveFavoriteToGroup(QString stationId, QString groupId);
    /// Moves a favorite within its group; indexes count every favorite of the group.
    QCoro::Task<> reorderFavoritesInGroup(QString groupId, qsizetype from, qsizetype to);

    /// Stops the timers for good.
    void dispose();

signals:
    /// The document or the sync state changed.
    void changed();
    /// The banner shows `message`; none clears it. Listeners hear of it with the next changed().
    void bannerChanged(const std::optional<QString> &message);
    /// A background sync failed with `message` for the banner.
    void failed(const QString &message);
    /// The favorites of the document taken from the engine differ from those taken before.
    void favoritesChanged();

private:
    /// Repairs the engine's document and announces changed favorites; throws for a document
    /// that cannot be repaired.
    void adopt();
    /// adopt() and changed(), when an account is loaded.
    void publish();
    /// Runs `work`, then publish(), also when `work` failed; the first failure passes on.
    QCoro::Task<> publishAfter(QCoro::Task<> work);
    /// `exchange` with the cloud, then no background sync, the document adopted and announced,
    /// its stations loaded and the snapshot stored.
    QCoro::Task<> settle(QCoro::Task<> exchange);
    /// The engine's exchange with the cloud; once it has answered, online and no banner.
    QCoro::Task<> synchronizeOnline();
    /// Stages `change` in the engine, adopts it and restarts the background sync.
    QCoro::Task<> stage(StateChange change);
    /// (Re)starts the background sync; `preserveExisting` leaves a running one alone.
    void scheduleDeferredSync(bool preserveExisting = false);
    QCoro::Task<> flushDeferredState();
    /// Whether the 30-second tick has a pending change to push that nothing else is pushing.
    [[nodiscard]] bool syncDue() const;
    QCoro::Task<> retryPendingSync();
    /// The account-cache writer of the engine made for `profile`.
    QCoro::Task<> saveAccountSnapshot(Json profile, Json snapshot) const;
    QCoro::Task<> stageFavoriteDisplaySetting(QString key, QString value);

    PreferencesStore &preferences_;
    AccountSession &session_;
    AccountActivity &activity_;
    Clock &clock_;
    AccountCatalogueRequests catalogue_;
    std::unique_ptr<SyncEngine> engine_;
    bool offline_ = false;
    std::optional<QString> favoriteSortOverride_;
    /// The favorites' station ids at the last adoption.
    QStringList adoptedFavorites_;
    QTimer deferredSyncTimer_;
    QTimer syncRetryTimer_;
    bool disposed_ = false;
};
