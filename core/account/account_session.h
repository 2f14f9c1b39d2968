#pragma once

#include "platform/secure_storage.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

class AccountActivity;
class BinaryMessenger;
class Clock;
class PreferencesStore;
class RadioApi;

/// The session on this device: the token in the keychain and on the API client, the signed-in
/// profile and its cache, and the account call that signs this device out when the service
/// rejects the session or demands a newer client. Signs in, registers, signs out, changes the
/// profile and deletes the account. The account's document and listening time are other parts':
/// signedOut() tells the owner to drop them. Owned by the controller; everything it is given
/// outlives it, `secureStorage` may be none (saving a token then fails).
class AccountSession : public QObject {
    Q_OBJECT

public:
    using Json = nlohmann::ordered_json;

    AccountSession(RadioApi &api, PreferencesStore &preferences, BinaryMessenger *messenger,
                   SecureStorage *secureStorage, AccountActivity &activity, Clock &clock,
                   QObject *parent = nullptr);
    ~AccountSession() override;

    /// The signed-in profile ("id", "account", "nickname", "hasPassword"); none when signed out.
    [[nodiscard]] const std::optional<Json> &account() const { return account_; }
    /// The last failure to read the saved login, for the Me tab.
    [[nodiscard]] const std::optional<QString> &credentialError() const { return credentialError_; }
    /// The API origin the stored items of the account carry in their keys.
    [[nodiscard]] QString origin() const;
    /// The preference key of the cached profile.
    [[nodiscard]] QString profileCacheStorageKey() const;
    /// The keychain item's options: the service host name of the build, not synchronized, in
    /// the file-based keychain, readable while unlocked.
    [[nodiscard]] static SecureStorageOptions sessionTokenStorageOptions();

    /// Asks the host for the saved token (at most 3 seconds) and gives it to the API client;
    /// true when there is one. Throws CredentialStorageException when the host cannot read it.
    QCoro::Task<bool> restoreToken();
    /// The cached profile; none when there is none. Throws for a cache that is not a JSON object.
    [[nodiscard]] std::optional<Json> cachedProfile() const;
    /// The keychain could not be read: no token, and `message` for the user.
    void credentialsUnreadable(const QString &message);

    /// Whether `profile` is the loaded account's (same "id").
    [[nodiscard]] bool holds(const Json &profile) const;
    /// Makes `profile` the signed-in profile; loading its document is the owner's.
    void setProfile(Json profile);
    /// Stores the signed-in profile in the profile cache; nothing while signed out. Throws
    /// std::filesystem::filesystem_error when the store refuses.
    void cacheProfile() const;

    /// RadioApi::call that signs out on this device when the service rejects the session or
    /// demands a newer client (SessionExpiredException, UpgradeRequiredException).
    QCoro::Task<Json> accountCall(QString method, QString path, std::optional<Json> body = {});

    /// Signs in, or with `registering` creates the account (with `nickname`) first: saves the
    /// token in the keychain, hands it to the API client and answers the account's profile,
    /// which the owner then loads. Holds no busy flag itself.
    QCoro::Task<Json> signIn(QString account, QString password, QString nickname, bool registering);
    /// Revokes the session on the service and signs out on this device, also when offline.
    QCoro::Task<> logout();
    /// Changes e-mail, nickname and, with both passwords, the password.
    QCoro::Task<> updateProfile(QString account, std::optional<QString> currentPassword,
                                std::optional<QString> newPassword, QString nickname);
    /// Deletes the account after checking `currentPassword`, then signs out on this device.
    QCoro::Task<> deleteAccount(QString currentPassword);
    /// Deleting an account that signs in with Apple; this system has no Apple credential.
    QCoro::Task<> deleteAppleAccount();

signals:
    /// The profile or a busy flag changed.
    void changed();
    /// The banner shows `message`; none clears it. Listeners hear of it with the next changed().
    void bannerChanged(const std::optional<QString> &message);
    /// The account is gone from memory on this device: its document and listening time go too.
    void signedOut();
    /// The service rejected the session or this client: signed out, with `banner` for the user.
    void rejected(const QString &banner);

private:
    QCoro::Task<std::optional<QString>> readSavedSessionToken();
    void expireAccountSession();
    void requireClientUpgrade();
    /// Signs out on this device only, with `banner`; a storage failure is only logged, after
    /// `logPrefix`.
    void signOutLocally(const QString &banner, const QString &logPrefix);
    /// Deletes the saved token, then the profile cache; a failure is only logged after
    /// `logPrefix`.
    QCoro::Task<> forgetSavedLogin(QString logPrefix);
    /// Deletes the saved token and the profile cache, then signs out in memory and clears the
    /// banner; a storage failure propagates before anything in memory has changed.
    QCoro::Task<> clearAccountOnDevice();
    /// Signs out in memory: no token and no profile.
    void dropLoadedAccount();
    /// Whether the service revoked the session: false offline; other failures propagate.
    QCoro::Task<bool> revokeSession();
    QCoro::Task<Json> appleCredential();
    /// Deletes the account on the service with `body`, then signs out on this device.
    QCoro::Task<> removeAccount(Json body);
    /// Refuses an account change while signed out, syncing or signing in.
    void requireIdleAccount() const;

    RadioApi &api_;
    PreferencesStore &preferences_;
    BinaryMessenger *messenger_ = nullptr;
    SecureStorage *secureStorage_ = nullptr;
    AccountActivity &activity_;
    Clock &clock_;
    std::optional<Json> account_;
    std::optional<QString> credentialError_;
};
