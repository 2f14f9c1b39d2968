#pragma once

#include "platform/app_directories.h"
#include "platform/audio_player.h"
#include "platform/clock.h"
#include "platform/location_steps.h"
#include "platform/process_ffmpeg_session_runner.h"

#include <QUrl>

#include <memory>

class BinaryMessenger;
class PreferencesStore;
class SecureStorage;
class StreamRecorder;

/// The platform services a RadioController runs on: the program passes the real ones, tests
/// pass fakes or real ones of their own. The controller owns what comes as a unique_ptr.
struct RadioControllerServices {
    RadioControllerServices();
    RadioControllerServices(RadioControllerServices &&) noexcept;
    RadioControllerServices &operator=(RadioControllerServices &&) noexcept;
    ~RadioControllerServices();

    /// The streaming player.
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
    /// The time and timers of every timed step of the controller's parts and the recorder; the
    /// system's unless replaced.
    std::unique_ptr<Clock> clock = std::make_unique<Clock>();
    /// Runs the FFmpeg sessions that encode HLS recordings; the `ffmpeg` program unless
    /// replaced.
    std::unique_ptr<FfmpegSessionRunner> ffmpeg = std::make_unique<ProcessFfmpegSessionRunner>();
    /// The stream recorder; without one, the controller makes the standard one on `ffmpeg` and
    /// `clock`. The controller destroys it before those two.
    std::unique_ptr<StreamRecorder> recorder;
};
