/*
 * Assembles the controller and the artwork cache for one run. Preferences and secure storage come
 * from the host's registry, while the audio player, directories and location steps are made here.
 * All of them are gathered in one services object, which is then moved into the controller.
 */
#include "ui/app/app_runtime.h"

#include "core/api/radio_api.h"
#include "core/artwork/station_artwork_cache.h"
#include "core/radio_controller.h"
#include "core/radio_controller_services.h"
#include "embedding/plugin_registry.h"
#include "embedding/shared_names.h"
#include "platform/app_directories.h"
#include "platform/mpv_audio_player.h"
#include "platform/preferences_store.h"
#include "platform/qt_positioning_location.h"
#include "platform/secure_storage.h"

#include <stdexcept>

namespace {

// Looks a service up by name and type. A null registry and a name with no matching plugin end the
// same way, in the exception.
template <typename T>
T *requirePlugin(const PluginRegistry *registry, QLatin1StringView name, const char *what) {
    T *service = registry ? registry->plugin<T>(QString(name)) : nullptr;
    if (!service) {
        // The view's length is passed along, since a Latin-1 view need not end in a null
        // character.
        throw std::runtime_error(std::string("The host registered no ") + what + " (plugin \"" +
                                 std::string(name.data(), std::size_t(name.size())) + "\").");
    }
    return service;
}

} // namespace

AppRuntime::AppRuntime(BinaryMessenger *messenger, PluginRegistry *registry, QObject *parent)
    : QObject(parent) {
    RadioControllerServices services;
    services.preferences = requirePlugin<PreferencesStore>(
        registry, sharednames::kPreferencesPlugin, "preferences store");
    services.secureStorage = requirePlugin<SecureStorage>(registry, sharednames::kSecureStorePlugin,
                                                          "system keychain store");
    services.directories = AppDirectories::system();
    services.messenger = messenger;
    services.player = std::make_unique<MpvAudioPlayer>();
    services.locationSteps = QtPositioningLocation::steps();
    artwork_ = std::make_unique<StationArtworkCache>();
    controller_ =
        std::make_unique<RadioController>(std::make_unique<RadioApi>(), std::move(services));
}

AppRuntime::~AppRuntime() {
    // The controller is destroyed here, while the artwork cache still exists; the members go after
    // this body.
    controller_.reset();
}
