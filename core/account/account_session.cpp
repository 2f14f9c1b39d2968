// The session on this device: the saved token, the account call, sign-in and registration,
// sign-out, profile change and account deletion.
#include "core/account/account_session.h"

#include "base/errors/app_errors.h"
#include "base/errors/error_text.h"
#include "base/errors/network_failure.h"
#include "base/l10n/l10n.h"
#include "build_settings.h"
#include "core/account/account_activity.h"
#include "core/account/account_errors.h"
#include "core/account/account_profile.h"
#include "core/api/radio_api.h"
#include "core/settings/preference_keys.h"
#include "embedding/method_channel.h"
#include "embedding/missing_plugin_exception.h"
#include "embedding/platform_exception.h"
#include "embedding/shared_names.h"
#include "platform/detached_task.h"
#include "platform/json/bounded_json.h"
#include "platform/preferences_store.h"
#include "platform/secure_storage_error.h"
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
// Bounds the wait for the host's answer in readSavedSessionToken(); a host that stays silent this
// long counts as an unreadable keychain, not as signed out.
constexpr auto kCredentialsLimit = 3s;

// Carries accountCall()'s verdict out of its catch block. Kept is only the starting value: a
// successful call returns at once and an unrelated failure is rethrown, so the code after the
// handler sees one of the other two.
enum class SessionOutcome { Kept, Expired, UpgradeRequired };

std::filesystem::filesystem_error accountCacheError() {
    return std::filesystem::filesystem_error(
        l10n::appText(QStringLiteral("账号缓存保存失败"),
                      QStringLiteral("Failed to save account cache"))
            .toStdString(),
        std::make_error_code(std::errc::io_error));
}

// The token goes into the Authorization header line: anything that could end that line, or an
// empty token, is refused.
QString usableToken(const Json &response) {
    const auto token = response.find("token");
    // find() on a JSON value that is not an object gives end(), so an array or null answer is
    // refused here too.
    if (token == response.end() || !token->is_string()) {
        throw AccountFormatError("Invalid session token");
    }
    const auto &text = token->get_ref<const std::string &>();
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (text.empty() || control) {
        throw AccountFormatError("Invalid session token");
    }
    return QString::fromStdString(text);
}

// The request bodies are built outside the coroutines: GCC 12 cannot take string literals in
// braces inside one.
Json signInBody(const QString &account, const QString &password, const QString &nickname,
                bool registering) {
    Json body = {{"account", account.toStdString()}, {"password", password.toStdString()}};
    body.update(loginClientMetadata());
    // The nickname goes out only with a registration; for a plain sign-in the argument is ignored.
    if (registering) {
        body["nickname"] = nickname.toStdString();
    }
    return body;
}

// A password that was not given leaves its field out instead of sending null: a change of nickname
// alone sends just "account" and "nickname".
Json profileBody(const QString &account, const std::optional<QString> &currentPassword,
                 const std::optional<QString> &newPassword, const QString &nickname) {
    Json body = {{"account", account.toStdString()}, {"nickname", nickname.toStdString()}};
    if (currentPassword) {
        body["currentPassword"] = currentPassword->toStdString();
    }
    if (newPassword) {
        body["newPassword"] = newPassword->toStdString();
    }
    return body;
}

Json passwordBody(const QString &currentPassword) {
    return {{"currentPassword", currentPassword.toStdString()}};
}

// Throws when the store refuses the write, so a caller that changes account_ only after this call
// keeps memory and cache in step.
void storeProfile(PreferencesStore &preferences, const QString &key, const Json &profile) {
    if (!preferences.setString(key, QString::fromStdString(profile.dump()))) {
        throw accountCacheError();
    }
}

} // namespace

// `secureStorage` may be null: signing in then fails with CredentialStorageException, while
// signing out skips the keychain step.
AccountSession::AccountSession(RadioApi &api, PreferencesStore &preferences,
                               BinaryMessenger *messenger, SecureStorage *secureStorage,
                               AccountActivity &activity, Clock &clock, QObject *parent)
    : QObject(parent), api_(api), preferences_(preferences), messenger_(messenger),
      secureStorage_(secureStorage), activity_(activity), clock_(clock) {
}

AccountSession::~AccountSession() = default;

QString AccountSession::origin() const {
    return api_.origin();
}

QString AccountSession::profileCacheStorageKey() const {
    return preferencekeys::profileCache(api_.origin());
}

// Shared by the write in signIn() and by both removals. They have to agree, or a removal could
// miss the entry that the write made.
SecureStorageOptions AccountSession::sessionTokenStorageOptions() {
    return SecureStorageOptions{
        .service = QString::fromUtf8(kKeychainService),
        .accessibility = QStringLiteral("unlocked"),
        .synchronizable = false,
        .dataProtectionKeychain = false,
    };
}

// ---- The saved session ----------------------------------------------------------------------

QCoro::Task<bool> AccountSession::restoreToken() {
    // The guard turns null when the session is destroyed during a wait. After each co_await it has
    // to be checked before a member is touched.
    const QPointer guard(this);
    const std::optional<QString> token = co_await readSavedSessionToken();
    if (!guard) {
        co_return false;
    }
    // Set even when nothing was found, which clears a token from before. If the read throws, this
    // line is not reached and the token in use stays until credentialsUnreadable() drops it.
    api_.setToken(token);
    co_return token.has_value();
}

QCoro::Task<std::optional<QString>> AccountSession::readSavedSessionToken() {
    const MethodChannel channel(messenger_, kCredentialsChannel);
    const EncodableValue key = preferencekeys::sessionToken(api_.origin()).toStdString();
    // The handlers only note the failure, and one throw after them serves both a platform error
    // and a timeout. A missing plugin takes neither path and means signed out.
    bool unreadable = false;
    EncodableValue answer;
    try {
        answer = co_await withTimeLimit(
            clock_, channel.invokeMethod(QStringLiteral("readSessionToken"), key),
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
        // The flag is false for a failed read here and true in signIn() for a failed save.
        throw CredentialStorageException(false);
    }
    if (!answer.is_string() || answer.get_ref<const std::string &>().empty()) {
        co_return std::nullopt;
    }
    // A token that would break the Authorization header line counts as none.
    if (answer.get_ref<const std::string &>().find_first_of(std::string("\r\n\0", 3)) !=
        std::string::npos) {
        // The explicit length 3 keeps the NUL byte in the set searched for; a string made from the
        // bare literal would end before it.
        co_return std::nullopt;
    }
    co_return QString::fromStdString(answer.get<std::string>());
}

// Nothing stored gives nullopt, while stored JSON of another shape throws. Only the object shape
// is checked here, not the "id".
std::optional<nlohmann::ordered_json> AccountSession::cachedProfile() const {
    const auto cached = preferences_.getString(profileCacheStorageKey());
    if (!cached) {
        return std::nullopt;
    }
    Json profile = parseJson(cached->toUtf8());
    if (!profile.is_object()) {
        throw std::invalid_argument("Invalid profile cache");
    }
    return profile;
}

// Later calls go out without a token. The message stays until signIn() has saved a new token.
void AccountSession::credentialsUnreadable(const QString &message) {
    api_.setToken(std::nullopt);
    credentialError_ = message;
}

// The contains() checks must come first: operator[] on a const JSON object has undefined behaviour
// for a missing key. Without a loaded account the result is false.
bool AccountSession::holds(const nlohmann::ordered_json &profile) const {
    return account_ && account_->is_object() && profile.is_object() && account_->contains("id") &&
           profile.contains("id") && (*account_)["id"] == profile["id"];
}

// Changes memory only and announces nothing; cacheProfile() is the separate step that writes the
// profile to the preferences.
void AccountSession::setProfile(nlohmann::ordered_json profile) {
    account_ = std::move(profile);
}

void AccountSession::cacheProfile() const {
    if (account_) {
        storeProfile(preferences_, profileCacheStorageKey(), *account_);
    }
}

// ---- The account call -------------------------------------------------------------------------

QCoro::Task<nlohmann::ordered_json>
AccountSession::accountCall(QString method, QString path,
                            std::optional<nlohmann::ordered_json> body) {
    const QPointer guard(this);
    SessionOutcome outcome = SessionOutcome::Kept;
    try {
        co_return co_await api_.call(std::move(method), std::move(path), std::move(body));
    } catch (const ApiException &e) {
        // The code is tested before the status, so an upgrade_required answer that comes with a
        // 401 asks for an upgrade instead of reporting an expired session.
        if (e.code() == kUpgradeRequiredCode) {
            outcome = SessionOutcome::UpgradeRequired;
        } else if (e.statusCode() == 401 || e.code() == kAccountDisabledCode) {
            outcome = SessionOutcome::Expired;
        } else {
            // Other refusals leave the account signed in; only the two verdicts above end the
            // session on this device.
            throw;
        }
    }
    // The caller gets the exception even if the session is gone; the guard only decides whether
    // there is still something to sign out.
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

// The banner takes its text from the same exception type that accountCall() and signIn() throw
// next, so both carry the same wording.
void AccountSession::expireAccountSession() {
    signOutLocally(SessionExpiredException().text(),
                   QStringLiteral("Failed to remove expired login credentials: "));
}

void AccountSession::requireClientUpgrade() {
    signOutLocally(UpgradeRequiredException().text(),
                   QStringLiteral("Failed to remove outdated login credentials: "));
}

// The token and account in memory go first, so the rejected token is not sent again. The stored
// copies are removed by a detached task, whose failures are logged and do not stop the sign-out.
void AccountSession::signOutLocally(const QString &banner, const QString &logPrefix) {
    dropLoadedAccount();
    // Started before the owner hears of it: a listener may end the session.
    runDetached(this, forgetSavedLogin(logPrefix));
    emit rejected(banner);
}

// ---- Sign-in ----------------------------------------------------------------------------------

QCoro::Task<nlohmann::ordered_json> AccountSession::signIn(QString account, QString password,
                                                           QString nickname, bool registering) {
    const QPointer guard(this);
    Json body = signInBody(account, password, nickname, registering);
    Json response;
    QString refusal;
    try {
        response = co_await api_.call(QStringLiteral("POST"),
                                      registering ? QStringLiteral("auth/register")
                                                  : QStringLiteral("auth/login"),
                                      std::move(body));
    } catch (const ApiException &e) {
        // Calls the API directly because no session exists yet: a 401 with another code is passed
        // to the caller as it is, where accountCall() would report an expired session and sign
        // out.
        if (e.code() != kUpgradeRequiredCode && e.code() != kAccountDisabledCode) {
            throw;
        }
        refusal = e.code();
    }
    if (refusal == kUpgradeRequiredCode) {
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
    if (!guard) {
        // A null JSON value means the session was destroyed during the wait; it is not a profile.
        co_return Json();
    }

    // The token is checked before anything is written, so an unusable answer leaves the saved
    // token and the one in use as they were.
    const QString token = usableToken(response);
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
        co_return Json();
    }
    // Only a token that was saved comes into use, and it has to be set before the next call, which
    // needs it. From here on accountCall() fits, as a 401 now does mean that this token was
    // refused. The profile is only returned; account_ stays unset until setProfile().
    api_.setToken(token);
    credentialError_.reset();
    co_return co_await accountCall(QStringLiteral("GET"), QStringLiteral("me"));
}

// ---- Sign-out ---------------------------------------------------------------------------------

QCoro::Task<> AccountSession::forgetSavedLogin(QString logPrefix) {
    // Taken before the first wait: the session may be gone after it.
    SecureStorage *const storage = secureStorage_;
    PreferencesStore &preferences = preferences_;
    const QString tokenKey = preferencekeys::sessionToken(api_.origin());
    const QString profileKey = profileCacheStorageKey();
    // Each is tried on its own: a keychain that fails still leaves no profile behind.
    try {
        if (storage) {
            co_await storage->remove(tokenKey, sessionTokenStorageOptions());
        }
    } catch (const std::exception &e) {
        // Logged and not rethrown: the task runs detached, with no caller to catch the failure,
        // and the profile cache still has to be removed.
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

// Clears memory only; the callers deal with the stored copies. Token and account are gone before
// signedOut() is emitted, so its listeners already find the session empty.
void AccountSession::dropLoadedAccount() {
    api_.setToken(std::nullopt);
    account_.reset();
    emit signedOut();
}

// The result tells whether the cloud session has ended. accountCall() would not do here: on a 401
// it would run its own sign-out and show the expiry banner in the middle of logout().
QCoro::Task<bool> AccountSession::revokeSession() {
    bool revoked = true;
    try {
        co_await api_.call(QStringLiteral("POST"), QStringLiteral("auth/logout"));
    } catch (const ApiException &e) {
        // A 401 counts as revoked, since the service no longer accepts the token. A network-class
        // failure gives false and lets logout() go on; anything else is thrown and stops it before
        // the device is cleared.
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
    co_return revoked;
}

QCoro::Task<> AccountSession::logout() {
    // Checked here as well so that the user reads a message about signing out.
    if (activity_.busy()) {
        throw StateError(QStringLiteral("正在同步或登录，请稍后退出"),
                         QStringLiteral("Syncing or signing in. Sign out later."));
    }
    const QPointer guard(this);
    // A coroutine lambda reads its captures from the closure and not from its own frame, so the
    // Work object has to live until the task has finished.
    AccountActivity::Work signOut = [this, guard]() -> QCoro::Task<> {
        const bool revoked = co_await revokeSession();
        if (guard) {
            co_await clearAccountOnDevice();
        }
        // Has to follow clearAccountOnDevice(), which ends by clearing the banner and would wipe
        // this notice. The guard is tested again because that call may have waited.
        if (guard && !revoked) {
            emit bannerChanged(l10n::appText(
                QStringLiteral("已退出本机；断网时无法撤销云端会话，会话仍按服务端期限过期"),
                QStringLiteral("Signed out on this device. The cloud session could not be "
                               "revoked while offline.")));
        }
    };
    co_await activity_.exclusively(AccountActivity::Flag::Syncing, std::move(signOut),
                                   AccountActivity::Announce::Loudly);
}

// Works in the opposite order to signOutLocally(): stored token, profile cache, then memory. A
// step that throws skips the rest, so the account stays loaded and the caller learns of the
// failure.
QCoro::Task<> AccountSession::clearAccountOnDevice() {
    const QPointer guard(this);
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
    emit bannerChanged(std::nullopt);
}

// ---- Profile and deletion ---------------------------------------------------------------------

void AccountSession::requireIdleAccount() const {
    // Tested before the idle check, so a signed-out caller is told to log in even while other work
    // runs.
    if (!account_) {
        throw LoginRequiredException();
    }
    activity_.requireIdle();
}

QCoro::Task<> AccountSession::updateProfile(QString account, std::optional<QString> currentPassword,
                                            std::optional<QString> newPassword, QString nickname) {
    requireIdleAccount();
    const QPointer guard(this);
    AccountActivity::Work change =
        [this, guard,
         body = profileBody(account, currentPassword, newPassword, nickname)]() -> QCoro::Task<> {
        Json profile = co_await accountCall(QStringLiteral("PATCH"), QStringLiteral("me"), body);
        // The account may have been dropped during the wait; its profile must not be brought back
        // by a late answer.
        if (!guard || !account_) {
            co_return;
        }
        accountprofile::requireValid(profile);
        // Another account's profile would make this account's caches another's.
        if (!accountprofile::sameAccount(*account_, profile)) {
            throw AccountFormatError("The profile answered is another account's");
        }
        // Stored before it replaces account_: if the write fails, the exception leaves the old
        // profile both in memory and in use, although the cloud has already taken the change.
        storeProfile(preferences_, profileCacheStorageKey(), profile);
        account_ = std::move(profile);
        emit bannerChanged(std::nullopt);
    };
    co_await activity_.exclusively(AccountActivity::Flag::Syncing, std::move(change),
                                   AccountActivity::Announce::Loudly);
}

QCoro::Task<> AccountSession::deleteAccount(QString currentPassword) {
    requireIdleAccount();
    // This lambda is not a coroutine. It hands removeAccount() a copy of the body, so the task it
    // returns needs nothing from the closure.
    AccountActivity::Work remove = [this, body = passwordBody(currentPassword)] {
        return removeAccount(body);
    };
    co_await activity_.exclusively(AccountActivity::Flag::Syncing, std::move(remove),
                                   AccountActivity::Announce::Loudly);
}

QCoro::Task<nlohmann::ordered_json> AccountSession::appleCredential() {
    throw UnsupportedOperationError("Sign in with Apple requires iOS");
    // Never reached, but the keyword makes this function a coroutine. The exception therefore
    // arrives when the task is awaited and not at the call.
    co_return Json::object();
}

QCoro::Task<> AccountSession::deleteAppleAccount() {
    requireIdleAccount();
    const QPointer guard(this);
    AccountActivity::Work remove = [this, guard]() -> QCoro::Task<> {
        // This wait ends in UnsupportedOperationError, so no DELETE is sent and the account stays
        // on the device and in the cloud.
        Json credential = co_await appleCredential();
        if (guard) {
            co_await removeAccount(std::move(credential));
        }
    };
    co_await activity_.exclusively(AccountActivity::Flag::Syncing, std::move(remove),
                                   AccountActivity::Announce::Loudly);
}

// The cloud goes first: if the DELETE fails, the device is not cleared here and the deletion can
// be tried again. A rejected session is the exception, as accountCall() then signs out locally
// before it throws.
QCoro::Task<> AccountSession::removeAccount(nlohmann::ordered_json body) {
    const QPointer guard(this);
    co_await accountCall(QStringLiteral("DELETE"), QStringLiteral("me"), std::move(body));
    if (guard) {
        co_await clearAccountOnDevice();
    }
}
