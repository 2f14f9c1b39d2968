#pragma once

#include "core/model/account_state.h"
#include "platform/audio_player.h"
#include "platform/clock.h"
#include "platform/completion_chain.h"
#include "platform/secure_storage.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class BinaryMessenger;
class PreferencesStore;
class RadioApi;
class SecureStorage;
class SyncEngine;

/// What an AccountSession asks of its owner.
struct AccountSessionHooks {
    /// The cached account's "stations" list, for the catalogue to adopt before the document.
    std::function<void(const nlohmann::ordered_json &stations)> adoptCachedStations;
    /// This device was signed out: show `banner`, and the app is ready.
    std::function<void(const QString &banner)> signedOut;
    /// The account changed; `stationsAdopted` when the catalogue may have changed with it.
    std::function<void(bool stationsAdopted)> notifyChanged;
    /// Sets the banner (none clears it) without notifying.
    std::function<void(std::optional<QString> banner)> setBanner;
    /// Marks the controller ready without notifying.
    std::function<void()> markReady;
    /// Fetches the stations the service has disabled and removes them everywhere.
    std::function<QCoro::Task<>()> refreshStationVisibility;
    /// The stored form of a station the controller knows; none for an unknown id.
    std::function<std::optional<nlohmann::ordered_json>(const QString &stationId)> knownStation;
    /// Loads the stations the document refers to that are missing or have no logo.
    std::function<QCoro::Task<>()> hydrate;
    /// The current station's id, playing or not.
    std::function<std::optional<QString>()> currentStationId;
    /// Whether the controller is still starting.
    std::function<bool()> initializing;
};

/// The signed-in account on this device: its session token, profile and synced document with
/// their caches, the account call that signs out on a rejected session, and the listening time
/// of favorites, the sync engine and the edits through it. Owned by the controller; `api`,
/// `preferences`, `messenger` and `player` outlive it.
class AccountSession : public QObject {
    Q_OBJECT

public:
    AccountSession(RadioApi &api, PreferencesStore &preferences, BinaryMessenger *messenger,
                   const AudioPlayer &player, AccountSessionHooks hooks, QObject *parent = nullptr);
    ~AccountSession() override;

    /// The synced account document.
    [[nodiscard]] const AccountState &state() const { return state_; }
    /// The signed-in profile; none when signed out.
    [[nodiscard]] const std::optional<nlohmann::ordered_json> &account() const { return account_; }
    [[nodiscard]] std::int64_t revision() const { return revision_; }
    [[nodiscard]] const SyncEngine *syncEngine() const { return syncEngine_.get(); }
    [[nodiscard]] bool offline() const { return offline_; }
    [[nodiscard]] bool signingIn() const { return signingIn_; }
    [[nodiscard]] bool syncing() const { return syncing_; }
    [[nodiscard]] const std::optional<QString> &credentialError() const { return credentialError_; }
    /// The preference key of the cached profile.
    [[nodiscard]] QString profileCacheStorageKey() const;

    /// Reads the saved token and restores its session: the cached account first, then the
    /// profile check and the first sync. A rejected session ends signed out, not thrown.
    QCoro::Task<> restoreSession();
    /// The keychain could not be read: signed out, with `message` for the user.
    void credentialsUnreadable(const QString &message);
    void setOffline(bool offline) { offline_ = offline; }

    /// RadioApi::call that signs out on this device when the service rejects the session or
    /// demands a newer client.
    QCoro::Task<nlohmann::ordered_json>
    accountCall(QString method, QString path, std::optional<nlohmann::ordered_json> body = {});

    /// Syncs the document with the cloud.
    QCoro::Task<> refreshState();
    /// Whether a pending change waits for a retry that nothing else is doing.
    [[nodiscard]] bool syncDue() const;
    using StateChange = std::function<void(AccountState &document)>;
    /// Edits the document; refused while signed out or while a sync or sign-in runs.
    QCoro::Task<> mutate(StateChange change);
    /// The station ids that favorites, recent plays and alarms refer to, each once, in that
    /// order.
    [[nodiscard]] QStringList referencedStationIds() const;
    /// The ids of the recent plays, newest first.
    [[nodiscard]] QStringList recentStationIds() const;
    [[nodiscard]] bool favorite(const QString &stationId) const;
    /// Adds the station to the favorites, or removes it; refused while signed out.
    QCoro::Task<> toggleFavorite(QString stationId);
    /// Stages a play that started; nothing while signed out.
    QCoro::Task<> recordPlay(QString stationId);

    /// Closes the listening time of the favorite that played before another play.
    void playStarting();
    void observeFavoritePlayback(PlayerState state);
    /// Stops the timers for good.
    void dispose();

    // ---- Sign-in and account management --------------------------------------------------

    /// Where the session token is written and deleted; without one, saving it fails.
    void useSecureStorage(SecureStorage *storage) { secureStorage_ = storage; }
    /// The keychain item's options: the service host name of the build, not synchronized, in
    /// the file-based keychain, readable while unlocked.
    [[nodiscard]] static SecureStorageOptions sessionTokenStorageOptions();
    /// The preference key of the account cache of `profile`'s "id".
    [[nodiscard]] QString accountCacheStorageKey(const nlohmann::ordered_json &profile) const;
    /// The device-local favorite sort ("duration"); kept in the account cache.
    [[nodiscard]] const std::optional<QString> &favoriteSortOverride() const {
        return favoriteSortOverride_;
    }

    /// Signs in, or with `registering` creates the account (with `nickname`) and signs in.
    QCoro::Task<> login(QString account, QString password, QString nickname, bool registering);
    /// Revokes the session on the service and signs out on this device, also when offline.
    QCoro::Task<> logout();
    /// Changes e-mail, nickname and, with both passwords, the password.
    QCoro::Task<> updateProfile(QString account, std::optional<QString> currentPassword,
                                std::optional<QString> newPassword, QString nickname);
    /// Deletes the account after checking `currentPassword`, then signs out on this device.
    QCoro::Task<> deleteAccount(QString currentPassword);
    /// Deleting an account that signs in with Apple; this system has no Apple credential.
    QCoro::Task<> deleteAppleAccount();
    /// Times the session's steps with `clock` from now on; it must outlive the session.
    void setClock(Clock &clock);
    /// Whether a conflict with the cloud waits for resolveConflict().
    [[nodiscard]] bool hasConflict() const;
    /// Ends a conflict with this device's document, then pushes it, or with the cloud's.
    /// Does nothing while a sync runs or signed out.
    QCoro::Task<> resolveConflict(bool keepLocal);
    /// Stores the sync engine's snapshot in the account cache; nothing while signed out.
    QCoro::Task<> cache();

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
    [[nodiscard]] nlohmann::ordered_json favoriteGroups() const;
    [[nodiscard]] bool favoriteGroupExists(const QString &groupId) const;
    /// Creates a group; the result is its id.
    QCoro::Task<QString> createFavoriteGroup(QString name);
    QCoro::Task<> renameFavoriteGroup(QString groupId, QString name);
    /// Deletes a group; its favorites go to "default".
    QCoro::Task<> deleteFavoriteGroup(QString groupId);
    QCoro::Task<> moveFavoriteToGroup(QString stationId, QString groupId);
    /// Moves a favorite within its group; indexes count every favorite of the group.
    QCoro::Task<> reorderFavoritesInGroup(QString groupId, qsizetype from, qsizetype to);

    /// The favorite being timed.
    [[nodiscard]] const std::optional<QString> &timedFavoriteId() const { return timedFavoriteId_; }
    /// Listening milliseconds not yet written into the document, by station id.
    [[nodiscard]] const QHash<QString, std::int64_t> &uncommittedPlayMs() const {
        return uncommittedPlayMs_;
    }
    /// Completes once every listening-time commit queued so far has finished.
    QCoro::Task<> checkpointsIdle();

private:
    QCoro::Task<std::optional<QString>> readSavedSessionToken();
    void loadAccount(nlohmann::ordered_json profile);
    void expireAccountSession();
    void requireClientUpgrade();
    /// Signs out on this device only, with `banner`; a storage failure is only logged, after
    /// `logPrefix`.
    void signOutLocally(const QString &banner, const QString &logPrefix);
    void accrueFavoritePlayback();
    void queueFavoritePlaybackCheckpoint();
    void resetFavoritePlaybackTracking();
    QCoro::Task<> stageRecentHistory(QString stationId);

    RadioApi &api_;
    PreferencesStore &preferences_;
    BinaryMessenger *messenger_ = nullptr;
    const AudioPlayer &player_;
    AccountSessionHooks hooks_;

    AccountState state_;
    std::optional<nlohmann::ordered_json> account_;
    std::int64_t revision_ = 0;
    std::unique_ptr<SyncEngine> syncEngine_;
    bool offline_ = false;
    bool signingIn_ = false;
    bool syncing_ = false;
    std::optional<QString> credentialError_;

    QTimer deferredSyncTimer_;
    QTimer listeningCheckpointTimer_;
    std::optional<QString> timedFavoriteId_;
    std::optional<QDateTime> timedSince_;

    // ---- Sign-in and account management --------------------------------------------------

    QCoro::Task<> finishAccountSignIn(nlohmann::ordered_json response);
    /// Deletes the saved token, then the profile cache; a failure is only logged after
    /// `logPrefix`.
    QCoro::Task<> forgetSavedLogin(QString logPrefix);
    /// Deletes the saved token and the profile cache, then signs out in memory without a
    /// banner; a storage failure propagates before anything in memory has changed.
    QCoro::Task<> clearAccountOnDevice();
    /// Signs out in memory: no token, account, engine or document; ready.
    void dropLoadedAccount();
    void cacheProfile(const nlohmann::ordered_json &profile);
    /// The account-cache writer of the engine made for `profile`.
    QCoro::Task<> saveAccountSnapshot(nlohmann::ordered_json profile,
                                      nlohmann::ordered_json snapshot);
    QCoro::Task<nlohmann::ordered_json> appleCredential();
    /// Refuses an account change while signed out, syncing or signing in.
    void requireIdleAccount() const;
    /// Sets or clears the syncing flag and notifies.
    void setSyncing(bool syncing);
    /// The owner's banner and ready flag, through the hooks when given.
    void setBanner(std::optional<QString> banner) const;
    void markReady() const;

    SecureStorage *secureStorage_ = nullptr;
    std::optional<QString> favoriteSortOverride_;
    /// Takes state and revision from the engine, then times the playing favorite again.
    void adoptSync();
    /// adoptSync() and a notification, when an engine exists.
    void publishSync();
    /// publishSync(); its failure becomes `failure` unless that already holds one.
    void publishSync(std::exception_ptr &failure);
    /// (Re)starts the background sync; `preserveExisting` leaves a running one alone.
    void scheduleDeferredSync(bool preserveExisting = false);
    QCoro::Task<> flushDeferredState();
    /// After the engine took the cloud's answer: no deferred sync, the document adopted and
    /// announced, its stations loaded and the snapshot stored.
    QCoro::Task<> settleSyncedDocument();
    QCoro::Task<> commitFavoritePlaybackCheckpoint();
    QCoro::Task<> stageFavoriteDisplaySetting(QString key, QString value);
    void startListeningCheckpointTimer();
    [[nodiscard]] QDateTime now() const;

    Clock systemClock_;
    Clock *clock_ = &systemClock_;
    QHash<QString, std::int64_t> uncommittedPlayMs_;
    CompletionChain checkpointChain_;
    bool disposed_ = false;
};
