/*
 * Builds a RadioController out of the harness's own members and plays the host side of its method
 * channel. A start first destroys the running controller, then gathers the services, the API
 * client and the player for the next one. Preferences, messenger and folder stay in the harness,
 * so a second start finds what the first one left.
 */
#include "tests/core/support/controller_harness.h"

#include "core/api/radio_api.h"
#include "tests/core/support/controller_test_services.h"

ControllerHarness::ControllerHarness() = default;

ControllerHarness::~ControllerHarness() {
    // The controller's services point at this harness's preferences and messenger, so it goes
    // while both still exist.
    controller.reset();
}

RadioController &ControllerHarness::start(Setup setup) {
    // The old controller ends before the new one is built, so two never share the messenger and
    // preferences. References from an earlier start() dangle from here on.
    controller.reset();
    // Stays null when the setup brings its own player, so a test must not use it then.
    player = nullptr;
    std::unique_ptr<AudioPlayer> audio = std::move(setup.player);
    if (!audio) {
        auto fake = std::make_unique<FakeAudioPlayer>();
        player = fake.get();
        audio = std::move(fake);
    }
    RadioControllerServices services =
        testcontroller::services(std::move(audio), preferences, messenger,
                                 testcontroller::foldersIn(folder.path()), std::move(setup.clock));
    services.locationSteps = std::move(setup.locationSteps);
    if (setup.ipLookupAtPeer) {
        services.ipLookupUrl = QUrl(peer.url().toString() + QStringLiteral("/api/v1/ip-lookup"));
    }
    auto api = setup.cloud ? std::make_unique<RadioApi>(peer.url()) : std::make_unique<RadioApi>();
    controller = std::make_unique<RadioController>(std::move(api), std::move(services));
    return *controller;
}

void ControllerHarness::playHost(HostAnswer answer) {
    MethodChannel(&messenger, QStringLiteral("quil/ios"))
        .setMethodCallHandler(
            [this, answer = std::move(answer)](MethodCall call) -> QCoro::Task<MethodResult> {
                if (call.method == QLatin1String("state")) {
                    hostStates.append(call.arguments);
                } else {
                    // Recorded before the answer is awaited, so a test sees the call even while
                    // its answer is held back.
                    hostCalls.append(call.method);
                }
                if (answer) {
                    co_return co_await answer(std::move(call));
                }
                co_return MethodResult::success(EncodableValue::array());
            });
}
