// The account side as far as start-up needs it: the account call wrapper with its local
// sign-outs, and loading an account from its caches.
#include "core/radio_controller.h"

#include "core/account/sync_engine.h"
#include "core/api/api_exception.h"
#include "core/api/error_text.h"
#include "core/api/session_expired_exception.h"
#include "core/api/upgrade_required_exception.h"
#include "core/model/account_state.h"
#include "platform/preferences_store.h"

#include <QDebug>
#include <QPointer>

#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

const QString kUpgradeRequiredCode = QStringLiteral("upgrade_required");
const QString kAccountDisabledCode = QStringLiteral("account_disabled");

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

QString RadioController::profileCacheStorageKey() const {
    return QStringLiteral("radio-profile-") + api_->origin();
}

QCoro::Task<nlohmann::ordered_json>
RadioController::accountCall(QString method, QString path,
                             std::optional<nlohmann::ordered_json> body) {
    const QPointer guard(this);
    SessionOutcome outcome = SessionOutcome::Kept;
    try {
        co_return co_await api_->call(std::move(method), std::move(path), std::move(body));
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

void RadioController::expireAccountSession() {
    signOutLocally(SessionExpiredException().text(),
                   QStringLiteral("Failed to remove expired login credentials: "));
}

void RadioController::requireClientUpgrade() {
    signOutLocally(UpgradeRequiredException().text(),
                   QStringLiteral("Failed to remove outdated login credentials: "));
}

void RadioController::signOutLocally(const QString &banner, const QString &logPrefix) {
    deferredSyncTimer_.stop();
    api_->setToken(std::nullopt);
    account_.reset();
    syncEngine_.reset();
    resetFavoritePlaybackTracking();
    state_ = emptyState();
    revision_ = 0;
    offline_ = false;
    error_ = banner;
    ready_ = true;
    notifyParts(kAccount);
    // The keychain item is left to the secure store once the app writes one.
    try {
        if (!preferences_->remove(profileCacheStorageKey())) {
            qDebug().noquote() << logPrefix + QStringLiteral("the profile cache was not removed");
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << logPrefix + errorText(e);
    }
}

void RadioController::loadAccount(nlohmann::ordered_json profile) {
    deferredSyncTimer_.stop();
    if (!sameAccount(account_, profile)) {
        resetFavoritePlaybackTracking();
    }
    const QString cacheKey =
        QStringLiteral("radio-") + api_->origin() + QStringLiteral("-") + idText(profile);
    account_ = std::move(profile);

    Json cache;
    if (const auto stored = preferences_->getString(cacheKey)) {
        cache = Json::parse(stored->toStdString());
        if (!cache.is_object()) {
            throw std::invalid_argument("Invalid account cache");
        }
        const auto stations = cache.find("stations");
        if (stations != cache.end() && stations->is_array()) {
            for (const Json &item : *stations) {
                if (!item.is_object()) {
                    continue;
                }
                const Station station = withCachedArtwork(Station::fromJson(item));
                if (!hiddenStationIds_.contains(station.id())) {
                    stationsById_.insert_or_assign(station.id(), station);
                }
            }
        }
        QList<Station> listed;
        for (const Station &station : std::as_const(stations_)) {
            if (hiddenStationIds_.contains(station.id())) {
                continue;
            }
            const auto known = stationsById_.find(station.id());
            listed.append(known != stationsById_.end() ? known->second : station);
        }
        stations_ = std::move(listed);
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
    notifyParts(kAccount | kCatalogue);
}
