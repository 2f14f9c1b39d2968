/*
 * Sets up a Quillon program to run as a separate process and exchanges files with it. install()
 * lays out the program and its library, environment() points it at folders of the test's own,
 * writeWhole() can drop request files into the probe folder, and events() reads back what was
 * logged there. The functions share no state except those folders.
 */
#include "tests/host/support/program_run.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

namespace programrun {

QString install(const QString &folder, const QString &program, const QString &appLibrary) {
    const QDir root(folder);
    if (!root.mkpath(QStringLiteral("bin")) || !root.mkpath(QStringLiteral("lib"))) {
        return {};
    }
    const QString copy = root.filePath(QStringLiteral("bin/Quillon"));
    // Neither call replaces an existing file, so a second install into the same folder returns an
    // empty text. The link keeps the path as given, so appLibrary should be absolute.
    if (!QFile::copy(program, copy) ||
        !QFile::link(appLibrary, root.filePath(QStringLiteral("lib/libApp.so")))) {
        return {};
    }
    return copy;
}

QProcessEnvironment environment(const QString &home, const QString &probeDir,
                                const QString &busAddress) {
    const QDir folder(home);
    const QString runtime = folder.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    // The XDG rules require a runtime folder that only its owner can access, mode 0700.
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(probeDir);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUILLON_PROBE_DIR"), probeDir);
    // These tests are about what the programs do; in a sanitizer build their exit code must not
    // carry the leak check of libraries they load (D-Bus, fonts).
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    // No display: a session bus without an address is not started for one behind the test's
    // back.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (busAddress.isEmpty()) {
        // The copied system environment may name the user's own bus, so leaving the variable alone
        // would let the program reach it.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    } else {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    }
    return environment;
}

QList<QJsonObject> events(const QString &probeDir) {
    QFile file(QDir(probeDir).filePath(QStringLiteral("events.jsonl")));
    QList<QJsonObject> all;
    // No file yet counts as no events, so a test can poll from the start.
    if (!file.open(QIODevice::ReadOnly)) {
        return all;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty()) {
            // A line that does not parse, such as one half written, becomes an empty object.
            all.append(QJsonDocument::fromJson(line).object());
        }
    }
    return all;
}

bool writeWhole(const QString &folder, const QString &name, const QByteArray &bytes) {
    const QString path = QDir(folder).filePath(name);
    QFile file(path + QStringLiteral(".tmp"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return false;
    }
    // Closing flushes the buffered bytes, so the file is complete before it gets its final name.
    file.close();
    // The rename fails when the name is taken, so each request needs a new one, such as
    // state-1.json and then state-2.json.
    return QFile::rename(path + QStringLiteral(".tmp"), path);
}

QStringList alarmArguments(const QString &station, qint64 atMs) {
    return {QStringLiteral("--quil-alarm-station"), station, QStringLiteral("--quil-alarm-at"),
            QString::number(atMs)};
}

int launchAgain(const QString &program, const QProcessEnvironment &environment,
                const QStringList &arguments, int waitMs) {
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(program, arguments);
    // This blocks without running the caller's event loop, so the second program must not depend
    // on an answer from this thread. A program that could not be started also gives -1.
    if (!second.waitForFinished(waitMs)) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
}

} // namespace programrun
