#include "tests/core/support/controller_test_services.h"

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
    using Json = nlohmann::ordered_json;
    return Station::fromJson(Json{{"id", id.toStdString()},
                                  {"name", ("Station " + id).toStdString()},
                                  {"country_code", "DE"},
                                  {"favicon", ""},
                                  {"local_favicon", ""},
                                  {"stream_url", streamUrl.toString().toStdString()},
                                  {"language", Json::array()},
                                  {"tags", Json::array()}});
}

QStringList stationIds(const QList<Station> &stations) {
    QStringList ids;
    for (const Station &station : stations) {
        ids.append(station.id());
    }
    return ids;
}

} // namespace testcontroller
