#pragma once

#include "host/alarm_job.h"
#include "host/timer_job_folder.h"

#include <QDateTime>
#include <QList>
#include <QString>

class UserTimerLoader;

/// Keeps one job per enabled alarm with a future ring time, so that the program is started at
/// the alarm's next ring time when it does not run. Every sync() replaces all jobs of earlier
/// calls: the job files in the jobs folder (property lists named after each job's label) and
/// what the service manager has loaded are its only state.
class AlarmJobScheduler {
public:
    /// Every job label and job file name begins with this.
    static inline const QString kLabelPrefix = QStringLiteral("com.vantorel.quil.alarm.");

    /// `program` is what each job starts; `loader` outlives the scheduler.
    AlarmJobScheduler(QString jobsFolder, QString program, const UserTimerLoader &loader);

    /// Reads `payload` (a JSON list of alarm maps), then unloads and deletes every earlier job
    /// and writes and loads one job per alarm that is enabled, has a text id, a station and a
    /// ring time after `now`, in list order. Returns true. Throws AlarmScheduleError; a payload
    /// that cannot be read leaves the earlier jobs, and the jobs written before a failure stay in
    /// place, the later alarms get none.
    bool sync(const QString &payload, const QDateTime &now) const;

    /// The jobs that `payload` asks for at `now`, in list order. Throws AlarmScheduleError for a
    /// payload that is not a JSON list of maps.
    [[nodiscard]] static QList<AlarmJob> jobsFor(const QString &payload, const QDateTime &now,
                                                 const QString &program);

    /// The id with every character other than a letter, mark, number, "-" or "_" replaced by
    /// "-", cut to 96 user-perceived characters.
    [[nodiscard]] static QString safeAlarmID(const QString &id);

    [[nodiscard]] const QString &jobsFolder() const { return jobs_.path(); }

private:
    TimerJobFolder jobs_;
    QString program_;
};
