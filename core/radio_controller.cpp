#include "core/radio_controller.h"

#include "base/errors/error_text.h"
#include "base/errors/network_failure.h"
#include "core/account/account_session.h"
#include "core/alarms/alarm_scheduler.h"
#include "core/api/radio_api.h"
#include "core/catalogue/station_catalogue.h"
#include "core/host/host_playback_bridge.h"
#include "core/location/local_location_service.h"
#include "core/playback/playback_session.h"
#include "core/playback/playback_ui_notifier.h"
#include "platform/detached_task.h"
#include "platform/net/relay_audio_player.h"
#include "platform/process_ffmpeg_session_runner.h"
#include "recording/kit_mp3_encoding.h"
#include "recording/stream_recorder.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace {

constexpr auto kSyncRetryInterval = 30s;
constexpr auto kDeviceLocationBudget = 10s;
constexpr auto kIpLocationBudget = 6s;

// The sign-in refreshes the hidden stations only for their effect.
QCoro::Task<> discardVisibilityChange(QCoro::Task<bool> refresh) {
    co_await std::move(refresh);
}

} // namespace

RadioController::RadioController(std::unique_ptr<RadioApi> api, RadioControllerServices services,
                                 QObject *parent)
    : QObject(parent), preferences_(services.preferences), messenger_(services.messenger),
      directories_(std::move(services.directories)), clock_(std::move(services.clock)) {
    if (!clock_) {
        clock_ = std::make_unique<Clock>();
    }
    // The player carries the loopback relay for the stream proxy; disposing it stops both.
    relayPlayer_ = new RelayAudioPlayer(std::move(services.player), this);
    player_ = relayPlayer_;
    playbackNotifier_ = new PlaybackUiNotifier(this);
    api_ = std::move(api);
    account_ = new AccountSession(
        *api_, *preferences_, messenger_, *player_,
        AccountSessionHooks{
            .adoptCachedStations =
                [this](const nlohmann::ordered_json &stations) {
                    catalogue_->adoptCachedStations(stations);
                },
            .signedOut =
                [this](const QString &banner) {
                    error_ = banner;
                    ready_ = true;
                    notifyParts(kAccount);
                },
            .notifyChanged =
                [this](bool stationsAdopted) {
                    notifyParts(stationsAdopted ? kAccount | kCatalogue : kAccount);
                },
            .setBanner = [this](std::optional<QString> banner) { error_ = std::move(banner); },
            .markReady = [this] { ready_ = true; },
            .refreshStationVisibility =
                [this] { return discardVisibilityChange(refreshStationVisibility()); },
            .knownStation =
                [this](const QString &stationId) -> std::optional<nlohmann::ordered_json> {
                const auto &known = catalogue_->stationsById();
                const auto it = known.find(stationId);
                if (it == known.end()) {
                    return std::nullopt;
                }
                return it->second.toJson();
            },
            .hydrate = [this] { return hydrate(); },
            .currentStationId = [this]() -> std::optional<QString> {
                const auto &current = playback_->station();
                if (!current) {
                    return std::nullopt;
                }
                return current->id();
            },
            .initializing = [this] { return initializing_; },
        },
        this);
    account_->useSecureStorage(services.secureStorage);
    account_->setClock(*clock_);
    locationService_ = std::make_unique<LocalLocationService>(
        std::move(services.locationSteps), services.ipLookupUrl,
        LocalLocationBudgets{.native = kDeviceLocationBudget, .ip = kIpLocationBudget});
    catalogue_ = new StationCatalogue(*api_, *preferences_, *locationService_,
                                      StationCatalogueHooks{
                                          .notifyChanged = [this] { notifyParts(kCatalogue); },
                                          .showBanner =
                                              [this](const QString &message) {
                                                  error_ = message;
                                                  notifyListeners();
                                              },
                                      },
                                      this);
    host_ = new HostPlaybackBridge(
        services.messenger,
        HostPlaybackHooks{
            .disposed = [this] { return disposed_; },
            .station = [this] { return station(); },
            .playing = [this] { return player_->playing(); },
            .knownStation = [this](const QString &id) -> std::optional<Station> {
                const auto &known = stationsById();
                const auto it = known.find(id);
                return it == known.end() ? std::nullopt : std::optional(it->second);
            },
            .fetchStation = [this](QString id) { return catalogue_->fetchStation(std::move(id)); },
            .recent = [this] { return recent(); },
            .favorites = [this] { return favorites(); },
            .stations = [this] { return stations(); },
            .play =
                [this](Station station, QList<Station> queue) {
                    return play(std::move(station), std::move(queue));
                },
            .playAlarm = [this](Station station) { return playAlarm(std::move(station)); },
            .togglePlayback = [this] { return togglePlayback(); },
            .skip = [this](int delta) { return skip(delta); },
            .commandFailed =
                [this](const QString &message) {
                    error_ = message;
                    notifyListeners();
                },
        },
        this);
    auto *ffmpeg = new ProcessFfmpegSessionRunner(QStringLiteral("ffmpeg"), this);
    recorder_ = new StreamRecorder([this] { notifyPlayback(); },
                                   StreamRecorderSettings{
                                       .createClient = StreamRecorder::defaultClientFactory(),
                                       .startEncoder = KitMp3Encoding::starter(*ffmpeg),
                                   },
                                   this);
    playback_ = new PlaybackSession(
        *player_, *recorder_, *clock_, directories_.applicationSupport,
        PlaybackSessionHooks{
            .beforePlay = [this] { return beforePlay(); },
            .activateAudio = [this] { return host_->activateAudio(); },
            .recordPlay =
                [this](QString stationId) { return account_->recordPlay(std::move(stationId)); },
            .setBanner = [this](std::optional<QString> message) { error_ = std::move(message); },
            .notifyPlayback = [this] { notifyPlayback(); },
            .notifyChanged = [this] { notifyParts(kPlayback); },
        },
        this);

    // Re-armed on each tick, so every wait goes through the clock.
    syncRetryTimer_.setObjectName(QStringLiteral("syncRetryTimer"));
    syncRetryTimer_.setSingleShot(true);
    connect(&syncRetryTimer_, &QTimer::timeout, this, [this] {
        clock_->start(syncRetryTimer_, kSyncRetryInterval);
        runDetached(this, retryPendingSync());
    });
    clock_->start(syncRetryTimer_, kSyncRetryInterval);

    playSubscription_ = player_->subscribeState(this, [this](PlayerState state) {
        account_->observeFavoritePlayback(state);
        notifyPlayback();
    });
    alarms_ = new AlarmScheduler(
        *player_, *api_, *preferences_, messenger_, *clock_,
        AlarmSchedulerHooks{
            .document = [this]() -> const AccountState & { return account_->state(); },
            .stationsById = [this]() -> const std::map<QString, Station> & {
                return stationsById();
            },
            .ready = [this] { return ready_ && !disposed_; },
            .play = [this](Station station) { return playAlarmStation(std::move(station)); },
            .setBanner = [this](QString message) { error_ = std::move(message); },
            .notify = [this](bool scheduleAgain) { notifyAll(scheduleAgain); },
        },
        this);
    settings_ = new DeviceSettings(
        *preferences_, [this](const std::optional<QUrl> &proxy) { applyStreamProxy(proxy); }, this);
    connect(settings_, &DeviceSettings::changed, this, &RadioController::notifyListeners);
}

RadioController::~RadioController() {
    dispose();
}

void RadioController::notifyListeners() {
    notifyAll(true);
}

void RadioController::notifyAll(bool scheduleAlarms) {
    if (disposed_) {
        return;
    }
    const QPointer guard(this);
    emit changed();
    // A listener may have disposed or deleted the controller.
    if (!guard || disposed_) {
        return;
    }
    host_->publishPlayback();
    if (scheduleAlarms && ready_ && !initializing_) {
        runDetached(this, alarms_->scheduleAlarms());
    }
}

void RadioController::notifyParts(unsigned parts) {
    if (disposed_) {
        return;
    }
    const QPointer guard(this);
    const std::pair<Part, void (RadioController::*)()> signalsOfParts[] = {
        {kCatalogue, &RadioController::catalogueChanged},
        {kPlayback, &RadioController::playbackChanged},
        {kAccount, &RadioController::accountChanged},
    };
    for (const auto &[part, signal] : signalsOfParts) {
        if ((parts & part) != 0U) {
            (this->*signal)();
            if (!guard || disposed_) {
                return;
            }
        }
    }
    notifyListeners();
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
    host_->publishPlayback();
}

void RadioController::dispose() {
    if (disposed_) {
        return;
    }
    host_->dispose();
    disposed_ = true;
    playbackNotifier_->dispose();
    playback_->dispose();
    catalogue_->dispose();
    alarms_->dispose();
    runDetached(this, recorder_->close());
    syncRetryTimer_.stop();
    account_->dispose();
    disconnect(playSubscription_);
    player_->dispose();
    api_->close();
    disconnect(this, &RadioController::changed, nullptr, nullptr);
    disconnect(this, &RadioController::catalogueChanged, nullptr, nullptr);
    disconnect(this, &RadioController::playbackChanged, nullptr, nullptr);
    disconnect(this, &RadioController::accountChanged, nullptr, nullptr);
}

QCoro::Task<> RadioController::retryPendingSync() {
    if (initializing_ || disposed_ || !account_->syncDue()) {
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
