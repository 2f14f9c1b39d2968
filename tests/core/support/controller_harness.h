#pragma once

#include "core/radio_controller.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "platform/testing/fake_audio_player.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/support/cloud_api_peer.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

/// The one way core tests build a RadioController: on a fake player (unless the setup gives a
/// player) with folders in a temporary directory, in-memory preferences that outlive it, and the
/// scripted cloud peer as its service. Test files derive their own harness with their helpers.
class ControllerHarness {
public:
    struct Setup {
        /// Against the scripted cloud peer; otherwise the build's API origin, never called.
        bool cloud = true;
        /// None for a fake player, which `player` then points to.
        std::unique_ptr<AudioPlayer> player;
        /// None for the system's clock.
        std::unique_ptr<Clock> clock;
        LocationSteps locationSteps;
        /// The IP lookup at the cloud peer's "/api/v1/ip-lookup".
        bool ipLookupAtPeer = false;
    };
    using HostAnswer = std::function<QCoro::Task<MethodResult>(MethodCall call)>;

    ControllerHarness();
    virtual ~ControllerHarness();
    ControllerHarness(const ControllerHarness &) = delete;
    ControllerHarness &operator=(const ControllerHarness &) = delete;

    /// Builds the controller, replacing one built before (the next start of the app).
    RadioController &start(Setup setup);
    RadioController &start() { return start(Setup{}); }
    /// From now on this side plays the host on "quil/ios": every call is recorded in
    /// hostCalls (the now-playing "state" messages in hostStates instead) and answered by
    /// `answer`, or with an empty list without one.
    void playHost(HostAnswer answer = {});

    CloudApiPeer peer;
    QTemporaryDir folder;
    BinaryMessenger messenger;
    MemoryPreferencesStore preferences;
    FakeAudioPlayer *player = nullptr;
    QStringList hostCalls;
    /// The now-playing maps the controller published, in order.
    QList<EncodableValue> hostStates;
    std::unique_ptr<RadioController> controller;
};
