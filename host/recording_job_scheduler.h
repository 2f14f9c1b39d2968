#pragma once

#include "host/alarm_job.h"
#include "host/timer_job_folder.h"

#include <QDateTime>
#include <QList>
#include <QString>

class UserTimerLoader;

/// Keeps one timer job per recording schedule with a future start, so that the program is
/// started to record when it does not run. The jobs sit beside the alarm jobs under a label
/// prefix of their own; every sync() replaces all recording jobs of earlier calls and leaves the
/// alarm jobs alone.
class RecordingJobScheduler {
public:
    static inline const QString kLabelPrefix = QStringLiteral("com.vantorel.quil.record.");

    /// `program` is what each job starts; `loader` outlives the scheduler.
    RecordingJobScheduler(QString jobsFolder, QString program, const UserTimerLoader &loader);

    /// Unloads and deletes every earlier recording job, then loads one job per entry of
    /// `payload` (a JSON list of maps with a schedule "id" and its next start "at" in
    /// milliseconds) that starts after `now`. Throws AlarmScheduleError; the jobs loaded before
    /// a failure stay.
    bool sync(const QString &payload, const QDateTime &now) const;

    /// The jobs `payload` asks for at `now`. Throws AlarmScheduleError for a payload that is not
    /// a JSON list of maps; entries of the wrong form are skipped.
    [[nodiscard]] static QList<AlarmJob> jobsFor(const QString &payload, const QDateTime &now,
                                                 const QString &program);

private:
    TimerJobFolder jobs_;
    QString program_;
};
