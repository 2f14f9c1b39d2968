#pragma once

#include "platform/app_directories.h"
#include "platform/audio_player.h"
#include "platform/clock.h"
#include "platform/location_steps.h"

#include <QUrl>

#include <memory>

class BinaryMessenger;
class PreferencesStore;
class SecureStorage;

/// The platform services a RadioController runs on: the program passes the real ones, tests
/// pass fakes or real ones of their own.
struct RadioControllerServices {
    /// The streaming player; the controller owns it from then on.
    std::unique_ptr<AudioPlayer> player;
    /// Outlives the controller.
    PreferencesStore *preferences = nullptr;
    /// The system keychain that keeps the session token; outlives the controller. Without one,
    /// a sign-in cannot save its token and fails.
    SecureStorage *secureStorage = nullptr;
    AppDirectories directories;
    /// Carries the host channel "quil/ios"; outlives the controller.
    BinaryMessenger *messenger = nullptr;
    /// The device's location steps for the location lookup.
    LocationSteps locationSteps;
    /// The IP geolocation service; empty for the build setting.
    QUrl ipLookupUrl;
    /// The time and timers of the controller's timed steps; the system's unless replaced.
    std::unique_ptr<Clock> clock = std::make_unique<Clock>();
};
