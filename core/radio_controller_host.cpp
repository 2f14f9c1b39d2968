#include "core/radio_controller.h"

#include "core/host/host_playback_bridge.h"

QCoro::Task<> RadioController::resumeIOSControls() {
    co_await host_->resume();
}
