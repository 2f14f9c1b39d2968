/*
 * Keeps the host's alarm schedule in step with the account document, announces alarms that come
 * due while the app runs, and drives the volume ramp. sendSchedule builds the payload, stores the
 * next ring times and sends the text over the method channel; checkAlarms later uses up those
 * times and emits alarmDue for each ring it can claim. prepareAlarmVolume saves the player's
 * volume, startAlarmFade raises it step by step, and cancelAlarmFade restores it. An await or a
 * listener may end this object, which is why sendSchedule and checkAlarms test a QPointer and the
 * disposed flag along the way.
 */
#include "core/alarms/alarm_scheduler.h"

#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "core/alarms/alarm_fade_settings.h"
#include "core/alarms/alarm_firing.h"
#include "core/alarms/alarm_payload.h"
#include "core/alarms/alarm_rules.h"
#include "core/alarms/china_workday_source.h"
#include "embedding/method_channel.h"
#include "embedding/missing_plugin_exception.h"
#include "embedding/platform_exception.h"
#include "embedding/shared_names.h"
#include "platform/audio_player.h"
#include "platform/bilingual_text.h"
#include "platform/clock.h"
#include "platform/detached_task.h"

#include <QPointer>

#include <algorithm>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

constexpr auto kTickInterval = 1s;
// Longer than the host accepts an alarm launch after its ring time: no hand-over of an older
// ring time can come.
constexpr auto kRungMemory = 10min;

// The known stations that the document's alarms name: all a schedule looks up.
std::map<QString, Station> alarmStations(const AccountState &document,
                                         const std::map<QString, Station> &stationsById) {
    std::map<QString, Station> named;
    const auto alarms = document.find("alarms");
    if (alarms == document.end() || !alarms->is_array()) {
        return named;
    }
    for (const Json &alarm : *alarms) {
        // A record that is not an object takes the same way out as one without a "stationId".
        const auto id = alarm.is_object() ? alarm.find("stationId") : alarm.end();
        if (id == alarm.end() || !id->is_string()) {
            continue;
        }
        const auto station = stationsById.find(QString::fromStdString(id->get<std::string>()));
        if (station != stationsById.end()) {
            // Inserting an id already present changes nothing, so two alarms on one station share
            // an entry.
            named.insert(*station);
        }
    }
    return named;
}

double volumeOf(int percent) {
    // The stored percents are not range-checked when read, so they are limited here: 150 plays as
    // 1.0 and -5 as 0.0.
    return std::clamp(percent, 0, 100) / 100.0;
}

} // namespace

AlarmScheduler::AlarmScheduler(AudioPlayer &player, ChinaWorkdaySource &workdays,
                               BinaryMessenger *messenger, Clock &clock, QObject *parent)
    : QObject(parent), player_(player), workdays_(workdays), messenger_(messenger), clock_(clock) {
    alarmTicker_.setObjectName(QStringLiteral("alarmTicker"));
    connect(&alarmTicker_, &QTimer::timeout, this, &AlarmScheduler::tick);
    // Nothing can be due before the first schedule: the tick starts with it.
    tickEpoch_.start();
    // One period at a time through the clock, so that tests can see and step each one.
    alarmFadeTimer_.setObjectName(QStringLiteral("alarmFadeTimer"));
    alarmFadeTimer_.setSingleShot(true);
    connect(&alarmFadeTimer_, &QTimer::timeout, this, [this] { stepAlarmFade(); });
}

AlarmScheduler::~AlarmScheduler() = default;

const ChinaWorkdayCalendar &AlarmScheduler::chinaWorkdays() const {
    return workdays_.calendar();
}

void AlarmScheduler::start() {
    // Sends nothing by itself; a schedule still has to be requested afterwards.
    started_ = true;
}

void AlarmScheduler::setOthersWaiting(bool waiting) {
    // Keeps the tick alive for other users of the ticked signal even when no alarm has a ring time
    // left.
    othersWaiting_ = waiting;
    updateTicker();
}

void AlarmScheduler::tick() {
    // A listener of ticked may delete this object, so members are touched afterwards only if the
    // guard still holds.
    const QPointer guard(this);
    // Back on the whole period after a first, shorter wait that kept the grid.
    if (alarmTicker_.intervalAsDuration() != kTickInterval) {
        alarmTicker_.setInterval(kTickInterval);
    }
    emit ticked();
    if (guard) {
        updateTicker();
    }
}

void AlarmScheduler::updateTicker() {
    const bool wanted = !disposed_ && (!nextAlarmAt_.empty() || othersWaiting_);
    if (!wanted) {
        alarmTicker_.stop();
        return;
    }
    if (alarmTicker_.isActive()) {
        return;
    }
    // Ticks fall where an endless 1-second timer would have put them.
    const auto period = std::chrono::milliseconds(kTickInterval).count();
    // After 3400 ms the first wait is 600 ms, and after exactly 3000 ms it is a full 1000 ms. tick
    // then sets the interval back to one second.
    const auto into = tickEpoch_.elapsed() % period;
    alarmTicker_.start(std::chrono::milliseconds(into == 0 ? period : period - into));
}

void AlarmScheduler::dispose() {
    // From here on updateTicker no longer starts the tick, and a suspended sendSchedule stops at
    // its next check.
    disposed_ = true;
    alarmTicker_.stop();
    alarmFadeTimer_.stop();
    fadeRunning_ = false;
}

void AlarmScheduler::refreshAlarmSchedule(const AccountState &document,
                                          const std::map<QString, Station> &stationsById) {
    // Forgetting the last text makes the next send go out even if the payload has not changed.
    lastAlarmJson_.reset();
    if (started()) {
        runDetached(this, scheduleAlarms(document, stationsById));
    }
}

QCoro::Task<> AlarmScheduler::scheduleAlarms(const AccountState &document,
                                             const std::map<QString, Station> &stationsById) {
    return sendSchedule(AlarmSubjects{document, alarmStations(document, stationsById)});
}

QCoro::Task<> AlarmScheduler::sendSchedule(AlarmSubjects subjects) {
    if (disposed_) {
        co_return;
    }
    if (alarmSyncRunning_) {
        // There is a single slot: a newer request replaces a waiting one, so only the latest state
        // is sent after the running send.
        queued_ = std::move(subjects);
        co_return;
    }
    // Refers into the coroutine's own parameter, which lives across the awaits; it must not be
    // used once subjects has been moved into the queue.
    const AccountState &document = subjects.document;
    const QPointer guard(this);

    // A document whose "alarms" is not a list builds no schedule at all.
    bool needsWorkdays = false;
    try {
        needsWorkdays = alarmsNeedChinaWorkdays(document);
    } catch (...) {
        reportSchedulingFailure(std::current_exception());
        co_return;
    }
    if (needsWorkdays) {
        // The exception is kept rather than reported inside the catch, so that the check for an
        // ended object comes first on success and failure alike.
        std::exception_ptr failure;
        try {
            co_await workdays_.ensure();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard || disposed_) {
            co_return;
        }
        if (failure) {
            emit bannerChanged(
                l10n::appText(QStringLiteral("中国工作日数据获取失败："),
                              QStringLiteral("Failed to load China workday data: ")) +
                errorText(failure));
            emit changed(false);
            co_return;
        }
        // Another build took the channel while the calendar loaded: it runs this one after.
        if (alarmSyncRunning_) {
            queued_ = std::move(subjects);
            co_return;
        }
    }

    // Read after the wait for the calendar, so ring times that passed meanwhile are left out. The
    // payload and the next ring times use this same value.
    const QDateTime now = clock_.now();
    Json payload;
    try {
        payload = buildAlarmPayload(document, subjects.stations, workdays_.workdays(), now);
    } catch (...) {
        reportSchedulingFailure(std::current_exception());
        co_return;
    }
    QString text = encodeAlarmPayload(payload);
    // The text contains the coming occurrences, so an alarm whose ring time has passed since the
    // last send makes it differ even when the document is the same.
    if (lastAlarmJson_ == text) {
        co_return;
    }
    // Set before the await so that requests arriving during the send are queued instead of
    // starting a second one.
    alarmSyncRunning_ = true;
    // Stored before the reply is known. A refresh during the send clears it again, so the queued
    // request is not dropped as unchanged.
    lastAlarmJson_ = text;
    // Filled before the host answers, so alarms ring from the tick even if the host refuses the
    // schedule.
    nextAlarmAt_ = nextAlarmTimes(payload, workdays_.workdays(), now);
    updateTicker();

    std::exception_ptr failure;
    bool jobsUnavailable = false;
    try {
        co_await MethodChannel(messenger_, sharednames::kAlarmsChannel)
            .invokeMethod(QStringLiteral("sync"), EncodableValue(text.toStdString()));
    } catch (const MissingPluginException &) {
        // A host without alarm jobs: the schedule counts as sent.
    } catch (const PlatformException &e) {
        // A host that cannot start the app at a time: the schedule counts as sent, and the
        // alarms ring from the tick while the app runs.
        jobsUnavailable = e.code() == sharednames::kAlarmJobsUnavailableError;
        if (e.code() == sharednames::kAlarmJobRefusedError) {
            // The system's reason in its own words, after ours in the app language.
            failure = std::make_exception_ptr(BilingualFailure(
                QStringLiteral("无法注册系统闹钟：") + e.message(),
                QStringLiteral("Unable to register the alarm with systemd: ") + e.message()));
        } else if (!jobsUnavailable) {
            failure = std::current_exception();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return;
    }
    // Cleared on success and failure alike; left set, it would send every later request to the
    // queue with nothing to run it.
    alarmSyncRunning_ = false;
    if (disposed_) {
        co_return;
    }
    if (failure) {
        // Without this, the same payload would count as sent and the next request would not try it
        // again.
        lastAlarmJson_.reset();
        reportSchedulingFailure(failure);
    } else if (jobsUnavailable && !jobsUnavailableShown_) {
        // Once a run: every later change would only say it again.
        jobsUnavailableShown_ = true;
        emit bannerChanged(l10n::appText(
            QStringLiteral("闹钟只在澄铃打开时响铃：systemd 用户管理器不可用"),
            QStringLiteral(
                "Alarms can ring only while Quillon is open: the systemd user manager is not "
                "available")));
        emit changed(false);
    } else {
        emit changed(false);
    }
    // The guard is tested again because the signals above ran listeners. A waiting request runs
    // even if this send failed.
    if (guard && queued_ && !disposed_) {
        AlarmSubjects next = std::move(*queued_);
        // Emptied before the next run starts, since a request arriving during that run uses the
        // slot again.
        queued_.reset();
        runDetached(this, sendSchedule(std::move(next)));
    }
}

void AlarmScheduler::reportSchedulingFailure(const std::exception_ptr &failure) {
    emit bannerChanged(l10n::appText(QStringLiteral("闹钟调度失败："),
                                     QStringLiteral("Alarm scheduling failed: ")) +
                       errorText(failure));
    emit changed(false);
}

void AlarmScheduler::checkAlarms(const AccountState &document,
                                 const std::map<QString, Station> &stations) {
    if (!started() || nextAlarmAt_.empty()) {
        return;
    }
    const QList<DueAlarm> due =
        takeDueAlarms(document, nextAlarmAt_, stations, workdays_.workdays(), clock_.now());
    // The last ring time may just have been used up, in which case the tick can stop.
    updateTicker();
    const QPointer guard(this);
    for (const DueAlarm &alarm : due) {
        // A started alarm notifies, and a listener may change the stations or end this.
        if (!guard || disposed_) {
            return;
        }
        // Looked up again although takeDueAlarms found it, because a listener of an earlier alarm
        // in this loop may have removed the station.
        const auto station = stations.find(alarm.stationId);
        if (station != stations.end() && claimRing(alarm.stationId, alarm.ringTime)) {
            // A copy: a listener may change the stations.
            const Station ringing = station->second;
            emit alarmDue(ringing, alarm.ringTime);
        }
    }
}

// Answers false when this station and ring time are already remembered, so two alarms for one
// station at 07:00 start it once. Entries are ordered by ring time, oldest first, so the clean-up
// can stop at the first one still young enough: at 07:12 it drops those before 07:02.
bool AlarmScheduler::claimRing(const QString &stationId, const QDateTime &ringTime) {
    const qint64 forgotten =
        clock_.now().toMSecsSinceEpoch() - std::chrono::milliseconds(kRungMemory).count();
    while (!rung_.empty() && rung_.begin()->first < forgotten) {
        rung_.erase(rung_.begin());
    }
    return rung_.emplace(ringTime.toMSecsSinceEpoch(), stationId).second;
}

QCoro::Task<> AlarmScheduler::prepareAlarmVolume(AlarmFadeSettings fade) {
    if (!fade.enabled) {
        co_return;
    }
    // The old ramp stops before the start level is set; a late step of it would otherwise raise
    // the volume again.
    alarmFadeTimer_.stop();
    fadeRunning_ = false;
    // Saved only when nothing is saved yet. A second alarm during a ramp would otherwise store the
    // ramp's level as the volume to return to.
    if (!alarmRestoreVolume_) {
        alarmRestoreVolume_ = player_.volume();
    }
    co_await player_.setVolume(volumeOf(fade.start));
}

void AlarmScheduler::startAlarmFade(const AlarmFadeSettings &fade) {
    if (!fade.enabled) {
        return;
    }
    alarmFadeTimer_.stop();
    fadeRunning_ = false;
    if (disposed_) {
        return;
    }
    // Only the counter is set here; the player gets the start level from prepareAlarmVolume, and
    // the first rise comes one full period later.
    fadeLevel_ = fade.start;
    fadeEnd_ = fade.end;
    if (!fade.ramps()) {
        return;
    }
    fadeRunning_ = true;
    // A negative number of seconds becomes a zero wait instead of reaching the timer as a negative
    // interval.
    alarmFadePeriod_ = std::max(fade.period(), std::chrono::seconds(0));
    clock_.start(alarmFadeTimer_, alarmFadePeriod_);
}

void AlarmScheduler::reportAlarmFailure(const std::exception_ptr &failure) {
    if (disposed_) {
        return;
    }
    emit bannerChanged(
        l10n::appText(QStringLiteral("闹钟播放失败："), QStringLiteral("Alarm playback failed: ")) +
        errorText(failure));
    emit changed(true);
}

void AlarmScheduler::stepAlarmFade() {
    // Ignores a step that arrives after the ramp was stopped.
    if (!fadeRunning_ || disposed_) {
        return;
    }
    // From 10 to 70 with 30-second periods this runs six times, reaching the end after three
    // minutes.
    fadeLevel_ = nextAlarmFadePercent(fadeLevel_, fadeEnd_);
    runDetached(this, player_.setVolume(volumeOf(fadeLevel_)));
    // Tested after the volume is set, so the end level itself is played before the ramp stops.
    if (fadeLevel_ >= fadeEnd_) {
        fadeRunning_ = false;
        return;
    }
    clock_.start(alarmFadeTimer_, alarmFadePeriod_);
}

QCoro::Task<> AlarmScheduler::cancelAlarmFade() {
    alarmFadeTimer_.stop();
    fadeRunning_ = false;
    // Nothing was saved, so there is no volume to put back; this also makes a repeated cancel
    // harmless.
    if (!alarmRestoreVolume_) {
        co_return;
    }
    const double volume = *alarmRestoreVolume_;
    // Cleared before the await, so a second cancel during it does not set the old volume again.
    alarmRestoreVolume_.reset();
    co_await player_.setVolume(volume);
}
