// The steps where the session, the document, the listening time and the catalogue meet:
// loading an account, signing in, restoring a session, toggling a favorite.
#include "core/radio_controller.h"

#include "base/errors/app_errors.h"
#include "core/account/account_activity.h"
#include "core/account/account_document_store.h"
#include "core/account/account_session.h"
#include "core/account/listening_time_tracker.h"
#include "core/catalogue/station_catalogue.h"
#include "core/playback/playback_session.h"

#include <QPointer>

void RadioController::loadAccount(nlohmann::ordered_json profile) {
    // Everything that can fail comes first, so a bad cache leaves the loaded account as it was.
    AccountDocumentStore::CachedAccount cached = documents_->open(profile);
    if (!session_->holds(profile)) {
        listening_->reset();
    }
    session_->setProfile(std::move(profile));
    const unsigned parts = cached.cache ? kAccount | kCatalogue : kAccount;
    if (cached.cache) {
        catalogue_->adoptCachedStations(cached.stations());
    }
    try {
        documents_->load(std::move(cached));
    } catch (...) {
        notifyParts(parts);
        throw;
    }
    const QPointer guard(this);
    notifyParts(parts);
    if (guard) {
        scheduleAlarms();
    }
}

QCoro::Task<bool> RadioController::restoreCachedSession() {
    const QPointer guard(this);
    const bool saved = co_await session_->restoreToken();
    if (!guard || !saved) {
        co_return false;
    }
    // The cached account, so its data is there even without a network.
    if (auto cached = session_->cachedProfile()) {
        loadAccount(std::move(*cached));
    }
    co_return true;
}

QCoro::Task<> RadioController::confirmRestoredSession() {
    const QPointer guard(this);
    try {
        nlohmann::ordered_json profile =
            co_await session_->accountCall(QStringLiteral("GET"), QStringLiteral("me"));
        if (!guard) {
            co_return;
        }
        if (session_->holds(profile)) {
            session_->setProfile(std::move(profile));
        } else {
            loadAccount(std::move(profile));
        }
        co_await documents_->refreshState();
    } catch (const SessionExpiredException &) {
        // The account call has already signed this device out.
    }
}

QCoro::Task<> RadioController::login(QString account, QString password, QString nickname,
                                     bool registering) {
    activity_->requireIdle();
    const QPointer guard(this);
    AccountActivity::Work signIn = [&, guard]() -> QCoro::Task<> {
        nlohmann::ordered_json profile =
            co_await session_->signIn(account, password, nickname, registering);
        if (!guard) {
            co_return;
        }
        loadAccount(std::move(profile));
        try {
            co_await refreshStationVisibility();
        } catch (...) {
            // The hidden stations are refreshed again later; the sign-in does not depend on them.
        }
        if (!guard) {
            co_return;
        }
        co_await documents_->refreshState();
        if (!guard) {
            co_return;
        }
        becomeReady();
        showBanner(std::nullopt);
        documents_->setOffline(false);
        notifyParts(kAccount);
    };
    co_await activity_->exclusively(AccountActivity::Flag::SigningIn, std::move(signIn));
}

void RadioController::signedOut() {
    documents_->unload();
    listening_->reset();
    becomeReady();
}

QList<Station> RadioController::recent() const {
    return catalogue_->knownStations(documents_->recentStationIds());
}

QCoro::Task<> RadioController::toggleFavorite(Station station) {
    // Time listened so far counts for the favorites before the toggle; the favorites' change
    // then keeps the new ones timed.
    listening_->accrue();
    co_await documents_->toggleFavorite(station.id());
}

QList<Station> RadioController::favorites() const {
    return catalogue_->knownStations(documents_->favoriteStationIds(std::nullopt, stationName()));
}

QList<Station> RadioController::favoritesInGroup(const QString &groupId) const {
    return catalogue_->knownStations(documents_->favoriteStationIds(groupId, stationName()));
}

void RadioController::timeListening(PlayerState state) {
    const auto &current = playback_->station();
    listening_->observe(state, current ? std::optional(current->id()) : std::nullopt);
}

std::function<QString(const QString &)> RadioController::stationName() const {
    return [this](const QString &stationId) {
        const auto &known = catalogue_->stationsById();
        const auto it = known.find(stationId);
        return it == known.end() ? QString() : it->second.name();
    };
}
