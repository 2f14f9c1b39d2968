#include "core/radio_controller.h"

#include "core/host/ios_radio_bridge.h"

// Now-playing state and host playback commands are not wired to the host yet: nothing is
// published and a command batch finishes at once, so the host's calls are still answered.

void RadioController::publishIosPlayback() {
}

QCoro::Task<> RadioController::handleIOSCommands(QList<EncodableValue>) {
    co_return;
}

QCoro::Task<> RadioController::resumeIOSControls() {
    co_await ios_->drain();
}
