#include "core/account/account_session.h"

#include "core/account/sync_engine.h"
#include "core/api/app_errors.h"
#include "core/api/error_text.h"
#include "core/api/radio_api.h"
#include "core/model/account_document.h"
#include "core/settings/preference_keys.h"
#include "embedding/method_channel.h"
#include "embedding/missing_plugin_exception.h"
#include "embedding/platform_exception.h"
#include "embedding/shared_names.h"
#include "platform/json/bounded_json.h"
#include "platform/preferences_store.h"
#include "platform/with_time_limit.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

using Json = nlohmann::ordered_json;

const QString kUpgradeRequiredCode = QStringLiteral("upgrade_required");
const QString kAccountDisabledCode = QStringLiteral("account_disabled");
const QString kCredentialsChannel = sharednames::kCredentialsChannel;
constexpr auto kCredentialsLimit = 3s;
constexpr auto kListeningCheckpointInterval = 600s;

enum class SessionOutcome { Kept, Expired, UpgradeRequired };

// The account id as the account cache key writes it: a text as it is, an integer in decimal.
QString idText(const Json &profile) {
    const auto id = profile.find("id");
    if (id == profile.end()) {
        return {};
    }
    if (id->is_string()) {
        return QString::fromStdString(id->get<std::string>());
    }
    return QString::fromStdString(id->dump());
}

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
                               BinaryMessenger *messenger, const AudioPlayer &player, Clock &clock,
                               AccountSessionHooks hooks, QObject *parent)
    : QObject(parent), api_(api), preferences_(preferences), messenger_(messenger), player_(player),
      clock_(clock), hooks_(std::move(hooks)), state_(emptyState()) {
    deferredSyncTimer_.setSingleShot(true);
    connect(&listeningCheckpointTimer_, &QTimer::timeout, this,
            [this] { queueFavoritePlaybackCheckpoint(); });
    listeningCheckpointTimer_.start(kListeningCheckpointInterval);
}

AccountSession::~AccountSession() = default;

void AccountSession::dispose() {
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
    deferredSyncTimer_.stop();
    api_.setToken(std::nullopt);
    account_.reset();
    syncEngine_.reset();
    resetFavoritePlaybackTracking();
    state_ = emptyState();
    revision_ = 0;
    offline_ = false;
    // Read before the owner hears of it: a listener may end the session.
    const QString profileKey = profileCacheStorageKey();
    PreferencesStore &preferences = preferences_;
    hooks_.signedOut(banner);
    // The keychain item is left to the secure store once the app writes one.
    try {
        if (!preferences.remove(profileKey)) {
            qDebug().noquote() << logPrefix + QStringLiteral("the profile cache was not removed");
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << logPrefix + errorText(e);
    }
}

void AccountSession::loadAccount(nlohmann::ordered_json profile) {
    deferredSyncTimer_.stop();
    if (!sameAccount(account_, profile)) {
        resetFavoritePlaybackTracking();
    }
    const QString cacheKey = preferencekeys::accountCache(api_.origin(), idText(profile));
    account_ = std::move(profile);

    Json cache;
    bool stationsAdopted = false;
    if (const auto stored = preferences_.getString(cacheKey)) {
        cache = parseJson(stored->toUtf8());
        if (!cache.is_object()) {
            throw std::invalid_argument("Invalid account cache");
        }
        const auto stations = cache.find("stations");
        hooks_.adoptCachedStations(stations != cache.end() && stations->is_array() ? *stations
                                                                                   : Json::array());
        stationsAdopted = true;
    }

    // Until the sync engine keeps the document itself, the cached one is adopted as it stands.
    AccountState document = emptyState();
    std::int64_t revision = 0;
    if (cache.is_object()) {
        const auto state = cache.find("state");
        if (state != cache.end() && state->is_object()) {
            document = *state;
            normalizeFavoriteState(document);
        }
        const auto storedRevision = cache.find("revision");
        if (storedRevision != cache.end() && storedRevision->is_number_integer()) {
            revision = storedRevision->get<std::int64_t>();
        }
    }
    syncEngine_ = std::make_unique<SyncEngine>();
    state_ = std::move(document);
    revision_ = revision;
    hooks_.notifyChanged(stationsAdopted);
}

// ---- Document ---------------------------------------------------------------------------------

// The sync engine does not stage or push yet: an edit is applied to this device's document only,
// and there is no play to stage and no favorite to time.

QCoro::Task<> AccountSession::refreshState() {
    if (!syncEngine_) {
        throw LoginRequiredException();
    }
    co_return;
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

QCoro::Task<> AccountSession::stageRecentHistory(QString) {
    co_return;
}

void AccountSession::playStarting() {
    accrueFavoritePlayback();
    timedFavoriteId_.reset();
    timedSince_.reset();
}

void AccountSession::observeFavoritePlayback(PlayerState) {
}

void AccountSession::accrueFavoritePlayback() {
}

void AccountSession::queueFavoritePlaybackCheckpoint() {
}

void AccountSession::resetFavoritePlaybackTracking() {
    timedFavoriteId_.reset();
    timedSince_.reset();
}

QCoro::Task<> AccountSession::mutate(StateChange change) {
    if (!syncEngine_) {
        throw LoginRequiredException();
    }
    if (syncing_ || signingIn_) {
        throw StateError(QStringLiteral("正在同步或登录，请稍候"),
                         QStringLiteral("Syncing or signing in. Please wait."));
    }
    // A change that fails leaves the document as it was.
    AccountState edited = state_;
    change(edited);
    normalizeFavoriteState(edited);
    state_ = std::move(edited);
    hooks_.notifyChanged(false);
    co_return;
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
    const bool wasFavorite = favorite(stationId);
    co_await mutate([&stationId, wasFavorite](AccountState &document) {
        if (wasFavorite) {
            removeFavorite(document, stationId);
        } else {
            addFavorite(document, stationId, QDateTime::currentSecsSinceEpoch());
        }
    });
    if (guard) {
        observeFavoritePlayback(player_.state());
    }
}
