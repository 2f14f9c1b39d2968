/*
 * Builds the app's parts, connects their signals to one set of notifications and shuts them down
 * in order. A part's change goes through notifyParts() to that part's signal, then to changed()
 * and last to the host; player and recorder ticks take the shorter path through notifyPlayback().
 * The alarm tick drives both the alarms and the recording schedules, which becomeReady() starts.
 * shutDown() awaits the listening time and the recording before it calls dispose(). The shared
 * flag disposed_ silences later notifications.
 */
#include "core/radio_controller.h"

#include "base/errors/error_text.h"
#include "core/account/account_activity.h"
#include "core/account/account_document_store.h"
#include "core/account/account_session.h"
#include "core/account/listening_time_tracker.h"
#include "core/alarms/alarm_scheduler.h"
#include "core/alarms/china_workday_source.h"
#include "core/api/radio_api.h"
#include "core/catalogue/station_catalogue.h"
#include "core/host/host_playback_bridge.h"
#include "core/host/host_quit_channel.h"
#include "core/host/host_title_channel.h"
#include "core/location/local_location_service.h"
#include "core/playback/playback_session.h"
#include "core/playback/playback_ui_notifier.h"
#include "core/rewind/live_rewind.h"
#include "core/schedule/recording_scheduler.h"
#include "core/settings/loudness_settings.h"
#include "platform/detached_task.h"
#include "platform/net/relay_audio_player.h"
#include "platform/process_ffmpeg_session_runner.h"
#include "recording/kit_mp3_encoding.h"
#include "recording/recordings_folder.h"
#include "recording/stream_recorder.h"

#include <QDebug>
#include <QPointer>
#include <QStandardPaths>

using namespace std::chrono_literals;

namespace {

constexpr auto kDeviceLocationBudget = 10s;
constexpr auto kIpLocationBudget = 6s;

} // namespace

// Parts take references to parts made before them, so the order of construction matters. Those
// with this as parent are deleted by the QObject destructor, after the unique_ptr members such as
// clock_ and api_ are gone, so a part's own destructor must not use these.
RadioController::RadioController(std::unique_ptr<RadioApi> api, RadioControllerServices services,
                                 QObject *parent)
    : QObject(parent), api_(std::move(api)), preferences_(services.preferences),
      messenger_(services.messenger), directories_(std::move(services.directories)),
      clock_(std::move(services.clock)), ffmpeg_(std::move(services.ffmpeg)),
      recorder_(std::move(services.recorder)) {
    if (!clock_) {
        clock_ = std::make_unique<Clock>();
    }
    if (!ffmpeg_) {
        ffmpeg_ = std::make_unique<ProcessFfmpegSessionRunner>();
    }
    // The default recorder borrows the runner and the clock, so both must be filled in by now.
    if (!recorder_) {
        recorder_ = std::make_unique<StreamRecorder>(StreamRecorderSettings{
            .createClient = StreamRecorder::defaultClientFactory(),
            .startEncoder = KitMp3Encoding::starter(*ffmpeg_),
            .clock = clock_.get(),
        });
    }
    // The player carries the loopback relay for the stream proxy; disposing it stops both.
    relayPlayer_ = new RelayAudioPlayer(std::move(services.player), this);
    player_ = relayPlayer_;
    playbackNotifier_ = new PlaybackUiNotifier(this);
    activity_ = new AccountActivity(this);
    session_ = new AccountSession(*api_, *preferences_, messenger_, services.secureStorage,
                                  *activity_, *clock_, this);
    // catalogue_ is still null here. The knownStations callback reads it when it runs, so the
    // store must not ask for stations before the catalogue is created below.
    documents_ = new AccountDocumentStore(
        *preferences_, *session_, *activity_, *clock_,
        AccountCatalogueRequests{
            .knownStations =
                [this](const QStringList &stationIds) {
                    nlohmann::ordered_json stored = nlohmann::ordered_json::array();
                    for (const Station &station : catalogue_->knownStations(stationIds)) {
                        stored.push_back(station.toJson());
                    }
                    return stored;
                },
            .hydrate = [this] { return hydrate(); },
        },
        this);
    listening_ = new ListeningTimeTracker(*documents_, *clock_, this);
    locationService_ = std::make_unique<LocalLocationService>(
        std::move(services.locationSteps), services.ipLookupUrl,
        LocalLocationBudgets{.native = kDeviceLocationBudget, .ip = kIpLocationBudget});
    catalogue_ = new StationCatalogue(*api_, *preferences_, *locationService_, this);
    readyLatch_ = new Latch(this);
    host_ = new HostPlaybackBridge(
        messenger_, [this](HostCommand command) { return runHostCommand(std::move(command)); },
        this);
    playback_ = new PlaybackSession(*player_, *clock_, directories_.applicationSupport, this);
    // The callback runs once during this call, so what notifyPlayback() uses must already exist:
    // the notifier, the host bridge and playback_. Subscribing above them would dereference null
    // pointers.
    playSubscription_ = player_->subscribeState(this, [this](PlayerState state) {
        timeListening(state);
        // The current state arrives once before the titles exist; they read it themselves.
        if (titles_) {
            titles_->setHearing(state.heard());
        }
        notifyPlayback();
    });
    workdays_ = new ChinaWorkdaySource(*api_, *preferences_, *clock_, this);
    alarms_ = new AlarmScheduler(*player_, *workdays_, messenger_, *clock_, this);
    recordingSchedules_ =
        new RecordingScheduler(*preferences_, messenger_, *clock_, *workdays_, this);
    loudness_ = new LoudnessSettings(*preferences_, this);
    scheduledRecordingStop_.setObjectName(QStringLiteral("scheduledRecordingStop"));
    scheduledRecordingStop_.setSingleShot(true);
    connect(&scheduledRecordingStop_, &QTimer::timeout, this,
            &RadioController::endScheduledRecording);
    settings_ = new DeviceSettings(*preferences_, this);
    rewind_ = new LiveRewind(*player_, *preferences_, *clock_, recordingsFolder(),
                             QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                 QStringLiteral("/rewind"),
                             this);
    titles_ = new TrackTitles(*preferences_, *clock_, this);
    // Makes up for the state that arrived while titles_ was null; later ones come through the
    // subscription.
    titles_->setHearing(player_->state().heard());
    titles_->load();
    titleChannel_ = new HostTitleChannel(messenger_, this);
    quitChannel_ = new HostQuitChannel(
        messenger_, [this] { return shutDown(); }, this);
    // Connected last because the slots reach across parts: the alarm tick, for example, reads
    // documents_, catalogue_ and recordingSchedules_.
    connectParts();
}

void RadioController::connectParts() {
    const auto catalogue = [this] { notifyParts(kCatalogue); };
    const auto playback = [this] { notifyParts(kPlayback); };
    const auto account = [this] { notifyParts(kAccount); };
    connect(settings_, &DeviceSettings::changed, this, &RadioController::notifyListeners);
    connect(settings_, &DeviceSettings::proxyChanged, this, &RadioController::applyStreamProxy);
    connect(rewind_, &LiveRewind::changed, this, &RadioController::notifyListeners);
    connect(recorder_.get(), &StreamRecorder::stateChanged, this, &RadioController::notifyPlayback);

    // Qt calls slots in the order they were connected, so listeners are notified before the alarms
    // are rescheduled. If a listener disposes the controller, scheduleAlarms() sees the flag and
    // does nothing.
    connect(catalogue_, &StationCatalogue::changed, this, catalogue);
    connect(catalogue_, &StationCatalogue::changed, this, &RadioController::scheduleAlarms);
    connect(catalogue_, &StationCatalogue::failed, this, &RadioController::reportFailure);

    connect(host_, &HostPlaybackBridge::failed, this, &RadioController::reportFailure);

    connect(playback_, &PlaybackSession::changed, this, playback);
    connect(playback_, &PlaybackSession::ticked, this, &RadioController::notifyPlayback);
    connect(playback_, &PlaybackSession::bannerChanged, this, &RadioController::showBanner);
    connect(playback_, &PlaybackSession::sleepExpired, this,
            [this] { runDetached(this, stopRecording(QStringLiteral("sleep_timer"))); });

    connect(alarms_, &AlarmScheduler::changed, this, [this](bool scheduleAgain) {
        // A listener may delete the controller during notifyListeners(), so the guard is tested
        // before another member function is called. Mere disposal is caught inside
        // scheduleAlarms().
        const QPointer guard(this);
        notifyListeners();
        if (guard && scheduleAgain) {
            scheduleAlarms();
        }
    });
    connect(alarms_, &AlarmScheduler::bannerChanged, this, &RadioController::showBanner);
    connect(alarms_, &AlarmScheduler::alarmDue, this,
            [this](const Station &station) { runDetached(this, ringDueAlarm(station)); });
    // Scheduled recordings start from the same tick, after the alarms.
    connect(alarms_, &AlarmScheduler::ticked, this, [this] {
        const QPointer guard(this);
        alarms_->checkAlarms(documents_->state(), catalogue_->stationsById());
        if (guard && !disposed_) {
            checkRecordingSchedules();
        }
    });
    connect(recordingSchedules_, &RecordingScheduler::changed, this,
            &RadioController::notifyListeners);
    // Recording schedules are checked on the alarm tick, so the alarm scheduler is told whether
    // any start is pending.
    connect(recordingSchedules_, &RecordingScheduler::nextStartsChanged, this,
            [this] { alarms_->setOthersWaiting(!recordingSchedules_->nextStarts().empty()); });
    connect(loudness_, &LoudnessSettings::changed, this, &RadioController::notifyListeners);

    connect(activity_, &AccountActivity::changed, this, account);
    connect(session_, &AccountSession::changed, this, account);
    connect(session_, &AccountSession::bannerChanged, this, &RadioController::showBanner);
    connect(session_, &AccountSession::signedOut, this, &RadioController::signedOut);
    // The banner is set before the notification, so listeners that read error() during it find the
    // new message.
    connect(session_, &AccountSession::rejected, this, [this](const QString &banner) {
        documents_->setOffline(false);
        showBanner(banner);
        notifyParts(kAccount);
    });
    connect(documents_, &AccountDocumentStore::changed, this, account);
    connect(documents_, &AccountDocumentStore::changed, this, &RadioController::scheduleAlarms);
    connect(documents_, &AccountDocumentStore::bannerChanged, this, &RadioController::showBanner);
    connect(documents_, &AccountDocumentStore::failed, this, &RadioController::reportFailure);
    // Only favorites are timed.
    connect(documents_, &AccountDocumentStore::favoritesChanged, this, [this] {
        listening_->keepFavoritesOnly();
        // Uses the current player state, so a station made a favorite while it plays need not wait
        // for the next state change to be timed.
        timeListening(player_->state());
    });
    connectTitles();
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
    host_->publishPlayback(playback_->station(), player_->playing());
}

// Requests made before the controller is ready or during start-up are dropped, not queued;
// becomeReady() asks again itself.
void RadioController::scheduleAlarms() {
    if (ready_ && !disposed_ && !activity_->starting()) {
        runDetached(this, alarms_->scheduleAlarms(documents_->state(), catalogue_->stationsById()));
    }
}

// The mask lets several parts share one changed(). With kCatalogue | kAccount, which is 5, 5 & 1
// emits catalogueChanged(), 5 & 2 is 0 and skips playbackChanged(), 5 & 4 emits accountChanged(),
// and changed() follows once.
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
            // The guard is tested first because disposed_ cannot be read once the controller is
            // deleted. Returning here also skips changed().
            if (!guard || disposed_) {
                return;
            }
        }
    }
    notifyListeners();
}

void RadioController::showBanner(std::optional<QString> message) {
    error_ = std::move(message);
}

void RadioController::reportFailure(const QString &message) {
    showBanner(message);
    notifyListeners();
}

// Ticks still reach the host from here, although changed() is not emitted.
void RadioController::notifyPlayback() {
    if (disposed_) {
        return;
    }
    const QPointer guard(this);
    playbackNotifier_->notifyListeners();
    if (!guard || disposed_) {
        return;
    }
    host_->publishPlayback(playback_->station(), player_->playing());
}

void RadioController::dispose() {
    if (disposed_) {
        return;
    }
    host_->dispose();
    disposed_ = true;
    // disposed_ is already set when the latches open, so a coroutine that resumes from one can see
    // that the controller has ended.
    readyLatch_->open();
    if (hostCommandsTaken_) {
        hostCommandsTaken_->open();
    }
    playbackNotifier_->dispose();
    playback_->dispose();
    catalogue_->dispose();
    alarms_->dispose();
    recordingSchedules_->dispose();
    scheduledRecordingStop_.stop();
    // Nothing waits for this close. shutDown() awaits one first and then comes here, so on that
    // path close() is called twice.
    runDetached(this, recorder_->close());
    documents_->dispose();
    listening_->dispose();
    // Cut before the player is disposed, so that a state reported while it stops does not reach
    // parts disposed above.
    disconnect(playSubscription_);
    player_->dispose();
    api_->close();
    // Drops the listeners of these four signals. The connections from the parts to the controller
    // stay, and the disposed_ checks silence the notifications they ask for.
    disconnect(this, &RadioController::changed, nullptr, nullptr);
    disconnect(this, &RadioController::catalogueChanged, nullptr, nullptr);
    disconnect(this, &RadioController::playbackChanged, nullptr, nullptr);
    disconnect(this, &RadioController::accountChanged, nullptr, nullptr);
}

QCoro::Task<> RadioController::shutDown() {
    if (disposed_) {
        co_return;
    }
    const QPointer guard(this);
    // Nothing new may start while the running recording finishes.
    alarms_->dispose();
    // dispose() disposes both schedulers again at the end, so they must accept a second call.
    recordingSchedules_->dispose();
    scheduledRecordingStop_.stop();
    // Has its own try block, so that a failed checkpoint is logged and the recording is still
    // finished.
    try {
        co_await listening_->checkpoint();
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Listening time not stored at the end: ") +
                                    errorText(std::current_exception());
    }
    // The controller may have been deleted or disposed during the wait, so no member is touched
    // before this test.
    if (!guard || disposed_) {
        co_return;
    }
    try {
        co_await recorder_->close();
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Recording not finished at the end: ") +
                                    errorText(std::current_exception());
    }
    // Only deletion has to be ruled out here, as dispose() itself returns when it has already run.
    if (guard) {
        dispose();
    }
}

// ready_ is set before the latch opens, so a waiter that resumes finds it true. The latch opens
// even after disposal, while the test that follows keeps disposed schedulers from being started.
void RadioController::becomeReady() {
    ready_ = true;
    readyLatch_->open();
    if (disposed_) {
        return;
    }
    alarms_->start();
    recordingSchedules_->start();
    scheduleAlarms();
}
