/*
 * Gathers what a RadioController is built from and makes simple stations for its tests. Player and
 * clock are moved into the services, while preferences and messenger are kept as plain pointers to
 * the caller's objects. Stations and their ids come from the shared station builder.
 */
#include "tests/core/support/controller_test_services.h"

#include "tests/core/support/station_builder.h"

#include <QDir>

#include <nlohmann/json.hpp>

namespace testcontroller {

RadioControllerServices services(std::unique_ptr<AudioPlayer> player, PreferencesStore &preferences,
                                 BinaryMessenger &messenger, AppDirectories directories,
                                 std::unique_ptr<Clock> clock) {
    RadioControllerServices services;
    services.player = std::move(player);
    services.preferences = &preferences;
    services.directories = std::move(directories);
    services.messenger = &messenger;
    // A null clock must not be moved in, as it would replace the one the services start with.
    if (clock) {
        services.clock = std::move(clock);
    }
    return services;
}

AppDirectories foldersIn(const QString &root) {
    AppDirectories folders{root + QStringLiteral("/support"), root + QStringLiteral("/documents")};
    QDir().mkpath(folders.applicationSupport);
    return folders;
}

Station streamStation(const QString &id, const QUrl &streamUrl) {
    // The empty array is needed because a Spec left alone gives the station the language "german".
    return teststations::station(id, {.streamUrl = streamUrl.toString().toStdString(),
                                      .languages = nlohmann::ordered_json::array()});
}

QStringList stationIds(const QList<Station> &stations) {
    return teststations::ids(stations);
}

} // namespace testcontroller
