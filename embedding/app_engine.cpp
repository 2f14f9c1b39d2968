/*
 * Joins two messengers as host end and App end, then loads the library, resolves its entry and
 * calls it with App's end and the registry. Each step that fails throws AppLoadError with its
 * reason.
 */
#include "embedding/app_engine.h"

#include "embedding/app_entry.h"
#include "embedding/app_load_error.h"

#include <QWidget>

AppEngine::AppEngine(QString libraryPath, QObject *parent)
    : QObject(parent), libraryPath_(std::move(libraryPath)), messenger_(new BinaryMessenger(this)),
      appMessenger_(new BinaryMessenger(this)) {
    // Paired before run(), so handlers the host installs on its end can be reached as soon as the
    // entry starts sending.
    BinaryMessenger::pair(*messenger_, *appMessenger_);
}

QWidget *AppEngine::run() {
    if (started_) {
        throw AppLoadError("App is already running");
    }
    library_.setFileName(libraryPath_);
    if (!library_.load()) {
        throw AppLoadError(QStringLiteral("Cannot load App from %1: %2")
                               .arg(libraryPath_, library_.errorString())
                               .toStdString());
    }
    const auto entry = reinterpret_cast<QuillonAppEntry>(library_.resolve(kAppEntrySymbol));
    if (!entry) {
        throw AppLoadError(QStringLiteral("%1 has no entry %2")
                               .arg(libraryPath_, QLatin1String(kAppEntrySymbol))
                               .toStdString());
    }
    // Set before the call, so the entry runs at most once even when it returns no widget. A failed
    // load or lookup leaves it false, and run() may be tried again.
    started_ = true;
    QString failure;
    QWidget *root = entry(appMessenger_, &registry_, &failure);
    if (!root) {
        throw AppLoadError(
            failure.isEmpty()
                ? std::string("App's entry returned no widget")
                : QStringLiteral("App could not start: %1").arg(failure).toStdString());
    }
    return root;
}
