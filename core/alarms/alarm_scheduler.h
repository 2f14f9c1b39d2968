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
#include <map>
#include <optional>
#include <set>
#include <utility>

class AudioPlayer;
class BinaryMessenger;
class ChinaWorkdaySource;
class Clock;
struct AlarmFadeSettings;

/// The alarms of the account document: sends their schedule to the host over
/// "lumetide/alarms" when it changed, finds due alarms from a 1-second tick, and ramps an
/// alarm's volume. The tick runs only while something can become due, on the same one-second
/// grid throughout. Nothing is sent or found due before start(). Owned by the controller; the
/// player, the workday source, the messenger and the clock outlive it.
class AlarmScheduler : public QObject {
    Q_OBJECT

public:
    AlarmScheduler(AudioPlayer &player, ChinaWorkdaySource &workdays, BinaryMessenger *messenger,
                   Clock &clock, QObject *parent = nullptr);
    ~AlarmScheduler() override;

    [[nodiscard]] bool syncRunning() const { return alarmSyncRunning_; }
    [[nodiscard]] bool syncQueued() const { return queued_.has_value(); }
    /// The schedule text last sent, or being sent.
    [[nodiscard]] const std::optional<QString> &lastAlarmJson() const { return lastAlarmJson_; }
    /// The next ring time of each enabled alarm that has one, by alarm id.
    [[nodiscard]] const std::map<QString, QDateTime> &nextAlarmAt() const { return nextAlarmAt_; }
    [[nodiscard]] bool fadeRunning() const { return fadeRunning_; }
    /// The player's volume before the first ramped alarm, until the next manual play.
    [[nodiscard]] const std::optional<double> &restoreVolume() const { return alarmRestoreVolume_; }
    [[nodiscard]] const ChinaWorkdayCalendar &chinaWorkdays() const;
    /// Whether the 1-second tick runs.
    [[nodiscard]] bool ticking() const { return alarmTicker_.isActive(); }
    [[nodiscard]] bool started() const { return started_ && !disposed_; }

    /// The owner is ready: from now on schedules are sent on refreshAlarmSchedule() and due
    /// alarms are found.
    void start();
    /// Forgets the text last sent, so that the next schedule is sent even when unchanged, and
    /// starts one once started; does not wait.
    void refreshAlarmSchedule(const AccountState &document,
                              const std::map<QString, Station> &stationsById);
    /// Builds the schedule of `document`'s alarms and sends it when it changed; while a send
    /// runs, the newest request waits for it. Never fails: failures end in the banner.
    QCoro::Task<> scheduleAlarms(const AccountState &document,
                                 const std::map<QString, Station> &stationsById);
    /// One tick of the in-app firing: emits alarmDue() for the alarms that are due now, unless
    /// they have rung for that ring time already. Nothing before start().
    void checkAlarms(const AccountState &document, const std::map<QString, Station> &stationsById);
    /// Takes the ring of `stationId` at `ringTime` for the caller: false when the app has rung
    /// it already, or is ringing it, from its tick or for the host. The tick and the host's
    /// alarm launch both reach the same ring time; whichever comes second stays silent.
    [[nodiscard]] bool claimRing(const QString &stationId, const QDateTime &ringTime);
    /// An alarm's first step: with the ramp on, ends a running ramp, keeps the volume before
    /// the first ramped alarm and sets the ramp's start volume.
    QCoro::Task<> prepareAlarmVolume(AlarmFadeSettings fade);
    /// An alarm's last step, once its station plays: the ramp up to its end volume.
    void startAlarmFade(const AlarmFadeSettings &fade);
    /// An alarm of the tick that failed to play: the banner says why.
    void reportAlarmFailure(const std::exception_ptr &failure);
    /// Ends a running volume ramp and puts back the volume saved before the first ramped alarm.
    QCoro::Task<> cancelAlarmFade();
    /// Whether the owner's other schedules that start from ticked() have a start to come.
    void setOthersWaiting(bool waiting);
    /// Stops the tick and the ramp for good.
    void dispose();

signals:
    /// Listeners should hear of a change; `scheduleAgain` false for the scheduler's own
    /// changes, which must not start another schedule.
    void changed(bool scheduleAgain);
    /// The alarm of `station` rings now; its ring time is claimed already.
    void alarmDue(const Station &station, const QDateTime &ringTime);
    /// The banner shows `message`; listeners hear of it with the changed() that follows.
    void bannerChanged(const std::optional<QString> &message);
    /// The 1-second tick: the owner checks the alarms (checkAlarms()) and its other schedules.
    void ticked();

private:
    /// What a schedule is built from, kept while it waits for the calendar or the channel.
    struct AlarmSubjects {
        AccountState document;
        std::map<QString, Station> stations;
    };

    QCoro::Task<> sendSchedule(AlarmSubjects subjects);
    void tick();
    /// Starts the tick when an alarm has a next ring time or others wait, and stops it when
    /// neither does.
    void updateTicker();
    void stepAlarmFade();
    /// The scheduling banner with `failure`'s text, and the quiet notification.
    void reportSchedulingFailure(const std::exception_ptr &failure);

    AudioPlayer &player_;
    ChinaWorkdaySource &workdays_;
    BinaryMessenger *messenger_ = nullptr;
    Clock &clock_;

    bool started_ = false;
    bool disposed_ = false;
    bool othersWaiting_ = false;
    bool alarmSyncRunning_ = false;
    std::optional<AlarmSubjects> queued_;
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
};
