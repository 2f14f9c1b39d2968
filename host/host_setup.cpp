/*
 * Gathers the session bus, folders and file paths that the host uses on a real system into one
 * value. The QCoreApplication must exist and have its names set first, since the program path and
 * the app's config folder depend on them.
 */
#include "host/host_setup.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

HostSetup HostSetup::system(const QString &appLibrary) {
    HostSetup setup;
    setup.appLibrary = appLibrary;
    setup.bus = QDBusConnection::sessionBus();
    setup.directories = AppDirectories::system();
    setup.alarmJobsFolder =
        QDir(setup.directories.applicationSupport).filePath(QStringLiteral("alarm-jobs"));
    // The generic location is used because systemd looks for user units in the shared config
    // folder, not in an application's own.
    setup.userUnitsFolder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("systemd/user"));
    setup.program = QCoreApplication::applicationFilePath();
    setup.windowStateFile =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
            .filePath(QStringLiteral("window.ini"));
    return setup;
}
