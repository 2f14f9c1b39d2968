#pragma once

#include "host/alarm_job.h"

#include <QByteArray>
#include <QList>
#include <QString>

class UserTimerLoader;

/// A job and the contents of its job file.
struct TimerJobFile {
    AlarmJob job;
    QByteArray contents;
};

/// The timer jobs of one kind in the jobs folder: one file per job, named after its label and
/// `suffix`, every label beginning with `prefix`, each job loaded by `loader`. The folder and
/// what the service manager has loaded are the only state; jobs of another prefix in the same
/// folder are left alone.
class TimerJobFolder {
public:
    /// `loader` outlives the folder.
    TimerJobFolder(QString path, QString prefix, QString suffix, const UserTimerLoader &loader);

    /// Unloads and deletes every job of this kind, then writes and loads `files` in order. Throws
    /// AlarmScheduleError, with `refusal` as the description of a job the manager refuses; the
    /// jobs loaded before a failure stay in place, the later ones get none.
    void replace(const QList<TimerJobFile> &files, const QString &refusal) const;

    [[nodiscard]] const QString &path() const { return path_; }
    [[nodiscard]] const QString &prefix() const { return prefix_; }

private:
    /// Throws AlarmScheduleError when the folder cannot be created or listed.
    void removeJobs() const;

    QString path_;
    QString prefix_;
    QString suffix_;
    const UserTimerLoader &loader_;
};
