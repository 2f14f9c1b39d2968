#pragma once

#include "core/account/account_activity.h"
#include "core/account/account_document_store.h"
#include "core/account/account_session.h"
#include "core/api/radio_api.h"
#include "core/catalogue/search_filters.h"
#include "core/catalogue/station_catalogue.h"
#include "core/location/local_location.h"
#include "core/model/account_state.h"
#include "core/model/station.h"
#include "core/playback/playback_session.h"
#include "core/radio_controller_services.h"
#include "core/rewind/live_rewind.h"
#include "core/schedule/recording_scheduler.h"
#include "core/settings/device_settings.h"
#include "core/settings/loudness_settings.h"
#include "core/titles/track_titles.h"
#include "platform/app_directories.h"
#include "platform/audio_player.h"
#include "platform/latch.h"
#include "recording/recording_info.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class AlarmScheduler;
class ChinaWorkdaySource;
class ListeningTimeTracker;
class Clock;
class FfmpegSessionRunner;
class HostPlaybackBridge;
class HostTitleChannel;
class HostQuitChannel;
class LocalLocationService;
class PlaybackUiNotifier;
class BinaryMessenger;
class PreferencesStore;
class RelayAudioPlayer;
class StreamRecorder;
class SyncEngine;
struct HostCommand;
struct RecordingSchedule;

/// The one observable object of the app: it owns the parts (see docs/architecture.md), gives
/// the screens const access to what they read, and runs the steps that cross parts (play, skip,
/// toggle playback and favorites, sign-in, start-up, alarms, scheduled recordings, keeping the
/// last minutes). A command of one part alone is the part's own. changed() is its notification;
/// receivers run synchronously in the order they connected. catalogueChanged(),
/// playbackChanged() and accountChanged() say which part changed and come just before the
/// changed() of that change. The frequent player, recorder and sleep ticks go to
/// playbackNotifier() only.
class RadioController : public QObject {
    Q_OBJECT

public:
    /// Builds the parts on `services`, subscribes to the player and starts the periodic timers.
    /// Waits for nothing and touches no network; start-up work is initialize().
    RadioController(std::unique_ptr<RadioApi> api, RadioControllerServices services,
                    QObject *parent = nullptr);
    ~RadioController() override;

    // ---- Core: notification and lifecycle -------------------------------------------------

    /// Tells every listener that something changed; nothing once disposed.
    void notifyListeners();
    /// Stops the timers, the recorder, the player and the API client for good.
    void dispose();
    /// The program ends (the host's "quit"): no alarm or scheduled recording starts any more,
    /// the favorite's listening time so far goes into the stored document, the running
    /// recording is finished with the reason "app_closed" and its side file (an HLS
    /// recording's encoding included), then dispose(). Completes once all that is done;
    /// failures are logged, never thrown. Nothing once disposed.
    QCoro::Task<> shutDown();

    // ---- Start-up ----------------------------------------------------------------------------

    /// Brings the controller from created to ready: device settings, caches and the saved
    /// session from this device, then the host's queued commands (an alarm that started the
    /// app rings without waiting for the service), then the session with the service. Run
    /// once; never fails (failures end in the banner, the credential message or the debug
    /// log).
    QCoro::Task<> initialize();

    // ---- The parts -----------------------------------------------------------------------
    // Screens read a part's state through these, and call a part's own commands on it; what
    // crosses parts is below.

    /// The known stations, the Stations tab's list, the hidden stations and the artwork index.
    [[nodiscard]] const StationCatalogue &catalogue() const { return *catalogue_; }
    [[nodiscard]] StationCatalogue &catalogue() { return *catalogue_; }
    /// The synced account document and its edits; change it only through these.
    [[nodiscard]] const AccountDocumentStore &documents() const { return *documents_; }
    [[nodiscard]] AccountDocumentStore &documents() { return *documents_; }
    /// The signed-in profile and the account calls.
    [[nodiscard]] const AccountSession &session() const { return *session_; }
    [[nodiscard]] AccountSession &session() { return *session_; }
    /// The busy flags: starting up, signing in, syncing.
    [[nodiscard]] const AccountActivity &activity() const { return *activity_; }
    /// The station, the queue, the sleep timer and the reconnects.
    [[nodiscard]] const PlaybackSession &playback() const { return *playback_; }
    [[nodiscard]] PlaybackSession &playback() { return *playback_; }
    /// Language and stream proxy; change them with updateDeviceSettings().
    [[nodiscard]] const DeviceSettings &settings() const { return *settings_; }
    /// The song title of the playing stream and the track history.
    [[nodiscard]] const TrackTitles &titles() const { return *titles_; }
    [[nodiscard]] TrackTitles &titles() { return *titles_; }
    /// This device's rewind minutes and the playing station's back buffer.
    [[nodiscard]] const LiveRewind &rewind() const { return *rewind_; }
    [[nodiscard]] LiveRewind &rewind() { return *rewind_; }
    /// Loudness levelling and the stations' volume offsets; change them here (they apply to
    /// the player at once).
    [[nodiscard]] const LoudnessSettings &loudness() const { return *loudness_; }
    /// This device's recording schedules.
    [[nodiscard]] const RecordingScheduler &recordingSchedules() const {
        return *recordingSchedules_;
    }
    [[nodiscard]] RecordingScheduler &recordingSchedules() { return *recordingSchedules_; }

    /// The host's playback commands; resume() runs those queued while the app was away.
    [[nodiscard]] HostPlaybackBridge &hostCommands() { return *host_; }
    /// The China workday calendar the alarms and the recording schedules share.
    [[nodiscard]] ChinaWorkdaySource &workdays() { return *workdays_; }

    /// App's end of the channels to the host (the recordings page opens files over it).
    [[nodiscard]] BinaryMessenger *messenger() const { return messenger_; }
    [[nodiscard]] RadioApi &api() const { return *api_; }
    [[nodiscard]] AudioPlayer &player() const { return *player_; }
    [[nodiscard]] PlaybackUiNotifier &playbackNotifier() const { return *playbackNotifier_; }
    [[nodiscard]] StreamRecorder &recorder() const { return *recorder_; }

    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] bool disposed() const { return disposed_; }
    [[nodiscard]] bool loading() const { return loading_; }

    /// The home screen's banner message; the screens clear it (Close) or set it.
    [[nodiscard]] const std::optional<QString> &error() const { return error_; }
    void setError(std::optional<QString> message) { showBanner(std::move(message)); }

    // ---- Host bridge -------------------------------------------------------------------------

    // ---- Catalogue ---------------------------------------------------------------------------

    /// Makes sure every station the account document refers to is known, with a logo.
    QCoro::Task<> hydrate();
    /// Fetches the disabled stations and removes them everywhere; true when the set changed.
    /// Without `force`, asks nothing while no station is known, listed or playing.
    QCoro::Task<bool> refreshStationVisibility(bool force = false);

    // ---- Account -------------------------------------------------------------------------

    /// Signs in (`registering` false) or creates the account and signs in; `nickname` is sent
    /// only when registering. Saves the token in the keychain, loads the account and runs its
    /// first sync, whose failure fails the sign-in although the account stays loaded.
    QCoro::Task<> login(QString account, QString password, QString nickname = {},
                        bool registering = false);

    /// An edit of the account document: `change` gets a copy to change in place.
    using StateChange = std::function<void(AccountState &document)>;
    /// The recent plays, newest first; plays of stations the app does not know are left out.
    [[nodiscard]] QList<Station> recent() const;
    /// Adds the station to the favorites, or removes it; refused while signed out.
    QCoro::Task<> toggleFavorite(Station station);
    /// The favorites of every group, in the sort in force; unknown stations are left out.
    [[nodiscard]] QList<Station> favorites() const;
    /// The favorites of one group, in the sort in force.
    [[nodiscard]] QList<Station> favoritesInGroup(const QString &groupId) const;

    // ---- Alarms ------------------------------------------------------------------------------

    /// Sends the whole alarm schedule to the host again, once ready; does not wait.
    void refreshAlarmSchedule();
    /// Starts an alarm: the ramp's start volume when the settings ask for a ramp, then
    /// `station` alone as the queue, then the ramp.
    QCoro::Task<> playAlarm(Station station);

    // ---- Device settings ---------------------------------------------------------------------

    /// Named arguments of updateDeviceSettings(); a missing one keeps the current value.
    using DeviceSettingsUpdate = DeviceSettings::Update;
    /// Sets the language ("system" or a language code) and the playback proxy switch and URL,
    /// applies them and stores them on this device. A bad language or proxy is refused with
    /// std::invalid_argument before anything changes; a refused store fails with
    /// std::filesystem::filesystem_error, the new values staying in effect for this run.
    QCoro::Task<> updateDeviceSettings(DeviceSettingsUpdate update);

    // ---- Playback ------------------------------------------------------------------------

    /// Whether a play ends a running alarm volume ramp: an alarm's own play keeps it.
    enum class AlarmFade { End, Keep };
    /// Plays `station` with `queue` as the play queue. Fails before anything is loaded when the
    /// host refuses to activate audio or the recorder is still connecting. A stream that fails
    /// to load or start is reported and retried, not thrown.
    QCoro::Task<> play(Station station, QList<Station> queue, AlarmFade fade = AlarmFade::End);
    /// Plays the station `delta` places away in the queue, wrapping around.
    QCoro::Task<> skip(int delta);
    /// Pauses, resumes, or reloads the current station.
    QCoro::Task<> togglePlayback();
    /// Starts recording the playing station, or stops the running recording.
    QCoro::Task<> toggleRecording();
    /// The folder recordings are saved in: "recordings" in the documents folder.
    [[nodiscard]] QString recordingsFolder() const;

    // ---- Song titles (radio_controller_titles.cpp) ---------------------------------------
    /// Empties the track history; throws a file-system error when the store refuses.
    void clearTrackHistory();

    // ---- Live rewind (kept on this device) ------------------------------------------------
    /// Plays on from `secondsBehind` behind the newest audio of the buffer.
    QCoro::Task<> rewind(double secondsBehind);
    QCoro::Task<> backToLive();
    /// Saves the last `minutes` heard of the playing station as a recording; StateError when
    /// nothing is playing or buffered.
    QCoro::Task<RecordingInfo> keepLast(int minutes);

    // ---- Recording schedules and loudness (this device only) ----------------------------

    /// Starts a due schedule's recording: the station played first unless it is silent; the
    /// recording stops at its end. A running recording of another station makes way.
    QCoro::Task<> startScheduledRecording(DueRecording due);
    /// The schedule whose recording runs now; none otherwise.
    [[nodiscard]] const std::optional<QString> &scheduledRecordingId() const {
        return scheduledRecordingId_;
    }

    void setLoudnessLevelling(bool on);
    /// −12..+12 dB for `stationId`, applied at once when it plays.
    void setStationVolumeOffset(const QString &stationId, int db);

signals:
    void changed();
    /// The station lists, the known stations or the hidden ones changed.
    void catalogueChanged();
    /// The station, the queue, the wanted state or the reconnects changed.
    void playbackChanged();
    /// The profile, the account document or the sign-in state changed.
    void accountChanged();
    /// The track history changed.
    void trackHistoryChanged();

private:
    // ---- Core ----------------------------------------------------------------------------
    /// The parts a notification names besides changed().
    enum Part : unsigned { kCatalogue = 1U, kPlayback = 2U, kAccount = 4U };
    /// Emits the signals of `parts`, then notifyListeners().
    void notifyParts(unsigned parts);
    /// Sends the alarm schedule of the document and the known stations to the host when it
    /// changed; once ready and started up, and not disposed. Does not wait.
    void scheduleAlarms();
    /// The light notification; also the recorder's change callback.
    void notifyPlayback();
    /// The parts' signals, connected in one place.
    void connectParts();
    /// The song titles' part: the player's titles in, the views and the host out.
    void connectTitles();
    /// The one place the banner message is set; listeners hear of it with the next
    /// notification.
    void showBanner(std::optional<QString> message);
    /// A failure of background work for the banner, and a notification.
    void reportFailure(const QString &message);
    /// A station's name by id for sorting, "" for an unknown station.
    [[nodiscard]] std::function<QString(const QString &)> stationName() const;

    // ---- Start-up ------------------------------------------------------------------------
    /// Start-up, on this device only: device settings, retired data, the caches and the
    /// station list, which shows once loaded.
    QCoro::Task<> loadLocalState();
    /// Tells the host that the app takes its commands and runs those it queued meanwhile; a
    /// failure ends in the banner. Completes when they have run, or when one of them waits
    /// for the controller to be ready (see waitForStations()).
    QCoro::Task<> takeHostCommands();
    /// The host's "ready" and the commands it answers with; opens `taken` once they have run.
    QCoro::Task<> runQueuedHostCommands(QPointer<Latch> taken);

    // ---- Host commands -------------------------------------------------------------------
    /// One playback command of the host: the station it starts when nothing is current (or
    /// always, for an alarm), then the play, pause, skip or alarm. An alarm whose ring time
    /// has rung already is dropped.
    QCoro::Task<> runHostCommand(HostCommand command);
    /// By id (known, else fetched from the service), else the first recent, favorite or listed
    /// station.
    QCoro::Task<std::optional<Station>> chooseHostStation(std::optional<QString> id);
    /// A host command that found no station during start-up waits until the controller is
    /// ready, when the first station list and the account have arrived; start-up goes on
    /// meanwhile, and the host's later commands wait behind it.
    QCoro::Task<> waitForStations();

    // ---- Account -------------------------------------------------------------------------
    /// Makes `profile` the loaded account: its cached document and stations, a new engine.
    void loadAccount(nlohmann::ordered_json profile);
    /// Start-up, on this device only: the saved token and the cached account. True when a
    /// token was saved.
    QCoro::Task<bool> restoreCachedSession();
    /// Start-up, with the service: the profile check and the first sync of a restored token.
    QCoro::Task<> confirmRestoredSession();
    /// The controller is ready: the schedules start sending and firing, and the alarms' goes
    /// out.
    void becomeReady();
    /// The session signed out: no document and no listening time; ready.
    void signedOut();
    /// Times the current station's listening while it is a playing favorite.
    void timeListening(PlayerState state);

    // ---- Device settings -----------------------------------------------------------------
    /// Hands the proxy in effect to the player's relay and the recorder.
    void applyStreamProxy(const std::optional<QUrl> &proxy);

    // ---- Playback ------------------------------------------------------------------------
    /// Refuses a play while the recorder connects, and ends a recording of another station
    /// than `stationId`.
    QCoro::Task<> releaseRecorder(QString stationId);
    /// Stages a play that started in the recent list; nothing while signed out. A failure only
    /// sets the banner: the station plays on.
    QCoro::Task<> recordRecentPlay(QString stationId);
    QCoro::Task<> stopRecording(QString reason);
    /// An alarm of the tick; a failure goes to the banner.
    QCoro::Task<> ringDueAlarm(Station station);

    // ---- Recording schedules and loudness ------------------------------------------------
    /// One tick of the recording schedules.
    void checkRecordingSchedules();
    /// Once ready: the host's timer jobs, and the recording this run was launched for.
    QCoro::Task<> startSchedules();
    /// Ends the scheduled recording at its planned end, unless something else ended it.
    void endScheduledRecording();
    /// The loudness filter of `stationId` into the player; a failure is only logged.
    QCoro::Task<> applyLoudness(QString stationId);

    // ---- Core fields ---------------------------------------------------------------------
    std::unique_ptr<RadioApi> api_;
    AudioPlayer *player_ = nullptr;
    PlaybackUiNotifier *playbackNotifier_ = nullptr;
    std::unique_ptr<LocalLocationService> locationService_;
    HostPlaybackBridge *host_ = nullptr;
    TrackTitles *titles_ = nullptr;
    HostTitleChannel *titleChannel_ = nullptr;
    HostQuitChannel *quitChannel_ = nullptr;
    PreferencesStore *preferences_ = nullptr;
    BinaryMessenger *messenger_ = nullptr;
    AppDirectories directories_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<FfmpegSessionRunner> ffmpeg_;
    /// Destroyed before the runner and the clock it uses.
    std::unique_ptr<StreamRecorder> recorder_;
    QMetaObject::Connection playSubscription_;
    bool ready_ = false;
    /// Opens with ready_, or on disposal, so that nothing waits for it for ever.
    Latch *readyLatch_ = nullptr;
    /// While start-up runs the host's queued commands.
    QPointer<Latch> hostCommandsTaken_;
    bool disposed_ = false;
    bool loading_ = false;
    std::optional<QString> error_;

    // ---- Catalogue fields ------------------------------------------------------------------
    StationCatalogue *catalogue_ = nullptr;

    // ---- Account fields --------------------------------------------------------------------
    /// The busy flags of the account's parts, and the start-up.
    AccountActivity *activity_ = nullptr;
    AccountSession *session_ = nullptr;
    AccountDocumentStore *documents_ = nullptr;
    ListeningTimeTracker *listening_ = nullptr;

    // ---- Alarm fields ----------------------------------------------------------------------
    ChinaWorkdaySource *workdays_ = nullptr;
    AlarmScheduler *alarms_ = nullptr;

    // ---- Device settings fields ------------------------------------------------------------
    /// The player itself, seen with its relay.
    RelayAudioPlayer *relayPlayer_ = nullptr;
    DeviceSettings *settings_ = nullptr;

    // ---- Playback fields -------------------------------------------------------------------
    PlaybackSession *playback_ = nullptr;
    LiveRewind *rewind_ = nullptr;

    // ---- Recording schedule and loudness fields -------------------------------------------
    RecordingScheduler *recordingSchedules_ = nullptr;
    LoudnessSettings *loudness_ = nullptr;
    QTimer scheduledRecordingStop_;
    std::optional<QString> scheduledRecordingId_;
    QString scheduledStationId_;
};
