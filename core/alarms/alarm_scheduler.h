#pragma once

#include "core/alarms/china_workday_calendar.h"
#include "core/model/account_state.h"
#include "core/model/station.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

class AudioPlayer;
class BinaryMessenger;
class Clock;
class PreferencesStore;
class RadioApi;

/// What an AlarmScheduler asks of its owner.
struct AlarmSchedulerHooks {
    /// The account document whose "alarms" and "settings" ring.
    std::function<const AccountState &()> document;
    /// Every station the app knows, by id.
    std::function<const std::map<QString, Station> &()> stationsById;
    /// Whether the owner is ready and not disposed: nothing is scheduled or fired before.
    std::function<bool()> ready;
    /// Plays `station` with a queue of that station alone.
    std::function<QCoro::Task<>(Station station)> play;
    /// Whether a schedule of the owner's that starts from ticked() has a start to come; absent
    /// for none.
    std::function<bool()> othersWaiting;
};

/// The alarms of the account document: sends their schedule to the host over
/// "lumetide/alarms" when it changed, loads the China workday calendar that "chinaWorkday"
/// alarms need, fires due alarms from a 1-second tick, and ramps an alarm's volume. The tick runs
/// only while something can become due, on the same one-second grid throughout. Owned by the
/// controller; the player, the API client, the preferences, the messenger and the clock outlive
/// it.
class AlarmScheduler : public QObject {
    Q_OBJECT

public:
    AlarmScheduler(AudioPlayer &player, RadioApi &api, PreferencesStore &preferences,
                   BinaryMessenger *messenger, Clock &clock, AlarmSchedulerHooks hooks,
                   QObject *parent = nullptr);
    ~AlarmScheduler() override;

    /// True while an alarm starts its station, so that the play does not end its own fade.
    [[nodiscard]] bool starting() const { return alarmStarting_; }
    [[nodiscard]] bool syncRunning() const { return alarmSyncRunning_; }
    [[nodiscard]] bool syncQueued() const { return alarmSyncQueued_; }
    /// The schedule text last sent, or being sent.
    [[nodiscard]] const std::optional<QString> &lastAlarmJson() const { return lastAlarmJson_; }
    /// The next ring time of each enabled alarm that has one, by alarm id.
    [[nodiscard]] const std::map<QString, QDateTime> &nextAlarmAt() const { return nextAlarmAt_; }
    [[nodiscard]] bool fadeRunning() const { return fadeRunning_; }
    /// The player's volume before the first ramped alarm, until the next manual play.
    [[nodiscard]] const std::optional<double> &restoreVolume() const { return alarmRestoreVolume_; }
    [[nodiscard]] const ChinaWorkdayCalendar &chinaWorkdays() const { return chinaWorkdays_; }
    /// Whether the 1-second tick runs.
    [[nodiscard]] bool ticking() const { return alarmTicker_.isActive(); }

    /// Forgets the text last sent, so that the next schedule is sent even when unchanged, and
    /// starts one when the owner is ready; does not wait.
    void refreshAlarmSchedule();
    /// Builds the schedule and sends it when it changed. Never fails: failures end in the
    /// banner.
    QCoro::Task<> scheduleAlarms();
    /// Makes sure the workday calendar reaches the horizon: from memory, the cache, or the
    /// service. Fails when it has to fetch and the fetch or its answer fails.
    QCoro::Task<> ensureChinaWorkdays();
    /// One tick of the in-app firing: plays the alarms that are due now, unless they have rung
    /// for that ring time already.
    void checkAlarms();
    /// Takes the ring of `stationId` at `ringTime` for the caller: false when the app has rung
    /// it already, or is ringing it, from its tick or for the host. The tick and the host's
    /// alarm launch both reach the same ring time; whichever comes second stays silent.
    [[nodiscard]] bool claimRing(const QString &stationId, const QDateTime &ringTime);
    /// Starts an alarm's station, with the volume ramp when the settings ask for it.
    QCoro::Task<> playAlarm(Station station);
    /// Ends a running volume ramp and puts back the volume saved before the first ramped alarm.
    QCoro::Task<> cancelAlarmFade();
    /// Starts the tick when an alarm has a next ring time or othersWaiting() holds, and stops it
    /// when neither does; the owner calls it when its other schedules changed.
    void updateTicker();
    /// Stops the tick and the ramp for good.
    void dispose();

signals:
    /// Listeners should hear of a change; `scheduleAgain` false for the scheduler's own
    /// changes, which must not start another schedule.
    void changed(bool scheduleAgain);
    /// The banner shows `message`; listeners hear of it with the changed() that follows.
    void bannerChanged(const std::optional<QString> &message);
    /// The 1-second tick, after the alarms have had it; other schedules start from it too.
    void ticked();

private:
    void tick();
    void startAlarmFade();
    void stepAlarmFade();
    QCoro::Task<> fireAlarm(Station station);
    /// The scheduling banner with `failure`'s text, and the quiet notification.
    void reportSchedulingFailure(const std::exception_ptr &failure);

    AudioPlayer &player_;
    RadioApi &api_;
    PreferencesStore &preferences_;
    BinaryMessenger *messenger_ = nullptr;
    Clock &clock_;
    AlarmSchedulerHooks hooks_;

    bool disposed_ = false;
    bool alarmSyncRunning_ = false;
    bool alarmSyncQueued_ = false;
    /// The host cannot start the app at a time, and the banner has said so in this run.
    bool jobsUnavailableShown_ = false;
    std::optional<QString> lastAlarmJson_;
    std::map<QString, QDateTime> nextAlarmAt_;
    /// The ring times rung lately, as milliseconds since the epoch, with their station.
    std::set<std::pair<qint64, QString>> rung_;
    QTimer alarmTicker_;
    /// The tick's grid: whole seconds from the scheduler's creation.
    QElapsedTimer tickEpoch_;
    QTimer alarmFadeTimer_;
    bool fadeRunning_ = false;
    int fadeLevel_ = 0;
    int fadeEnd_ = 0;
    std::chrono::milliseconds alarmFadePeriod_{0};
    std::optional<double> alarmRestoreVolume_;
    bool alarmStarting_ = false;
    ChinaWorkdayCalendar chinaWorkdays_;
};
