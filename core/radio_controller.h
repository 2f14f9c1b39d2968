#pragma once

#include "core/api/radio_api.h"
#include "core/catalogue/search_filters.h"
#include "core/location/local_location.h"
#include "core/model/account_state.h"
#include "core/model/station.h"
#include "core/radio_controller_services.h"
#include "core/settings/device_settings.h"
#include "core/titles/track_titles.h"
#include "platform/app_directories.h"
#include "platform/audio_player.h"
#include "recording/recording_info.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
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

class AccountActivity;
class AccountDocumentStore;
class AccountSession;
class AlarmScheduler;
class ListeningTimeTracker;
class LiveRewind;
class Clock;
class FfmpegSessionRunner;
class StationCatalogue;
class HostPlaybackBridge;
class HostTitleChannel;
class HostQuitChannel;
class LocalLocationService;
class PlaybackSession;
class PlaybackUiNotifier;
class BinaryMessenger;
class PreferencesStore;
class RelayAudioPlayer;
class StreamRecorder;
class SyncEngine;
class LoudnessSettings;
class RecordingScheduler;
struct DueRecording;
struct RecordingSchedule;

/// The one observable object of the app: it holds every state the screens show and offers every
/// operation they call. changed() is its notification; receivers run synchronously in the order
/// they connected. catalogueChanged(), playbackChanged() and accountChanged() say which part
/// changed and come just before the changed() of that change. The frequent player, recorder and
/// sleep ticks go to playbackNotifier() only.
///
/// It is a front: the parts are objects it owns (see docs/architecture.md), and a step that
/// crosses two of them goes through here.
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

    // ---- Host bridge -------------------------------------------------------------------------

    /// Runs the playback commands the host queued while the app was in the background.
    QCoro::Task<> resumeIOSControls();

    /// App's end of the channels to the host (the recordings page opens files over it).
    [[nodiscard]] BinaryMessenger *messenger() const { return messenger_; }

    [[nodiscard]] RadioApi &api() const { return *api_; }
    [[nodiscard]] AudioPlayer &player() const { return *player_; }
    [[nodiscard]] PlaybackUiNotifier &playbackNotifier() const { return *playbackNotifier_; }
    [[nodiscard]] StreamRecorder &recorder() const { return *recorder_; }

    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] bool disposed() const { return disposed_; }
    [[nodiscard]] bool initializing() const;
    [[nodiscard]] bool loading() const { return loading_; }

    /// The home screen's banner message; the screens clear it (Close) or set it.
    [[nodiscard]] const std::optional<QString> &error() const { return error_; }
    void setError(std::optional<QString> message) { showBanner(std::move(message)); }

    // ---- Catalogue ---------------------------------------------------------------------------

    /// Every station the app knows, by id.
    [[nodiscard]] const std::map<QString, Station> &stationsById() const;
    /// Artwork index: station id -> [artwork key, logo path].
    [[nodiscard]] const QHash<QString, std::pair<QString, QString>> &artworkCache() const;
    [[nodiscard]] const QSet<QString> &hiddenStationIds() const;
    /// The Stations tab's list.
    [[nodiscard]] const QList<Station> &stations() const;
    /// Filters of the last search.
    [[nodiscard]] const SearchFilters &filters() const;
    [[nodiscard]] std::int64_t total() const;
    [[nodiscard]] bool tooBroad() const;
    [[nodiscard]] bool needsCountrySelection() const;
    /// The place of the last local list; none before the first one.
    [[nodiscard]] const std::optional<LocalLocation> &localLocation() const;
    /// The label of localLocation(), or "".
    [[nodiscard]] QString localPlace() const;
    /// Incremented by every search; only the newest search's answer is adopted.
    [[nodiscard]] std::int64_t browseGeneration() const;

    /// One page of a catalogue search with `filters`; `more` asks for the next 50.
    QCoro::Task<> search(SearchFilters filters, bool more = false);
    /// One page of stations near the device, or in `country` when given; `more` asks for the
    /// next 50. Fails with LocalStationsTimeoutException when the requests outlast their shared
    /// budget and LocalStationsUnavailableException when the service wants a country; the list
    /// stays as it was on every failure.
    QCoro::Task<> local(std::optional<QString> country = std::nullopt, bool more = false);
    /// Makes sure every station the account document refers to is known, with a logo.
    QCoro::Task<> hydrate();
    /// Fetches the disabled stations and removes them everywhere; true when the set changed.
    /// Without `force`, asks nothing while no station is known, listed or playing.
    QCoro::Task<bool> refreshStationVisibility(bool force = false);
    /// The shared budget of one local() call's requests; 12 s unless changed.
    void setLocalStationsBudget(std::chrono::milliseconds budget);

    // ---- Account, session and sync -------------------------------------------------------

    /// The synced account document; change it only through the controller.
    [[nodiscard]] const AccountState &state() const;
    /// The signed-in profile ("id", "account", "nickname", "hasPassword"); none when signed out.
    [[nodiscard]] const std::optional<nlohmann::ordered_json> &account() const;
    [[nodiscard]] std::int64_t revision() const;
    [[nodiscard]] const SyncEngine *syncEngine() const;
    [[nodiscard]] bool offline() const;
    [[nodiscard]] bool signingIn() const;
    [[nodiscard]] bool syncing() const;
    [[nodiscard]] const std::optional<QString> &credentialError() const;

    /// Signs in (`registering` false) or creates the account and signs in; `nickname` is sent
    /// only when registering. Saves the token in the keychain, loads the account and runs its
    /// first sync, whose failure fails the sign-in although the account stays loaded.
    QCoro::Task<> login(QString account, QString password, QString nickname = {},
                        bool registering = false);
    /// Revokes the session on the service and signs out on this device; offline, signs out on
    /// this device only and says so in the banner.
    QCoro::Task<> logout();
    /// Changes e-mail and nickname, and the password when both passwords are given.
    QCoro::Task<> updateProfile(QString account, std::optional<QString> currentPassword,
                                std::optional<QString> newPassword, QString nickname);
    /// Deletes the account (one with a password) and signs out on this device.
    QCoro::Task<> deleteAccount(QString currentPassword);
    /// Deletes an account that signs in with Apple; always fails on this system.
    QCoro::Task<> deleteAppleAccount();

    // ---- Favorites, recent plays and listening time --------------------------------------

    /// Syncs the account document with the cloud.
    QCoro::Task<> refreshState();

    /// Edits the account document through `change`, which gets a copy to change in place.
    /// Refused while signed out or while a sync or sign-in runs.
    using StateChange = std::function<void(AccountState &document)>;
    QCoro::Task<> mutate(StateChange change);
    /// The recent plays, newest first; plays of stations the app does not know are left out.
    [[nodiscard]] QList<Station> recent() const;
    /// Whether the station is among the favorites.
    [[nodiscard]] bool favorite(const QString &stationId) const;
    /// Adds the station to the favorites, or removes it; refused while signed out.
    QCoro::Task<> toggleFavorite(Station station);
    /// Whether a conflict with the cloud waits for resolveConflict().
    [[nodiscard]] bool hasConflict() const;
    /// Ends a conflict with this device's document (keepLocal, then pushed on top of the
    /// cloud's revision) or the cloud's. Does nothing while a sync runs or signed out.
    QCoro::Task<> resolveConflict(bool keepLocal);
    /// Stores the account document's snapshot in the account cache; nothing signed out.
    QCoro::Task<> cache();

    /// The favorites of every group, in the sort in force; unknown stations are left out.
    [[nodiscard]] QList<Station> favorites() const;
    /// The favorites of one group, in the sort in force.
    [[nodiscard]] QList<Station> favoritesInGroup(const QString &groupId) const;
    /// "manual", "name", "added" or the device-local "duration".
    [[nodiscard]] QString favoriteSort() const;
    /// The device-local sort ("duration"); none when the document's sort is in force.
    [[nodiscard]] const std::optional<QString> &favoriteSortOverride() const;
    /// "duration" is kept on this device (signed out too); the other sorts are synced.
    /// std::invalid_argument for any other value.
    QCoro::Task<> setFavoriteSort(QString sort);
    /// "list" or "grid"; std::invalid_argument for any other value.
    QCoro::Task<> setFavoriteView(QString view);
    /// Copies of the stored favorite groups ("id", "name", "createdAt"); "default" is not
    /// among them.
    [[nodiscard]] nlohmann::ordered_json favoriteGroups() const;
    /// "default" or a stored group.
    [[nodiscard]] bool favoriteGroupExists(const QString &groupId) const;
    /// Creates a group named `name` (trimmed, 1 to 40 characters, unique ignoring case) and
    /// answers its id.
    QCoro::Task<QString> createFavoriteGroup(QString name);
    QCoro::Task<> renameFavoriteGroup(QString groupId, QString name);
    /// Deletes a group; its favorites go to "default".
    QCoro::Task<> deleteFavoriteGroup(QString groupId);
    QCoro::Task<> moveFavoriteToGroup(QString stationId, QString groupId);
    /// Moves the group's favorite at `from` to `to`; indexes count every favorite of the
    /// group, known station or not. std::out_of_range outside the group.
    QCoro::Task<> reorderFavoritesInGroup(QString groupId, qsizetype from, qsizetype to);

    // ---- Alarms ------------------------------------------------------------------------------

    /// Sends the whole alarm schedule to the host again, once ready; does not wait.
    void refreshAlarmSchedule();
    /// Makes sure the China workday calendar reaches a year ahead; fails when it has to be
    /// fetched and cannot be.
    QCoro::Task<> ensureChinaWorkdays();
    /// Starts an alarm: `station` alone as the queue, with the volume ramp the settings ask for.
    QCoro::Task<> playAlarm(Station station);

    // ---- Device settings ---------------------------------------------------------------------

    [[nodiscard]] const QString &language() const;
    [[nodiscard]] bool proxyEnabled() const;
    [[nodiscard]] const QString &proxyUrl() const;

    /// Named arguments of updateDeviceSettings(); a missing one keeps the current value.
    using DeviceSettingsUpdate = DeviceSettings::Update;
    /// Sets the language ("system" or a language code) and the playback proxy switch and URL,
    /// applies them and stores them on this device. A bad language or proxy is refused with
    /// std::invalid_argument before anything changes; a refused store fails with
    /// std::filesystem::filesystem_error, the new values staying in effect for this run.
    QCoro::Task<> updateDeviceSettings(DeviceSettingsUpdate update);

    // ---- Playback ------------------------------------------------------------------------

    /// Plays `station` with `queue` as the play queue. Fails before anything is loaded when the
    /// host refuses to activate audio or the recorder is still connecting. A stream that fails
    /// to load or start is reported and retried, not thrown.
    QCoro::Task<> play(Station station, QList<Station> queue);
    /// Plays the station `delta` places away in the queue, wrapping around.
    QCoro::Task<> skip(int delta);
    /// Pauses, resumes, or reloads the current station.
    QCoro::Task<> togglePlayback();
    /// Stops playback after `minutes`; 0 or less clears the sleep timer.
    void sleep(int minutes);
    /// The remaining sleep time, "mm:ss" or "hh:mm:ss"; "00:00" without a sleep timer.
    [[nodiscard]] QString sleepCountdown() const;
    /// sleepCountdown() for `remaining` time left.
    [[nodiscard]] static QString sleepCountdownText(std::chrono::milliseconds remaining);
    /// Starts recording the playing station, or stops the running recording.
    QCoro::Task<> toggleRecording();
    /// The folder recordings are saved in: "recordings" in the documents folder.
    [[nodiscard]] QString recordingsFolder() const;

    [[nodiscard]] const std::optional<Station> &station() const;
    [[nodiscard]] const QList<Station> &queue() const;
    [[nodiscard]] const std::optional<QDateTime> &sleepUntil() const;
    [[nodiscard]] bool playbackWanted() const;
    [[nodiscard]] int reconnectAttempts() const;
    [[nodiscard]] std::int64_t playbackGeneration() const;

    // ---- Song titles (radio_controller_titles.cpp) ---------------------------------------
    /// The song title the current station announces; empty for none.
    [[nodiscard]] QString streamTitle() const;
    /// The titles heard on this device, newest first.
    [[nodiscard]] const QList<TrackHistoryEntry> &trackHistory() const;
    /// Empties the track history; throws a file-system error when the store refuses.
    void clearTrackHistory();

    // ---- Live rewind (kept on this device) ------------------------------------------------
    /// The minutes of live radio kept for playing again: 0 to 30, 10 unless changed.
    [[nodiscard]] int rewindMinutes() const;
    /// Stores the minutes on this device; the next station played keeps that much.
    /// std::invalid_argument outside 0 to 30.
    QCoro::Task<> setRewindMinutes(int minutes);
    /// The playing station's back buffer; none without one.
    [[nodiscard]] std::optional<PlayerBuffer> rewindBuffer() const;
    /// Plays on from `secondsBehind` behind the newest audio of the buffer.
    QCoro::Task<> rewind(double secondsBehind);
    QCoro::Task<> backToLive();
    /// Saves the last `minutes` heard of the playing station as a recording; StateError when
    /// nothing is playing or buffered.
    QCoro::Task<RecordingInfo> keepLast(int minutes);

    // ---- Recording schedules and loudness (this device only) ----------------------------

    [[nodiscard]] const QList<RecordingSchedule> &recordingSchedules() const;
    /// Adds or replaces a schedule (by id). std::invalid_argument for one out of form;
    /// std::filesystem::filesystem_error when the store refuses.
    void saveRecordingSchedule(const RecordingSchedule &schedule);
    void removeRecordingSchedule(const QString &id);
    /// Starts a due schedule's recording: the station played first unless it is silent; the
    /// recording stops at its end. A running recording of another station makes way.
    QCoro::Task<> startScheduledRecording(DueRecording due);
    /// The schedule whose recording runs now; none otherwise.
    [[nodiscard]] const std::optional<QString> &scheduledRecordingId() const {
        return scheduledRecordingId_;
    }

    [[nodiscard]] bool loudnessLevelling() const;
    void setLoudnessLevelling(bool on);
    /// −12..+12 dB for `stationId`, applied at once when it plays.
    [[nodiscard]] int stationVolumeOffset(const QString &stationId) const;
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
    /// Tells every listener; `scheduleAlarms` false for the alarms' own notifications.
    void notifyAll(bool scheduleAlarms);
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
    /// The stored form of a station the app knows; none for an unknown id.
    [[nodiscard]] std::optional<nlohmann::ordered_json>
    knownStation(const QString &stationId) const;
    /// A station's name by id for sorting, "" for an unknown station.
    [[nodiscard]] std::function<QString(const QString &)> stationName() const;

    // ---- Start-up ------------------------------------------------------------------------
    /// Start-up, on this device only: device settings, retired data, the caches and the
    /// station list, which shows once loaded.
    QCoro::Task<> loadLocalState();
    /// Tells the host that the app takes its commands and runs those it queued meanwhile; a
    /// failure ends in the banner.
    QCoro::Task<> takeHostCommands();

    // ---- Account -------------------------------------------------------------------------
    /// Makes `profile` the loaded account: its cached document and stations, a new engine.
    void loadAccount(nlohmann::ordered_json profile);
    /// Start-up, on this device only: the saved token and the cached account. True when a
    /// token was saved.
    QCoro::Task<bool> restoreCachedSession();
    /// Start-up, with the service: the profile check and the first sync of a restored token.
    QCoro::Task<> confirmRestoredSession();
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
    /// An alarm's play: the station alone as the queue.
    QCoro::Task<> playAlarmStation(Station station);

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
