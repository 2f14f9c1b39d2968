/*
 * Replaces a set of timer jobs in a folder by removing the old ones and registering the new. A
 * file belongs to the set by its name alone: it starts with prefix_ and ends with suffix_, and
 * what stands before the suffix is the label given to the loader. Failures to create or open the
 * folder are thrown as AlarmScheduleError.
 */
#include "host/timer_job_folder.h"

#include "host/alarm_schedule_error.h"
#include "host/user_timer_loader.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace {

AlarmScheduleError systemFailure(const QString &what, const std::error_code &error) {
    return {AlarmScheduleError::kSystemFailure,
            what + QStringLiteral(": ") + QString::fromLocal8Bit(error.message())};
}

std::filesystem::path fsPath(const QString &path) {
    return {QFile::encodeName(path).toStdString()};
}

} // namespace

TimerJobFolder::TimerJobFolder(QString path, QString prefix, QString suffix,
                               const UserTimerLoader &loader)
    : path_(std::move(path)), prefix_(std::move(prefix)), suffix_(std::move(suffix)),
      loader_(loader) {
}

// An empty list just clears the set. If removeJobs() throws, none of the new jobs is registered.
void TimerJobFolder::replace(const QList<TimerJobFile> &files, const QString &refusal) const {
    removeJobs();
    const QDir folder(path_);
    for (const TimerJobFile &file : files) {
        // A label has to start with prefix_, or the next removeJobs() would pass its file over and
        // leave the job in place.
        registerJob(loader_, file.job, folder.filePath(file.job.label + suffix_), file.contents,
                    refusal);
    }
}

void TimerJobFolder::removeJobs() const {
    const std::filesystem::path folder = fsPath(path_);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw systemFailure(QStringLiteral("Cannot create the folder ") + path_, error);
    }
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        throw systemFailure(QStringLiteral("Cannot list the folder ") + path_, error);
    }
    // Listed in full before anything is removed from the folder.
    QStringList names;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) {
            throw systemFailure(QStringLiteral("Cannot list the folder ") + path_, error);
        }
        names.append(QFile::decodeName(QByteArray::fromStdString(entries->path().filename())));
    }
    const QDir dir(path_);
    for (const QString &name : names) {
        if (!name.startsWith(prefix_) || !name.endsWith(suffix_)) {
            continue;
        }
        // With suffix .timer, the file quil-a.timer gives the label quil-a. The job is unloaded
        // while its file is still there.
        loader_.bootout(name.chopped(suffix_.size()));
        QFile::remove(dir.filePath(name));
    }
}
