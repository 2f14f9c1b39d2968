// Start-up: from a created controller to a ready one. What this device holds comes first, so
// that the station list shows and the host's queued commands (an alarm that started the app)
// run without waiting for the service; the session is confirmed with the service after.
#include "core/radio_controller.h"

#include "base/errors/app_errors.h"
#include "base/errors/error_text.h"
#include "base/errors/network_failure.h"
#include "base/l10n/l10n.h"
#include "core/account/account_activity.h"
#include "core/account/account_document_store.h"
#include "core/account/account_session.h"
#include "core/catalogue/station_catalogue.h"
#include "core/host/host_playback_bridge.h"
#include "core/rewind/live_rewind.h"
#include "core/startup/retired_feature_cleanup.h"
#include "platform/detached_task.h"
#include "platform/latch.h"
#include "platform/preferences_store.h"
#include "platform/with_time_limit.h"
#include "recording/recordings_folder.h"
#include "recording/stream_recorder.h"

#include <QDebug>
#include <QPointer>

using namespace std::chrono_literals;

namespace {

constexpr auto kStartupVisibilityLimit = 3s;

// Failures and the time limit are ignored: a refresh that outlasts the limit still applies
// its result when it arrives.
QCoro::Task<> refreshVisibilityBriefly(QCoro::Task<bool> refresh) {
    try {
        co_await withTimeLimit(std::move(refresh), kStartupVisibilityLimit);
    } catch (...) {
    }
}

QCoro::Task<> nothing() {
    co_return;
}

} // namespace

QCoro::Task<> RadioController::initialize() {
    const QPointer guard(this);
    activity_->setStarting(true);
    loading_ = true;
    notifyListeners();
    if (!guard) {
        co_return;
    }

    // What a crash or a kill cut off while recording is finished meanwhile.
    runDetached(recorder_.get(), recorder_->recoverInterrupted(recordingsFolder()));

    std::exception_ptr failure;
    bool signedIn = false;
    // Only an earlier session can have left stations that the service has disabled since. The
    // list shows at once from the hidden stations of the last refresh; this one runs alongside
    // and applies its answer whenever it comes.
    QCoro::Task<> visibility = nothing();
    try {
        const bool earlierSession = catalogue_->hasBrowseCache() ||
                                    preferences_->getString(session_->profileCacheStorageKey());
        co_await loadLocalState();
        if (!guard) {
            co_return;
        }
        if (earlierSession) {
            visibility = refreshVisibilityBriefly(refreshStationVisibility(true));
        }
        signedIn = co_await restoreCachedSession();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return;
    }

    co_await takeHostCommands();
    if (!guard) {
        co_return;
    }

    if (signedIn && !failure) {
        try {
            co_await confirmRestoredSession();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard) {
            co_return;
        }
    }
    // The first schedule leaves out the alarms of stations disabled since, when the service
    // said so in time.
    co_await std::move(visibility);
    if (!guard) {
        co_return;
    }

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CredentialStorageException &e) {
            session_->credentialsUnreadable(e.text());
        } catch (...) {
            documents_->setOffline(isNetworkClassFailure(failure));
            showBanner(errorText(failure));
        }
    }

    loading_ = false;
    activity_->setStarting(false);
    becomeReady();
    notifyParts(kCatalogue | kAccount);
    if (!guard) {
        co_return;
    }
    runDetached(this, startSchedules());
}

QCoro::Task<> RadioController::loadLocalState() {
    const QPointer guard(this);
    settings_->load();
    rewind_->load();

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

    catalogue_->loadIndexes();
    catalogue_->loadBrowseCache();
    loading_ = false;
    notifyParts(kCatalogue);
}

QCoro::Task<> RadioController::takeHostCommands() {
    const QPointer guard(this);
    auto *taken = new Latch(this);
    hostCommandsTaken_ = taken;
    runDetached(this, runQueuedHostCommands(taken));
    co_await taken->wait();
    if (guard) {
        taken->deleteLater();
    }
}

QCoro::Task<> RadioController::runQueuedHostCommands(QPointer<Latch> taken) {
    const QPointer guard(this);
    QString failure;
    try {
        co_await host_->ready();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!guard) {
        co_return;
    }
    if (!failure.isNull()) {
        reportFailure(l10n::appText(
            QStringLiteral("系统播放控制初始化失败：") + failure,
            QStringLiteral("Failed to initialize system playback controls: ") + failure));
    }
    if (taken) {
        taken->open();
    }
}
