#pragma once

#include "core/model/account_state.h"
#include "platform/audio_player.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class BinaryMessenger;
class Clock;
class PreferencesStore;
class RadioApi;
class SyncEngine;

/// What an AccountSession asks of its owner.
struct AccountSessionHooks {
    /// The cached account's "stations" list, for the catalogue to adopt before the document.
    std::function<void(const nlohmann::ordered_json &stations)> adoptCachedStations;
    /// This device was signed out: show `banner`, and the app is ready.
    std::function<void(const QString &banner)> signedOut;
    /// The account changed; `stationsAdopted` when the catalogue may have changed with it.
    std::function<void(bool stationsAdopted)> notifyChanged;
};

/// The signed-in account on this device: its session token, profile and synced document with
/// their caches, the account call that signs out on a rejected session, and the listening time
/// of favorites. The sync engine joins it later. Owned by the controller; `api`, `preferences`,
/// `messenger` and `player` outlive it.
class AccountSession : public QObject {
    Q_OBJECT

public:
    AccountSession(RadioApi &api, PreferencesStore &preferences, BinaryMessenger *messenger,
                   const AudioPlayer &player, Clock &clock, AccountSessionHooks hooks,
                   QObject *parent = nullptr);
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
    Clock &clock_;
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
};
