/*
 * Turns a JSON list of recording schedules into timer jobs that start the program with the
 * schedule's id and start time as arguments. sync() has jobsFor() build the complete list first,
 * then gives the jobs and their file contents to the job folder to replace the earlier set. A bad
 * payload therefore throws before any existing job is touched.
 */
#include "host/recording_job_scheduler.h"

#include "host/alarm_schedule_error.h"
#include "host/recording_launch.h"
#include "platform/json/bounded_json.h"
#include "platform/json/json_text.h"

#include <optional>

namespace {

// A hundred schedules of a few dozen bytes each, many times over.
constexpr qsizetype kMaxPayloadBytes = qsizetype(1024) * 1024;
const QString kJobSuffix = QStringLiteral(".job");

using Json = nlohmann::ordered_json;

AlarmScheduleError invalidSchedule() {
    return {AlarmScheduleError::kInvalidSchedule, QStringLiteral("Invalid recording schedule")};
}

} // namespace

RecordingJobScheduler::RecordingJobScheduler(QString jobsFolder, QString program,
                                             const UserTimerLoader &loader)
    : jobs_(std::move(jobsFolder), kLabelPrefix, kJobSuffix, loader), program_(std::move(program)) {
}

QList<AlarmJob> RecordingJobScheduler::jobsFor(const QString &payload, const QDateTime &now,
                                               const QString &program) {
    Json entries;
    try {
        entries = parseJson(payload.toUtf8(), kMaxPayloadBytes);
    } catch (const Json::exception &e) {
        throw AlarmScheduleError(AlarmScheduleError::kSystemFailure, QString::fromUtf8(e.what()));
    }
    if (!entries.is_array()) {
        throw invalidSchedule();
    }
    const std::int64_t nowMs = now.toMSecsSinceEpoch();
    QList<AlarmJob> jobs;
    for (const Json &entry : entries) {
        // An entry that is not a map rejects the whole payload, while a map with a missing or
        // wrongly typed id or time only loses its own job.
        if (!entry.is_object()) {
            throw invalidSchedule();
        }
        const std::optional<QString> id = jsonText(entry, "id");
        const auto at = entry.find("at");
        if (!id || at == entry.end() || !at->is_number_integer()) {
            continue;
        }
        const QString &scheduleId = *id;
        const std::int64_t startMs = at->get<std::int64_t>();
        // The id becomes a file name and a launch argument: the launch's own form only.
        if (!recordinglaunch::fromArguments({program, recordinglaunch::kScheduleFlag, scheduleId,
                                             recordinglaunch::kAtFlag, QString::number(startMs)}) ||
            startMs <= nowMs) {
            // A start equal to `now` counts as past.
            continue;
        }
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(startMs, Qt::LocalTime);
        if (!local.isValid()) {
            continue;
        }
        AlarmJob job;
        job.label = kLabelPrefix + scheduleId;
        job.programArguments = {program, recordinglaunch::kScheduleFlag, scheduleId,
                                recordinglaunch::kAtFlag, QString::number(startMs)};
        // Local wall-clock time down to the minute: a start at 07:30:45 gives hour 7 and minute
        // 30, while the exact milliseconds travel in the arguments.
        job.month = local.date().month();
        job.day = local.date().day();
        job.hour = local.time().hour();
        job.minute = local.time().minute();
        jobs.append(std::move(job));
    }
    return jobs;
}

bool RecordingJobScheduler::sync(const QString &payload, const QDateTime &now) const {
    QList<TimerJobFile> files;
    for (AlarmJob &job : jobsFor(payload, now, program_)) {
        // Must come before the move of `job`. One argument per line: the program, the schedule
        // flag, the id, the time flag and the milliseconds make five lines.
        QByteArray contents = job.programArguments.join(QLatin1Char('\n')).toUtf8();
        files.append({std::move(job), std::move(contents)});
    }
    jobs_.replace(files, QStringLiteral("Unable to register the recording timer"));
    return true;
}
