/*
 * Looks up the two standard folders and tries to create them; a failed creation is not reported to
 * the caller.
 */
#include "platform/app_directories.h"

#include <QDir>
#include <QStandardPaths>

AppDirectories AppDirectories::system() {
    AppDirectories dirs{
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
    };
    QDir().mkpath(dirs.applicationSupport);
    QDir().mkpath(dirs.documents);
    return dirs;
}
