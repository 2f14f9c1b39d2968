/*
 * Keeps the recording schedules in the preferences, works out when each one starts next, and
 * passes those times to the host. An edit goes through store(), which writes first, then announces
 * and runs reschedule(); that rebuilds the next starts and sends the host a list when it differs
 * from the last one. The tick calls takeDue(), which uses up next starts that have come, while
 * takeLaunch() covers a run the host began and checks the host's request against the schedules
 * directly. Asynchronous steps can outlive the object, so they check a guard and disposed_ after
 * waiting.
 */
#include "core/schedule/recording_scheduler.h"

#include "core/alarms/china_workday_source.h"
#include "core/settings/preference_keys.h"
#include "embedding/method_channel.h"
#include "embedding/missing_plugin_exception.h"
#include "embedding/shared_names.h"
#include "platform/clock.h"
#include "platform/detached_task.h"
#include "platform/preferences_store.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

using Json = nlohmann::ordered_json;

RecordingScheduler::RecordingScheduler(PreferencesStore &preferences, BinaryMessenger *messenger,
                                       Clock &clock, ChinaWorkdaySource &workdays, QObject *parent)
    : QObject(parent), preferences_(preferences), messenger_(messenger), clock_(clock),
      workdays_(workdays) {
    // Only the schedules are read here; nextStarts_ stays empty until reschedule() first gets past
    // its started_ check.
    if (const auto text = preferences_.getString(preferencekeys::recordingSchedules())) {
        schedules_ = readRecordingSchedules(*text);
    }
}

RecordingScheduler::~RecordingScheduler() = default;

// Opens the gate but sends nothing itself. takeDue() finds no starts until a reschedule() has run
// after this call.
void RecordingScheduler::start() {
    started_ = true;
}

void RecordingScheduler::dispose() {
    disposed_ = true;
}

void RecordingScheduler::store(const QList<RecordingSchedule> &schedules) {
    // The write comes before the assignment, so a refused write leaves the list in memory and the
    // host's jobs as they were.
    if (!preferences_.setString(preferencekeys::recordingSchedules(),
                                writeRecordingSchedules(schedules))) {
        throw std::filesystem::filesystem_error("Cannot store the recording schedules",
                                                std::make_error_code(std::errc::io_error));
    }
    schedules_ = schedules;
    emit changed();
    runDetached(this, reschedule());
}

void RecordingScheduler::save(const RecordingSchedule &schedule) {
    // The schedule must survive its own JSON form, because that form is what the next run reads.
    if (!RecordingSchedule::fromJson(schedule.toJson())) {
        throw std::invalid_argument("Malformed recording schedule");
    }
    QList<RecordingSchedule> next = schedules_;
    const auto same = std::find_if(next.begin(), next.end(), [&](const RecordingSchedule &other) {
        return other.id == schedule.id;
    });
    // The limit applies to new ids alone, so a full list can still be edited.
    if (same != next.end()) {
        *same = schedule;
    } else {
        if (next.size() >= kMaxRecordingSchedules) {
            throw std::invalid_argument("Too many recording schedules");
        }
        next.append(schedule);
    }
    store(next);
}

void RecordingScheduler::remove(const QString &id) {
    QList<RecordingSchedule> next = schedules_;
    // An unknown id removes nothing, yet the list is still stored and announced.
    next.removeIf([&](const RecordingSchedule &schedule) { return schedule.id == id; });
    store(next);
}

// Starts from an empty map, so schedules that were removed or no longer have a start drop out.
void RecordingScheduler::rebuildNextStarts(const QDateTime &now) {
    nextStarts_.clear();
    for (const RecordingSchedule &schedule : schedules_) {
        const QList<QDateTime> starts = schedule.starts(now, workdays_.workdays());
        if (!starts.isEmpty()) {
            nextStarts_[schedule.id] = starts.front();
        }
    }
    emit nextStartsChanged();
}

// Disabled schedules don't count, so the calendar isn't fetched on their account.
bool RecordingScheduler::needsWorkdays() const {
    return std::any_of(schedules_.cbegin(), schedules_.cend(), [](const RecordingSchedule &s) {
        return s.enabled && s.rule.value("type", "") == "chinaWorkday";
    });
}

QString RecordingScheduler::hostPayload(const QDateTime &now) const {
    // Only the next start of each: the host's job starts the program once, and every change
    // and every start taken sends the list again.
    Json jobs = Json::array();
    // With no upcoming start the result is "[]", which is sent like any other list and so tells
    // the host that no jobs remain.
    for (const RecordingSchedule &schedule : schedules_) {
        const auto next = nextStarts_.find(schedule.id);
        if (next != nextStarts_.end() && next->second > now) {
            jobs.push_back(
                Json{{"id", schedule.id.toStdString()}, {"at", next->second.toMSecsSinceEpoch()}});
        }
    }
    return QString::fromStdString(jobs.dump());
}

QCoro::Task<> RecordingScheduler::reschedule() {
    if (disposed_ || !started_) {
        co_return;
    }
    // One run at a time. Calls that arrive during a run collapse into a single further run, which
    // reads the schedules as they are by then.
    if (sending_) {
        sendQueued_ = true;
        co_return;
    }
    // The object may be destroyed while the coroutine waits; members may be touched after a wait
    // only if this pointer is still set.
    const QPointer guard(this);
    sending_ = true;
    if (needsWorkdays()) {
        try {
            co_await workdays_.ensure();
        } catch (const std::exception &e) {
            // Workday schedules have no start until the calendar loads; the alarms say why.
            qDebug() << "Recording schedules without the workday calendar:" << e.what();
        }
        if (!guard || disposed_) {
            co_return;
        }
    }
    // Read after the wait for the calendar, which may take a while, so that starts passed
    // meanwhile are not offered. The same instant serves both the rebuild and the payload.
    const QDateTime now = clock_.now();
    rebuildNextStarts(now);
    const QString payload = hostPayload(now);
    if (payload != lastHostPayload_) {
        // Recorded before the call. A host without the channel keeps it recorded, so an unchanged
        // list isn't offered to it again.
        lastHostPayload_ = payload;
        try {
            co_await MethodChannel(messenger_, sharednames::kRecordingScheduleChannel)
                .invokeMethod(QStringLiteral("sync"), EncodableValue(payload.toStdString()));
        } catch (const MissingPluginException &) {
            // A host without timer jobs: recordings start only while the app runs.
        } catch (const std::exception &e) {
            qDebug() << "Recording schedule not handed to the host:" << e.what();
            // Forgetting the payload makes the next reschedule() send it even if it is the same.
            if (guard) {
                lastHostPayload_.reset();
            }
        }
        if (!guard) {
            co_return;
        }
    }
    // Must be cleared before the queued run begins, or that run would only queue itself again.
    sending_ = false;
    if (sendQueued_ && !disposed_) {
        sendQueued_ = false;
        runDetached(this, reschedule());
    }
}

QList<DueRecording> RecordingScheduler::takeDue() {
    QList<DueRecording> due;
    if (disposed_ || nextStarts_.empty() || !started_) {
        return due;
    }
    const QDateTime now = clock_.now();
    bool taken = false;
    for (const RecordingSchedule &schedule : schedules_) {
        const auto entry = nextStarts_.find(schedule.id);
        if (entry == nextStarts_.end() || entry->second > now) {
            continue;
        }
        // Copied before the entry is advanced or erased, as the lateness check and the result need
        // the planned time.
        const QDateTime startsAt = entry->second;
        taken = true;
        // Advanced first, so that each planned start is taken once.
        const QList<QDateTime> later = schedule.starts(now, workdays_.workdays());
        if (later.isEmpty()) {
            nextStarts_.erase(entry);
        } else {
            entry->second = later.front();
        }
        // A start planned for 08:00:00 is still returned at 08:00:59.999 but not at 08:01:00.000.
        // The end counts from the planned start, so a 30-minute recording taken at 08:00:40 still
        // ends at 08:30:00.
        if (startsAt.msecsTo(now) < kLateStartMs) {
            due.append({schedule, startsAt, startsAt.addSecs(qint64(schedule.minutes) * 60)});
        }
    }
    if (taken) {
        emit nextStartsChanged();
    }
    if (!due.isEmpty()) {
        // The host still holds the start just taken; this sends it the following one.
        runDetached(this, reschedule());
    }
    return due;
}

std::optional<DueRecording> RecordingScheduler::launchRecording(const Json &request,
                                                                const QDateTime &now) const {
    if (!request.is_object()) {
        return std::nullopt;
    }
    // Missing fields become null and fail the type checks below, as does a fractional "at".
    const Json id = request.value("id", Json());
    const Json at = request.value("at", Json());
    if (!id.is_string() || !at.is_number_integer()) {
        return std::nullopt;
    }
    const QString scheduleId = QString::fromStdString(id.get<std::string>());
    const auto schedule =
        std::find_if(schedules_.cbegin(), schedules_.cend(),
                     [&](const RecordingSchedule &s) { return s.id == scheduleId; });
    if (schedule == schedules_.cend() || !schedule->enabled) {
        return std::nullopt;
    }
    const QDateTime startsAt = QDateTime::fromMSecsSinceEpoch(at.get<qint64>(), Qt::LocalTime);
    // The time must be one the schedule itself yields, so a job left from before an edit is
    // refused.
    if (!startsAt.isValid() || !schedule->startsAt(startsAt, workdays_.workdays())) {
        return std::nullopt;
    }
    const QDateTime endsAt = startsAt.addSecs(qint64(schedule->minutes) * 60);
    // For a start at 08:00 lasting 30 minutes, launches from 07:59:00 up to but not including
    // 08:30:00 are accepted.
    if (now.msecsTo(startsAt) > kEarlyLaunchMs || now >= endsAt) {
        return std::nullopt;
    }
    return DueRecording{*schedule, startsAt, endsAt};
}

// Does not look at started_ or nextStarts_, so it can run before start().
QCoro::Task<std::optional<DueRecording>> RecordingScheduler::takeLaunch() {
    const QPointer guard(this);
    Json request;
    try {
        const EncodableValue answer =
            co_await MethodChannel(messenger_, sharednames::kRecordingScheduleChannel)
                .invokeMethod(QStringLiteral("launch"), EncodableValue());
        request = answer;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (!guard || disposed_) {
        co_return std::nullopt;
    }
    // The calendar must be loaded before launchRecording() matches the start against a workday
    // rule.
    if (needsWorkdays()) {
        try {
            co_await workdays_.ensure();
        } catch (const std::exception &) {
            // Without the calendar a workday schedule has no start to match.
        }
        if (!guard || disposed_) {
            co_return std::nullopt;
        }
    }
    co_return launchRecording(request, clock_.now());
}
