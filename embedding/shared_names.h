#pragma once

// Names that the host and App must spell alike: the channels between them, the methods on the
// host's channel, the plugins the host registers and the preferences file. Both sides include
// this header and nothing else of the other.

#include <QLatin1StringView>

namespace sharednames {

/// Playback commands and now-playing state between App and the host.
inline constexpr QLatin1StringView kMediaChannel{"quil/ios"};
/// App asks the host for the session token kept by the system's keychain.
inline constexpr QLatin1StringView kCredentialsChannel{"quil/credentials"};
/// App asks the host to schedule and cancel alarm jobs.
inline constexpr QLatin1StringView kAlarmsChannel{"lumetide/alarms"};
/// The error code of kAlarmsChannel's "sync" when the system has nothing that could start the
/// program at an alarm's time: alarms ring only while App runs.
inline constexpr QLatin1StringView kAlarmJobsUnavailableError{"unavailable"};
/// The error code of kAlarmsChannel's "sync" when the system's service manager refused an
/// alarm's job; the message is its reason, in its own words.
inline constexpr QLatin1StringView kAlarmJobRefusedError{"refused"};
/// App asks the host to open a recording.
inline constexpr QLatin1StringView kRecordingsChannel{"lumetide/recordings"};
/// App to host: the recording schedules' timer jobs ("sync") and the launch that asked for a
/// scheduled recording ("launch").
inline constexpr QLatin1StringView kRecordingScheduleChannel{"quil/recording-schedule"};
/// Host to App: the program is about to end ("quit").
inline constexpr QLatin1StringView kLifecycleChannel{"quil/lifecycle"};

/// Methods on kMediaChannel.
inline constexpr QLatin1StringView kReadyMethod{"ready"};
inline constexpr QLatin1StringView kDrainMethod{"drain"};
inline constexpr QLatin1StringView kActivateAudioMethod{"activateAudio"};
inline constexpr QLatin1StringView kStateMethod{"state"};
inline constexpr QLatin1StringView kCommandsMethod{"commands"};
/// App to host: the song title the playing station announces ({"stationId", "station",
/// "title"}; "title" empty when there is none).
inline constexpr QLatin1StringView kTitleMethod{"title"};

/// Method on kLifecycleChannel: App finishes its running recording, stores what it holds and
/// stops, then answers (with no value); the host exits after the answer.
inline constexpr QLatin1StringView kQuitMethod{"quit"};

/// The platform plugins the host registers, in its order of registration.
inline constexpr QLatin1StringView kAudioSessionPlugin{"audio_session"};
inline constexpr QLatin1StringView kFfmpegSessionPlugin{"ffmpeg_session_runner"};
inline constexpr QLatin1StringView kSecureStorePlugin{"secure_store"};
inline constexpr QLatin1StringView kReverseGeocodingPlugin{"reverse_geocoding"};
inline constexpr QLatin1StringView kDevicePositionPlugin{"device_position"};
inline constexpr QLatin1StringView kAudioPlayerPlugin{"streaming_audio_player"};
inline constexpr QLatin1StringView kDirectoriesPlugin{"standard_directories"};
inline constexpr QLatin1StringView kPreferencesPlugin{"preferences_store"};
inline constexpr QLatin1StringView kUrlOpenerPlugin{"url_opener"};

/// The preferences store's file in the application-support folder.
inline constexpr QLatin1StringView kPreferencesFile{"preferences.json"};

} // namespace sharednames
