#pragma once

#include "platform/app_directories.h"

#include <QDBusConnection>
#include <QString>

class Clock;

/// Where the host finds what it works with. The program uses system(); tests give their own
/// folders, bus and tools.
struct HostSetup {
    /// The App library, without its suffix.
    QString appLibrary;
    /// The session bus: the media keys (MPRIS), the keychain (Secret Service) and the tray.
    QDBusConnection bus = QDBusConnection(QString());
    AppDirectories directories;
    /// The alarm jobs' property lists.
    QString alarmJobsFolder;
    /// The systemd user unit folder the alarm timers go into.
    QString userUnitsFolder;
    QString systemctl = QStringLiteral("systemctl");
    /// What an alarm job starts: this program.
    QString program;
    /// The window's size and position between runs.
    QString windowStateFile;
    /// nullptr for the system's clock. It also times how long the end waits for App.
    Clock *clock = nullptr;

    /// The program's own: the session bus, the user's folders, systemctl from the PATH.
    [[nodiscard]] static HostSetup system(const QString &appLibrary);
};
