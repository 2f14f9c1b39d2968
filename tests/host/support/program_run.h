#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

/// What the tests that run the Quillon program as a process share.
namespace programrun {

/// Copies `program` into "bin" below `folder` with `appLibrary` linked as "lib/libApp.so", where
/// the program looks for App; returns the copy's path, or an empty text when that failed.
[[nodiscard]] QString install(const QString &folder, const QString &program,
                              const QString &appLibrary);

/// The system's environment with HOME and the XDG folders below `home` (made here), the
/// offscreen platform, QUILLON_PROBE_DIR `probeDir` (made here), and DBUS_SESSION_BUS_ADDRESS
/// `busAddress`, or none at all when it is empty.
[[nodiscard]] QProcessEnvironment environment(const QString &home, const QString &probeDir,
                                              const QString &busAddress);

/// The JSON lines of "events.jsonl" in `probeDir`, in order.
[[nodiscard]] QList<QJsonObject> events(const QString &probeDir);

/// Writes `bytes` to `name` in `folder` under another name first, so that a watcher never reads
/// half a file.
[[nodiscard]] bool writeWhole(const QString &folder, const QString &name, const QByteArray &bytes);

/// The launch arguments of an alarm job: `station`, rung at `atMs` (milliseconds since the
/// epoch).
[[nodiscard]] QStringList alarmArguments(const QString &station, qint64 atMs);

/// Starts `program` once more in `environment` and waits up to `waitMs` for it to end: its exit
/// code, -1 when it did not end in time (it is killed), -2 when it crashed.
[[nodiscard]] int launchAgain(const QString &program, const QProcessEnvironment &environment,
                              const QStringList &arguments, int waitMs);

} // namespace programrun
