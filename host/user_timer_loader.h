#pragma once

#include "host/alarm_job.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

/// How systemctl answered a request.
struct SystemctlAnswer {
    /// Its exit status: 0 when it did what was asked, -1 when it crashed.
    int status = 0;
    /// Why it did not, in systemd's own words: the last line it wrote to its standard error,
    /// bounded and without control characters, or a line of ours when it wrote none. Empty on
    /// success.
    QString reason;
};

/// Loads alarm jobs into the user's service manager and unloads them again: each job becomes a
/// systemd user timer, which fires once a year at the job's calendar time, and the service it
/// starts, which runs the job's program arguments. Both unit files go into `unitsFolder`; every
/// call to the manager is one run of `systemctl --user`, whose output is discarded but for the
/// reason of a failure. Tests give another tool in place of systemctl.
class UserTimerLoader {
public:
    explicit UserTimerLoader(QString unitsFolder, QString systemctl = QStringLiteral("systemctl"));

    /// Writes the job's units and enables and starts its timer. Returns systemctl's answer; on a
    /// status other than 0 the unit files are removed again. Throws std::runtime_error when a
    /// unit file cannot be written or systemctl cannot be started.
    SystemctlAnswer bootstrap(const AlarmJob &job) const;

    /// Stops and disables the timer of the job `label` and deletes its unit files; every
    /// failure is ignored.
    void bootout(const QString &label) const;

    /// Whether the user's service manager answers: false when systemctl cannot reach it or
    /// cannot be started at all.
    [[nodiscard]] bool managerReachable() const;

    /// The units' name without suffix: the label, with every byte that a unit name cannot
    /// hold written as "\xNN", or the label's beginning and a hash when that is too long.
    [[nodiscard]] static QString unitName(const QString &label);
    [[nodiscard]] static QByteArray serviceUnit(const AlarmJob &job);
    [[nodiscard]] static QByteArray timerUnit(const AlarmJob &job);

    [[nodiscard]] const QString &unitsFolder() const { return unitsFolder_; }

private:
    /// Runs systemctl --user with `arguments` and waits for its answer. Throws
    /// std::runtime_error when it cannot be started.
    SystemctlAnswer systemctl(const QStringList &arguments) const;
    void removeUnits(const QString &name) const;

    QString unitsFolder_;
    QString systemctl_;
};

/// Writes `contents` to the job file at `path`, then bootstraps `job`. A refused job leaves no
/// file and throws AlarmScheduleError kRegistrationFailed with `refusal` as its description and
/// systemd's reason; a file or a loader that fails throws kSystemFailure; either throws
/// kNoUserManager instead when the loader finds no service manager to talk to.
void registerJob(const UserTimerLoader &loader, const AlarmJob &job, const QString &path,
                 const QByteArray &contents, const QString &refusal);
