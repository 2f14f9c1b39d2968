#include "ui/app/app_runtime.h"

#include "core/api/radio_api.h"
#include "core/radio_controller.h"
#include "core/radio_controller_services.h"
#include "embedding/plugin_registry.h"
#include "platform/app_directories.h"
#include "platform/json_file_preferences_store.h"
#include "platform/mpv_audio_player.h"
#include "platform/qt_positioning_location.h"

#include <QDir>

namespace {

const QString kPreferencesFile = QStringLiteral("preferences.json");

} // namespace

AppRuntime::AppRuntime(BinaryMessenger *messenger, PluginRegistry *registry, QObject *parent)
    : QObject(parent) {
    RadioControllerServices services;
    services.directories = AppDirectories::system();
    services.messenger = messenger;
    services.player = std::make_unique<MpvAudioPlayer>();
    services.locationSteps = QtPositioningLocation::steps();
    services.preferences =
        registry ? registry->plugin<PreferencesStore>(QLatin1String(kPreferencesPlugin)) : nullptr;
    if (!services.preferences) {
        ownPreferences_ = std::make_unique<JsonFilePreferencesStore>(
            QDir(services.directories.applicationSupport).filePath(kPreferencesFile));
        services.preferences = ownPreferences_.get();
    }
    controller_ =
        std::make_unique<RadioController>(std::make_unique<RadioApi>(), std::move(services));
}

AppRuntime::~AppRuntime() {
    controller_.reset();
}
