#pragma once

#include "core/model/station.h"
#include "core/radio_controller_services.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class BinaryMessenger;
class PreferencesStore;

/// What controller tests build a RadioController from.
namespace testcontroller {

/// Services on `player`; `preferences` and `messenger` must outlive the controller. Without
/// `clock`, the system's.
RadioControllerServices services(std::unique_ptr<AudioPlayer> player, PreferencesStore &preferences,
                                 BinaryMessenger &messenger, AppDirectories directories,
                                 std::unique_ptr<Clock> clock = nullptr);

/// The folders "support" (made here) and "documents" inside `root`.
AppDirectories foldersIn(const QString &root);

/// "Station <id>" in Germany streaming from `streamUrl`, with no logo, language or tag.
Station streamStation(const QString &id, const QUrl &streamUrl);

/// The ids of `stations`, in order.
QStringList stationIds(const QList<Station> &stations);

} // namespace testcontroller
