#include "core/radio_controller.h"

#include "core/host/host_playback_bridge.h"
#include "platform/net/relay_audio_player.h"
#include "recording/stream_recorder.h"

QCoro::Task<> RadioController::updateDeviceSettings(DeviceSettingsUpdate update) {
    const QString language = settings_->language();
    settings_->update(update);
    if (settings_->language() != language) {
        co_await host_->setLanguagePreference();
    }
}

void RadioController::applyStreamProxy(const std::optional<QUrl> &proxy) {
    // Used by the next load and the next recording; running ones keep their connection.
    relayPlayer_->setHttpProxy(proxy);
    recorder_->setProxy(proxy);
}
