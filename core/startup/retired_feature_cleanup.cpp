/*
 * Deletes a retired preference, then a folder and a file under the support folder, in that order.
 * A failure throws and leaves the later items in place; since absent items are passed over, the
 * whole sequence can be repeated.
 */
#include "core/startup/retired_feature_cleanup.h"

#include "core/settings/preference_keys.h"
#include "platform/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

const QString kRetiredPreference = preferencekeys::retiredFeatureModel();
const QString kRetiredFolder = QStringLiteral("stt-models");
const QString kRetiredFile = QStringLiteral("subtitle-live.pcm");

[[noreturn]] void fail(const QString &what, const QString &path) {
    throw std::runtime_error(
        QStringLiteral("Could not remove %1 %2").arg(what, path).toStdString());
}

void removePath(const QString &path) {
    const QFileInfo info(path);
    // A link is removed itself, never followed; a dangling one does not "exist" but is there.
    if (info.isSymLink()) {
        // Tested before isDir(), which follows links and would report a link to a folder as a
        // folder.
        if (!QFile::remove(path)) {
            fail(QStringLiteral("link"), path);
        }
    } else if (info.isDir()) {
        if (!QDir(path).removeRecursively()) {
            fail(QStringLiteral("folder"), path);
        }
    } else if (info.exists()) {
        if (!QFile::remove(path)) {
            fail(QStringLiteral("file"), path);
        }
    }
}

} // namespace

QCoro::Task<> removeRetiredFeatureData(QString supportFolder, PreferencesStore &preferences) {
    // Looked up first, so that an absent preference is neither removed nor counted as a failure.
    if (preferences.getString(kRetiredPreference) && !preferences.remove(kRetiredPreference)) {
        fail(QStringLiteral("preference"), kRetiredPreference);
    }
    for (const QString &name : {kRetiredFolder, kRetiredFile}) {
        removePath(supportFolder + QLatin1Char('/') + name);
    }
    // Nothing is awaited; this makes the function a coroutine, so failures reach the caller
    // through the task.
    co_return;
}
