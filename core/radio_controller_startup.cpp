// Start-up: from a created controller to a ready one, with the station list from the caches
// shown before the saved session is restored.
#include "core/radio_controller.h"

#include "core/api/credential_storage_exception.h"
#include "core/api/error_text.h"
#include "core/api/network_failure.h"
#include "core/api/session_expired_exception.h"
#include "core/host/ios_radio_bridge.h"
#include "core/l10n/l10n.h"
#include "core/startup/retired_feature_cleanup.h"
#include "embedding/method_channel.h"
#include "embedding/missing_plugin_exception.h"
#include "embedding/platform_exception.h"
#include "platform/net/network_error.h"
#include "platform/preferences_store.h"
#include "platform/with_time_limit.h"

#include <QDebug>
#include <QPointer>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

using Json = nlohmann::ordered_json;

const QString kCredentialsChannel = QStringLiteral("quil/credentials");
constexpr auto kCredentialsLimit = 3s;
constexpr auto kStartupVisibilityLimit = 3s;

// Failures and the time limit are ignored: a refresh that outlasts the limit still applies
// its result when it arrives.
QCoro::Task<> refreshVisibilityBriefly(QCoro::Task<bool> refresh) {
    try {
        co_await withTimeLimit(std::move(refresh), kStartupVisibilityLimit);
    } catch (...) {
    }
}

} // namespace

QCoro::Task<> RadioController::initialize() {
    const QPointer guard(this);
    initializing_ = true;
    loading_ = true;
    notifyListeners();
    if (!guard) {
        co_return;
    }

    std::exception_ptr failure;
    try {
        co_await loadDeviceSettings();
        if (!guard) {
            co_return;
        }

        bool cleaned = true;
        QString cleanupFailure;
        try {
            co_await removeRetiredFeatureData(directories_.applicationSupport, *preferences_);
        } catch (...) {
            cleaned = false;
            cleanupFailure = errorText(std::current_exception());
        }
        if (!guard) {
            co_return;
        }
        if (!cleaned) {
            qDebug().noquote() << QStringLiteral(
                                      "Retired feature cleanup will retry on next launch: ") +
                                      cleanupFailure;
        }

        loadArtworkCache();
        loadHiddenStationsCache();

        // Only an earlier session can have left stations that the service has disabled since.
        if (preferences_->getString(browseCacheStorageKey()) ||
            preferences_->getString(profileCacheStorageKey())) {
            co_await refreshVisibilityBriefly(refreshStationVisibility(true));
            if (!guard) {
                co_return;
            }
        }

        if (loadBrowseCache()) {
            cacheLiveArtwork(stations_, false);
        }
        loading_ = false;
        notifyParts(kCatalogue);
        if (!guard) {
            co_return;
        }

        co_await restoreSession();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return;
    }

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CredentialStorageException &e) {
            api_->setToken(std::nullopt);
            credentialError_ = e.text();
        } catch (...) {
            offline_ = isNetworkClassFailure(failure);
            error_ = errorText(failure);
        }
    }

    loading_ = false;
    initializing_ = false;
    ready_ = true;
    notifyParts(kCatalogue | kAccount);
    if (!guard) {
        co_return;
    }

    QString bridgeFailure;
    try {
        co_await ios_->ready();
    } catch (...) {
        bridgeFailure = errorText(std::current_exception());
    }
    if (!guard || bridgeFailure.isNull()) {
        co_return;
    }
    error_ = l10n::appText(QStringLiteral("系统播放控制初始化失败：") + bridgeFailure,
                           QStringLiteral("Failed to initialize system playback controls: ") +
                               bridgeFailure);
    notifyListeners();
}

QCoro::Task<> RadioController::restoreSession() {
    const QPointer guard(this);
    const std::optional<QString> token = co_await readSavedSessionToken();
    if (!guard) {
        co_return;
    }
    api_->setToken(token);
    if (!token) {
        co_return;
    }

    try {
        // The cached account first, so its data shows even without a network.
        if (const auto cached = preferences_->getString(profileCacheStorageKey())) {
            Json profile = Json::parse(cached->toStdString());
            if (!profile.is_object()) {
                throw std::invalid_argument("Invalid profile cache");
            }
            loadAccount(std::move(profile));
        }

        Json profile = co_await accountCall(QStringLiteral("GET"), QStringLiteral("me"));
        if (!guard) {
            co_return;
        }
        const bool sameAccount = account_ && account_->is_object() && profile.is_object() &&
                                 account_->contains("id") && profile.contains("id") &&
                                 (*account_)["id"] == profile["id"];
        if (sameAccount) {
            account_ = std::move(profile);
        } else {
            loadAccount(std::move(profile));
        }

        co_await refreshState();
    } catch (const SessionExpiredException &) {
        // The account wrapper has already signed this device out.
    }
}

QCoro::Task<std::optional<QString>> RadioController::readSavedSessionToken() {
    const MethodChannel channel(messenger_, kCredentialsChannel);
    const EncodableValue key = (QStringLiteral("radio-token-") + api_->origin()).toStdString();
    bool unreadable = false;
    EncodableValue answer;
    try {
        answer = co_await withTimeLimit(
            channel.invokeMethod(QStringLiteral("readSessionToken"), key), kCredentialsLimit);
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
    co_return QString::fromStdString(answer.get<std::string>());
}
