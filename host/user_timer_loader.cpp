/*
 * Turns an alarm job into a systemd service and timer pair on disk and has the user's manager
 * enable the timer. registerJob() writes the job file first, then calls bootstrap(), and after a
 * failure there asks managerReachable() to tell a missing manager from other causes. bootstrap()
 * and bootout() both derive the file names through unitName(), so the label alone leads back to a
 * job's units. systemctl() blocks until the tool ends; a tool that cannot start is an exception,
 * while a refusal is a status in the answer.
 */
#include "host/user_timer_loader.h"

#include "host/alarm_schedule_error.h"
#include "platform/stream_title.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>

#include <stdexcept>

namespace {

// systemd refuses longer unit names (the suffix counts).
constexpr qsizetype kUnitNameMax = 255;
const QString kServiceSuffix = QStringLiteral(".service");
const QString kTimerSuffix = QStringLiteral(".timer");

// The backslash is left out, so one in a label is escaped too and cannot pass for the start of an
// escape.
bool plainUnitByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
           c == '_' || c == '.' || c == '-';
}

// Pads to two digits, as the escape needs both: byte 9 becomes \x09.
void appendHex(QByteArray &out, unsigned char byte) {
    out += "\\x";
    out += QByteArray::number(byte, 16).rightJustified(2, '0');
}

// One word of a command line in a unit file: quoted, with the characters that systemd would
// read as an escape, a specifier or a variable written so that it reads them as themselves.
QByteArray execWord(const QString &word) {
    // The word 5% "$x" comes out as "5%% \"$$x\"".
    QByteArray out = "\"";
    for (const char c : word.toUtf8()) {
        // char may be signed: without the cast the bytes of a non-ASCII character would be
        // negative, count as below 0x20 and be written as escapes.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '%') {
            out += "%%";
        } else if (c == '$') {
            out += "$$";
        } else if (byte < 0x20 || byte == 0x7f) {
            appendHex(out, byte);
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

QByteArray twoDigits(int value) {
    return QByteArray::number(value).rightJustified(2, '0');
}

AlarmScheduleError noUserManager() {
    return {AlarmScheduleError::kNoUserManager,
            QStringLiteral("The systemd user manager is not available")};
}

// systemd says why it refused on its last line; the lines before may be what it did first
// ("Created symlink ..."). Read with the rules for any text from outside: one line, bounded,
// no control characters.
QString refusalReason(const QByteArray &standardError, int status) {
    const QList<QByteArray> lines = standardError.split('\n');
    // Output that ends in a newline splits into an empty last piece, so the walk goes back until a
    // line has text left.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        QString reason = StreamTitle::sanitize(QByteArrayView(*line));
        if (!reason.isEmpty()) {
            return reason;
        }
    }
    return status < 0 ? QStringLiteral("systemctl crashed")
                      : QStringLiteral("systemctl exited with status %1").arg(status);
}

void writeAtomically(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that commit() renames to the path, so a failure at any
    // step leaves an earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString())
                                     .toStdString());
    }
}

} // namespace

UserTimerLoader::UserTimerLoader(QString unitsFolder, QString systemctl)
    : unitsFolder_(std::move(unitsFolder)), systemctl_(std::move(systemctl)) {
}

QString UserTimerLoader::unitName(const QString &label) {
    QByteArray name;
    const QByteArray bytes = label.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // A leading dot would make a hidden file.
        if (plainUnitByte(c) && !(i == 0 && c == '.')) {
            name += c;
        } else {
            appendHex(name, static_cast<unsigned char>(c));
        }
    }
    // Measured with .service, the longer of the two suffixes, so the timer's name fits as well.
    if (name.size() + kServiceSuffix.size() > kUnitNameMax) {
        const QByteArray hash =
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32);
        // Keeps 255 - 8 - 32 - 1 = 214 bytes; with the dash, the 32 hex digits and .service that
        // makes exactly 255. The hash covers the whole label, so it tells apart long labels with
        // the same beginning.
        name = name.left(kUnitNameMax - kServiceSuffix.size() - hash.size() - 1) + '-' + hash;
    }
    return QString::fromLatin1(name);
}

QByteArray UserTimerLoader::serviceUnit(const AlarmJob &job) {
    QByteArrayList words;
    for (const QString &argument : job.programArguments) {
        words.append(execWord(argument));
    }
    return "[Unit]\n"
           "Description=Quillon alarm " +
           job.label.toUtf8() +
           "\n"
           "\n"
           "[Service]\n"
           "Type=exec\n"
           "ExecStart=" +
           words.join(' ') + "\n";
}

// Month 3, day 7, 6:05 gives OnCalendar=*-03-07 06:05:00. Without AccuracySec systemd may delay
// the timer by up to a minute, its default accuracy.
QByteArray UserTimerLoader::timerUnit(const AlarmJob &job) {
    // No year: the timer comes round every year, as the job's calendar interval does.
    return "[Unit]\n"
           "Description=Quillon alarm " +
           job.label.toUtf8() +
           "\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=*-" +
           twoDigits(job.month) + '-' + twoDigits(job.day) + ' ' + twoDigits(job.hour) + ':' +
           twoDigits(job.minute) +
           ":00\n"
           "AccuracySec=1s\n"
           "Unit=" +
           unitName(job.label).toLatin1() + kServiceSuffix.toLatin1() +
           "\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

SystemctlAnswer UserTimerLoader::bootstrap(const AlarmJob &job) const {
    const QString name = unitName(job.label);
    if (!QDir().mkpath(unitsFolder_)) {
        throw std::runtime_error(QStringLiteral("Cannot create the folder %1")
                                     .arg(QDir::toNativeSeparators(unitsFolder_))
                                     .toStdString());
    }
    const QDir folder(unitsFolder_);
    // Both files must be in place before systemctl runs, since the timer's Unit= names the
    // service. A second load under the same label replaces them.
    writeAtomically(folder.filePath(name + kServiceSuffix), serviceUnit(job));
    writeAtomically(folder.filePath(name + kTimerSuffix), timerUnit(job));
    SystemctlAnswer load;
    try {
        // Enabling reloads the manager's configuration, so it knows the new files.
        load = systemctl({QStringLiteral("enable"), QStringLiteral("--now"), name + kTimerSuffix});
    } catch (...) {
        removeUnits(name);
        throw;
    }
    if (load.status != 0) {
        removeUnits(name);
    }
    return load;
}

void UserTimerLoader::bootout(const QString &label) const {
    const QString name = unitName(label);
    try {
        // Comes before the files are deleted, because systemctl will not disable a unit whose file
        // it cannot find.
        systemctl({QStringLiteral("disable"), QStringLiteral("--now"), name + kTimerSuffix});
    } catch (const std::exception &) {
        // The files go all the same; the manager forgets the timer at its next reload.
    }
    removeUnits(name);
}

bool UserTimerLoader::managerReachable() const {
    try {
        // show-environment changes nothing, yet needs a reply from the manager.
        return systemctl({QStringLiteral("show-environment")}).status == 0;
    } catch (const std::exception &) {
        return false;
    }
}

void UserTimerLoader::removeUnits(const QString &name) const {
    const QDir folder(unitsFolder_);
    QFile::remove(folder.filePath(name + kTimerSuffix));
    QFile::remove(folder.filePath(name + kServiceSuffix));
}

SystemctlAnswer UserTimerLoader::systemctl(const QStringList &arguments) const {
    QProcess process;
    process.setProgram(systemctl_);
    process.setArguments(QStringList{QStringLiteral("--user")} + arguments);
    // With no input the tool cannot wait for one; standard error stays on a pipe, where
    // refusalReason() gets its text.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    // The -1 lifts the 30-second limit that Qt's waits have by default, so the calling thread is
    // held for as long as systemctl takes.
    if (!process.waitForStarted(-1)) {
        throw std::runtime_error(QStringLiteral("Cannot run %1: %2")
                                     .arg(systemctl_, process.errorString())
                                     .toStdString());
    }
    process.waitForFinished(-1);
    // A tool that crashed did not succeed either.
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (status == 0) {
        return {};
    }
    return {status, refusalReason(process.readAllStandardError(), status)};
}

void registerJob(const UserTimerLoader &loader, const AlarmJob &job, const QString &path,
                 const QByteArray &contents, const QString &refusal) {
    // Written before the timer is loaded, so no timer starts for a job whose file failed.
    // writeAtomically() would throw a plain runtime_error, without the kSystemFailure code.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() ||
        !file.commit()) {
        throw AlarmScheduleError(AlarmScheduleError::kSystemFailure,
                                 QStringLiteral("Cannot write %1: %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    SystemctlAnswer load;
    try {
        load = loader.bootstrap(job);
    } catch (const std::exception &e) {
        // A unit file that could not be written also ends up here, and is reported as a missing
        // manager if none answers.
        if (!loader.managerReachable()) {
            throw noUserManager();
        }
        throw AlarmScheduleError(AlarmScheduleError::kSystemFailure, QString::fromUtf8(e.what()));
    }
    if (load.status != 0) {
        QFile::remove(path);
        // Only asked once something failed, so that a working manager costs no extra call.
        if (!loader.managerReachable()) {
            throw noUserManager();
        }
        throw AlarmScheduleError(AlarmScheduleError::kRegistrationFailed, refusal, load.reason);
    }
}
