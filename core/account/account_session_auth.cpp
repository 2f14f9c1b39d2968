// Sign-in, the saved token and the caches of the account, sign-out, profile change and account
// deletion.
#include "base/errors/app_errors.h"
#include "base/errors/error_text.h"
#include "base/errors/network_failure.h"
#include "base/l10n/l10n.h"
#include "build_settings.h"
#include "core/account/account_errors.h"
#include "core/account/account_profile.h"
#include "core/account/account_session.h"
#include "core/account/sync_engine.h"
#include "core/api/radio_api.h"
#include "core/settings/preference_keys.h"
#include "platform/preferences_store.h"
#include "platform/secure_storage_error.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

using Json = nlohmann::ordered_json;

// Error codes of the service that login() handles apart from all others: both end the sign-in and
// change the session on this device before the exception reaches the caller.
const QString kUpgradeRequiredCode = QStringLiteral("upgrade_required");
const QString kAccountDisabledCode = QStringLiteral("account_disabled");

StateError busyError() {
    return {QStringLiteral("正在同步或登录，请稍候"),
            QStringLiteral("Syncing or signing in. Please wait.")};
}

// The text is chosen through l10n when the error is made, and the code is always io_error, so
// callers can tell storage failures from others by type but not from each other by code.
std::filesystem::filesystem_error storageError(const QString &zh, const QString &en) {
    return std::filesystem::filesystem_error(l10n::appText(zh, en).toStdString(),
                                             std::make_error_code(std::errc::io_error));
}

std::filesystem::filesystem_error accountCacheError() {
    return storageError(QStringLiteral("账号缓存保存失败"),
                        QStringLiteral("Failed to save account cache"));
}

// The token goes into the Authorization header line: anything that could end that line, or an
// empty token, is refused.
QString usableToken(const Json &response) {
    const auto token = response.find("token");
    if (token == response.end() || !token->is_string()) {
        throw AccountFormatError("Invalid session token");
    }
    const auto &text = token->get_ref<const std::string &>();
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61 there and
    // count as a control character. With it only 0x00 to 0x1F and 0x7F are refused, so "abc\n"
    // fails on 0x0A.
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (text.empty() || control) {
        throw AccountFormatError("Invalid session token");
    }
    return QString::fromStdString(text);
}

// The station ids of favorites, recent plays and alarms, each once, in that order.
QStringList referencedIds(const Json &state) {
    QStringList ids;
    for (const char *list : {"favorites", "recent", "alarms"}) {
        const auto entries = state.find(list);
        if (entries == state.end() || !entries->is_array()) {
            continue;
        }
        for (const Json &entry : *entries) {
            if (!entry.is_object()) {
                continue;
            }
            const auto id = entry.find("stationId");
            if (id == entry.end() || !id->is_string()) {
                continue;
            }
            const QString text = QString::fromStdString(id->get<std::string>());
            if (!ids.contains(text)) {
                ids.append(text);
            }
        }
    }
    return ids;
}

// The request bodies are built outside the coroutines: GCC 12 cannot take string literals in
// braces inside one.
Json signInBody(const QString &account, const QString &password, const QString &nickname,
                bool registering) {
    Json body = {{"account", account.toStdString()}, {"password", password.toStdString()}};
    // update() overwrites keys that are already there, so a metadata field named like a credential
    // would replace it. The nickname is set afterwards and therefore wins.
    body.update(loginClientMetadata());
    if (registering) {
        body["nickname"] = nickname.toStdString();
    }
    return body;
}

Json profileBody(const QString &account, const std::optional<QString> &currentPassword,
                 const std::optional<QString> &newPassword, const QString &nickname) {
    Json body = {{"account", account.toStdString()}, {"nickname", nickname.toStdString()}};
    // A password that was not given leaves its key out of the body altogether instead of sending
    // null or an empty text.
    if (currentPassword) {
        body["currentPassword"] = currentPassword->toStdString();
    }
    if (newPassword) {
        body["newPassword"] = newPassword->toStdString();
    }
    return body;
}

Json passwordBody(const QString &currentPassword) {
    // The doubled braces make an object with one key: nlohmann reads a list of pairs that start
    // with a string as an object, not as an array.
    return {{"currentPassword", currentPassword.toStdString()}};
}

// The account cache: the snapshot's four keys, the device-local sort, then the stations.
Json accountCacheOf(const Json &snapshot, const std::optional<QString> &sortOverride,
                    Json stations) {
    Json cache = Json::object();
    for (const char *key : {"state", "revision", "pending", "conflict"}) {
        const auto value = snapshot.find(key);
        // A key the snapshot lacks is written as null, so the four keys are present in the cache
        // either way. ordered_json keeps them in the order of this list.
        cache[key] = value != snapshot.end() ? *value : Json();
    }
    if (sortOverride) {
        cache["favoriteSortOverride"] = sortOverride->toStdString();
    }
    cache["stations"] = std::move(stations);
    return cache;
}

} // namespace

// Saving the token and both ways of deleting it use these same options. They must stay in step, as
// an item saved under one service name is not found under another.
SecureStorageOptions AccountSession::sessionTokenStorageOptions() {
    return SecureStorageOptions{
        .service = QString::fromUtf8(kKeychainService),
        .accessibility = QStringLiteral("unlocked"),
        .synchronizable = false,
        .dataProtectionKeychain = false,
    };
}

QString AccountSession::accountCacheStorageKey(const nlohmann::ordered_json &profile) const {
    // The key holds both the API origin and the profile's id, so two accounts, or one id on two
    // origins, never share a cache.
    return preferencekeys::accountCache(api_.origin(), accountprofile::idText(profile));
}

void AccountSession::setBanner(std::optional<QString> banner) const {
    if (hooks_.setBanner) {
        hooks_.setBanner(std::move(banner));
    }
}

void AccountSession::markReady() const {
    if (hooks_.markReady) {
        hooks_.markReady();
    }
}

void AccountSession::setSyncing(bool syncing) {
    syncing_ = syncing;
    // Called without the check that setBanner() and markReady() make for their hooks, so
    // notifyChanged has to be set. Listeners hear of both the start and the end of an operation.
    hooks_.notifyChanged(false);
}

// Guards the operations that need a loaded account. Being signed out is checked first, so
// LoginRequiredException wins over the busy error when both apply.
void AccountSession::requireIdleAccount() const {
    if (!account_) {
        throw LoginRequiredException();
    }
    if (syncing_ || signingIn_) {
        throw busyError();
    }
}

// ---- Sign-in ----------------------------------------------------------------------------------

QCoro::Task<> AccountSession::login(QString account, QString password, QString nickname,
                                    bool registering) {
    if (syncing_ || signingIn_) {
        throw busyError();
    }
    // Nothing is awaited between the check above and this line, so a second login() started during
    // the waits below finds the flag set and is refused.
    signingIn_ = true;
    // The session may be destroyed while a call is awaited. The guard then turns null, and each
    // step that touches a member afterwards has to test it first.
    const QPointer guard(this);
    std::exception_ptr failure;
    try {
        Json body = signInBody(account, password, nickname, registering);
        Json response;
        QString refusal;
        try {
            response = co_await api_.call(QStringLiteral("POST"),
                                          registering ? QStringLiteral("auth/register")
                                                      : QStringLiteral("auth/login"),
                                          std::move(body));
        } catch (const ApiException &e) {
            // Other refusals, a wrong password for instance, go to the caller unchanged and leave
            // the session on this device alone. The outer handler still catches them, so the flag
            // is cleared first.
            if (e.code() != kUpgradeRequiredCode && e.code() != kAccountDisabledCode) {
                throw;
            }
            refusal = e.code();
        }
        if (refusal == kUpgradeRequiredCode) {
            // The guard covers only the change to this object. The exception below is thrown even
            // when the session is gone, so a waiting caller still learns the outcome.
            if (guard) {
                requireClientUpgrade();
            }
            throw UpgradeRequiredException();
        }
        if (refusal == kAccountDisabledCode) {
            if (guard) {
                expireAccountSession();
            }
            throw SessionExpiredException();
        }
        if (guard) {
            co_await finishAccountSignIn(std::move(response));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on success and on failure alike, because the handler above stores the exception
    // instead of letting it out. The flag is down before the caller sees the error, so it can
    // retry at once.
    if (guard) {
        signingIn_ = false;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Second half of login(), run while signingIn_ is set. The order is fixed: check the token, save
// it, give it to the API client, fetch the profile, load it, then refresh the state. An exception
// from any step but the station refresh ends the sequence and reaches login().
QCoro::Task<> AccountSession::finishAccountSignIn(nlohmann::ordered_json response) {
    const QString token = usableToken(response);
    const QPointer guard(this);
    // Without secure storage the sign-in fails here, before the API client has been given the
    // token, so there is no session that would be lost at the next start.
    if (!secureStorage_) {
        throw CredentialStorageException(true);
    }
    try {
        co_await secureStorage_->write(preferencekeys::sessionToken(api_.origin()), token,
                                       sessionTokenStorageOptions());
    } catch (const SecureStorageError &) {
        // The keychain's own message stays out: the user is told what to do instead.
        throw CredentialStorageException(true);
    }
    if (!guard) {
        co_return;
    }
    // Must come before the request for the profile, which needs the new token, and after the
    // write, so that a token the keychain refused is never used.
    api_.setToken(token);
    credentialError_.reset();

    Json profile = co_await accountCall(QStringLiteral("GET"), QStringLiteral("me"));
    if (!guard) {
        co_return;
    }
    loadAccount(std::move(profile));

    try {
        if (hooks_.refreshStationVisibility) {
            co_await hooks_.refreshStationVisibility();
        }
    } catch (...) {
        // The hidden stations are refreshed again later; the sign-in does not depend on them.
    }
    if (!guard) {
        co_return;
    }
    // If this throws, the lines below do not run: the banner stays as it was and offline_ is not
    // cleared.
    co_await refreshState();
    if (!guard) {
        co_return;
    }
    markReady();
    setBanner(std::nullopt);
    offline_ = false;
    hooks_.notifyChanged(false);
}

// ---- Sign-out -----------------------------------------------------------------------------

QCoro::Task<> AccountSession::forgetSavedLogin(QString logPrefix) {
    // Taken before the first wait: the session may be gone after it.
    SecureStorage *const storage = secureStorage_;
    // Both keys are computed here for the same reason as the pointer: they read members, while the
    // steps after the wait use only locals and the copied logPrefix.
    PreferencesStore &preferences = preferences_;
    const QString tokenKey = preferencekeys::sessionToken(api_.origin());
    const QString profileKey = profileCacheStorageKey();
    // Each is tried on its own: a keychain that fails still leaves no profile behind.
    try {
        if (storage) {
            co_await storage->remove(tokenKey, sessionTokenStorageOptions());
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << logPrefix + errorText(e);
    }
    try {
        if (!preferences.remove(profileKey)) {
            qDebug().noquote() << logPrefix + QStringLiteral("the profile cache was not removed");
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << logPrefix + errorText(e);
    }
}

// Brings memory back to the signed-out state without waiting, so no other code can see it half
// done. The timer is stopped so that a deferred sync does not fire for an account that is no
// longer loaded.
void AccountSession::dropLoadedAccount() {
    api_.setToken(std::nullopt);
    deferredSyncTimer_.stop();
    account_.reset();
    syncEngine_.reset();
    favoriteSortOverride_.reset();
    resetFavoritePlaybackTracking();
    state_ = emptyState();
    markReady();
    revision_ = 0;
}

QCoro::Task<> AccountSession::logout() {
    // Only the busy flags are checked, not account_, so signing out also works when a token is
    // held but no profile is loaded.
    if (syncing_ || signingIn_) {
        throw StateError(QStringLiteral("正在同步或登录，请稍后退出"),
                         QStringLiteral("Syncing or signing in. Sign out later."));
    }
    setSyncing(true);
    const QPointer guard(this);
    std::exception_ptr failure;
    try {
        bool revoked = true;
        try {
            co_await api_.call(QStringLiteral("POST"), QStringLiteral("auth/logout"));
        } catch (const ApiException &e) {
            // 401 means that the service no longer accepts the session, so there is nothing left
            // to revoke and the sign-out goes on. A network failure goes on too, with revoked
            // false; anything else, such as a 500 that is not classed as a network failure, keeps
            // the user signed in.
            if (e.statusCode() != 401 && !isNetworkClassFailure(e)) {
                throw;
            }
            revoked = e.statusCode() == 401;
        } catch (const std::exception &e) {
            if (!isNetworkClassFailure(e)) {
                throw;
            }
            revoked = false;
        }
        // Stands after the handlers because co_await is not allowed inside a catch block.
        if (guard) {
            co_await clearAccountOnDevice();
        }
        // Must follow clearAccountOnDevice(), which clears the banner and would otherwise wipe
        // this message.
        if (guard && !revoked) {
            setBanner(l10n::appText(QStringLiteral("已退出本机；断网时无法撤销云端会话，"
                                                   "会话仍按服务端期限过期"),
                                    QStringLiteral("Signed out on this device. The cloud session "
                                                   "could not be revoked while offline.")));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard) {
        setSyncing(false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> AccountSession::clearAccountOnDevice() {
    const QPointer guard(this);
    // Storage is cleared before memory: if the keychain throws here, the token on the API client
    // and the loaded profile are still in place and the user can try again.
    if (secureStorage_) {
        co_await secureStorage_->remove(preferencekeys::sessionToken(api_.origin()),
                                        sessionTokenStorageOptions());
    }
    if (!guard) {
        co_return;
    }
    if (!preferences_.remove(profileCacheStorageKey())) {
        throw accountCacheError();
    }
    dropLoadedAccount();
    setBanner(std::nullopt);
}

// ---- Profile and deletion ---------------------------------------------------------------------

void AccountSession::cacheProfile(const nlohmann::ordered_json &profile) {
    // The key comes from profileCacheStorageKey() and not from the profile, so there is one slot
    // and a later profile replaces the earlier one.
    if (!preferences_.setString(profileCacheStorageKey(), QString::fromStdString(profile.dump()))) {
        throw accountCacheError();
    }
}

QCoro::Task<> AccountSession::updateProfile(QString account, std::optional<QString> currentPassword,
                                            std::optional<QString> newPassword, QString nickname) {
    requireIdleAccount();
    setSyncing(true);
    const QPointer guard(this);
    std::exception_ptr failure;
    try {
        Json body = profileBody(account, currentPassword, newPassword, nickname);
        Json profile =
            co_await accountCall(QStringLiteral("PATCH"), QStringLiteral("me"), std::move(body));
        // account_ is tested again because the account may have been dropped during the wait, and
        // the comparison below dereferences it.
        if (guard && account_) {
            accountprofile::requireValid(profile);
            // Another account's profile would make this account's caches another's.
            if (!accountprofile::sameAccount(*account_, profile)) {
                throw AccountFormatError("The profile answered is another account's");
            }
            // Saved before account_ is replaced: when the store refuses, the exception leaves the
            // old profile in memory.
            cacheProfile(profile);
            account_ = std::move(profile);
            setBanner(std::nullopt);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard) {
        setSyncing(false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> AccountSession::deleteAccount(QString currentPassword) {
    requireIdleAccount();
    setSyncing(true);
    const QPointer guard(this);
    std::exception_ptr failure;
    try {
        // Any failure here, such as a refused password, skips the local clearing below, so the
        // account is forgotten on this device only after the service has accepted the deletion.
        co_await accountCall(QStringLiteral("DELETE"), QStringLiteral("me"),
                             passwordBody(currentPassword));
        if (guard) {
            co_await clearAccountOnDevice();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard) {
        setSyncing(false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<nlohmann::ordered_json> AccountSession::appleCredential() {
    throw UnsupportedOperationError("Sign in with Apple requires iOS");
    // Never reached, but the co_return makes this function a coroutine, so the exception is
    // delivered through the task when it is awaited.
    co_return Json::object();
}

QCoro::Task<> AccountSession::deleteAppleAccount() {
    requireIdleAccount();
    setSyncing(true);
    const QPointer guard(this);
    std::exception_ptr failure;
    try {
        // Since appleCredential() throws, control goes straight to the handler: no request is
        // sent, nothing on the device is cleared, and the busy flag is taken down again.
        Json credential = co_await appleCredential();
        if (guard) {
            co_await accountCall(QStringLiteral("DELETE"), QStringLiteral("me"),
                                 std::move(credential));
        }
        if (guard) {
            co_await clearAccountOnDevice();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard) {
        setSyncing(false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// ---- Account cache ----------------------------------------------------------------------------

QCoro::Task<> AccountSession::saveAccountSnapshot(nlohmann::ordered_json profile,
                                                  nlohmann::ordered_json snapshot) {
    // Checked before anything is written, so an invalid snapshot leaves the cache saved earlier
    // untouched.
    const auto state = snapshot.find("state");
    if (state == snapshot.end() || !state->is_object()) {
        throw std::invalid_argument("Invalid account snapshot");
    }
    Json stations = Json::array();
    for (const QString &id : referencedIds(*state)) {
        // A station the hook does not know, or a missing hook, only leaves that station out of the
        // cache; its id stays in the saved state.
        if (auto known = hooks_.knownStation ? hooks_.knownStation(id) : std::nullopt) {
            stations.push_back(std::move(*known));
        }
    }
    const Json cache = accountCacheOf(snapshot, favoriteSortOverride_, std::move(stations));
    if (!preferences_.setString(accountCacheStorageKey(profile),
                                QString::fromStdString(cache.dump()))) {
        throw storageError(QStringLiteral("配置缓存保存失败"),
                           QStringLiteral("Failed to save settings cache"));
    }
    // The snapshot is stored under the profile passed in, whereas this refreshes the cached
    // profile of the loaded account, and is skipped when none is loaded.
    if (account_) {
        cacheProfile(*account_);
    }
    co_return;
}
