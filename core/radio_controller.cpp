#include "core/radio_controller.h"

#include "core/account/sync_engine.h"
#include "core/api/error_text.h"
#include "core/api/network_failure.h"
#include "core/api/radio_api.h"
#include "core/host/ios_radio_bridge.h"
#include "core/location/local_location_service.h"
#include "core/playback/playback_ui_notifier.h"
#include "platform/net/relay_audio_player.h"
#include "recording/stream_recorder.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace {

constexpr auto kSyncRetryInterval = 30s;
constexpr auto kAlarmTickInterval = 1s;
constexpr auto kListeningCheckpointInterval = 600s;
constexpr auto kDeviceLocationBudget = 10s;
constexpr auto kIpLocationBudget = 6s;

const QString kUnknownSourceError = QStringLiteral("Unknown source error");

} // namespace

RadioController::RadioController(std::unique_ptr<RadioApi> api, RadioControllerServices services,
                                 QObject *parent)
    : QObject(parent), preferences_(services.preferences), messenger_(services.messenger),
      directories_(std::move(services.directories)) {
    // The player carries the loopback relay for the stream proxy; disposing it stops both.
    relayPlayer_ = new RelayAudioPlayer(std::move(services.player), this);
    player_ = relayPlayer_;
    playbackNotifier_ = new PlaybackUiNotifier(this);
    state_ = emptyState();
    api_ = std::move(api);
    locationService_ = std::make_unique<LocalLocationService>(
        std::move(services.locationSteps), services.ipLookupUrl,
        LocalLocationBudgets{.native = kDeviceLocationBudget, .ip = kIpLocationBudget});
    ios_ = new IosRadioBridge(
        services.messenger,
        [this](QList<EncodableValue> commands) { return handleIOSCommands(std::move(commands)); },
        this);
    recorder_ = new StreamRecorder([this] { notifyPlayback(); }, this);

    connect(&syncRetryTimer_, &QTimer::timeout, this, [this] { retryPendingSync(); });
    syncRetryTimer_.start(kSyncRetryInterval);

    playSubscription_ = player_->subscribeState(this, [this](PlayerState state) {
        observeFavoritePlayback(state);
        notifyPlayback();
    });
    errorSubscription_ =
        connect(player_, &AudioPlayer::errorOccurred, this, [this](const PlayerError &error) {
            const QString message =
                error.message && !error.message->isEmpty() ? *error.message : kUnknownSourceError;
            playbackFailure(QString::number(error.code), message);
        });

    connect(&alarmTicker_, &QTimer::timeout, this, [this] { checkAlarms(); });
    alarmTicker_.start(kAlarmTickInterval);
    connect(&listeningCheckpointTimer_, &QTimer::timeout, this,
            [this] { queueFavoritePlaybackCheckpoint(); });
    listeningCheckpointTimer_.start(kListeningCheckpointInterval);

    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, [this] { reconnect(); });
    attemptResetTimer_.setSingleShot(true);
    connect(&attemptResetTimer_, &QTimer::timeout, this, [this] { reconnectAttempts_ = 0; });
    sleepTimer_.setSingleShot(true);
    connect(&sleepTimer_, &QTimer::timeout, this, [this] { expireSleepTimer(); });
    connect(&sleepTicker_, &QTimer::timeout, this, [this] { notifyPlayback(); });
    deferredSyncTimer_.setSingleShot(true);
}

RadioController::~RadioController() {
    dispose();
}

void RadioController::notifyListeners() {
    if (disposed_) {
        return;
    }
    const QPointer guard(this);
    emit changed();
    // A listener may have disposed or deleted the controller.
    if (!guard || disposed_) {
        return;
    }
    publishIosPlayback();
    if (ready_ && !initializing_) {
        scheduleAlarms();
    }
}

void RadioController::notifyPlayback() {
    if (disposed_) {
        return;
    }
    const QPointer guard(this);
    playbackNotifier_->notifyListeners();
    if (!guard || disposed_) {
        return;
    }
    publishIosPlayback();
}

void RadioController::dispose() {
    if (disposed_) {
        return;
    }
    ios_->stop();
    ios_->dispose();
    disposed_ = true;
    playbackNotifier_->dispose();
    playbackWanted_ = false;
    reconnectTimer_.stop();
    attemptResetTimer_.stop();
    alarmTicker_.stop();
    recorder_->close();
    sleepTimer_.stop();
    sleepTicker_.stop();
    syncRetryTimer_.stop();
    deferredSyncTimer_.stop();
    listeningCheckpointTimer_.stop();
    resetFavoritePlaybackTracking();
    disconnect(playSubscription_);
    disconnect(errorSubscription_);
    player_->dispose();
    api_->close();
    disconnect(this, &RadioController::changed, nullptr, nullptr);
}

QCoro::Task<> RadioController::retryPendingSync() {
    const bool due = syncEngine_ && syncEngine_->pending() && !syncEngine_->conflict() &&
                     !syncing_ && !initializing_ && account_ && !disposed_ && !signingIn_ &&
                     !deferredSyncTimer_.isActive();
    if (!due) {
        co_return;
    }
    const QPointer guard(this);
    std::exception_ptr failure;
    try {
        co_await refreshState();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !guard || isNetworkClassFailure(failure)) {
        co_return;
    }
    error_ = errorText(failure);
    notifyListeners();
}
