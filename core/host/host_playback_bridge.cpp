#include "core/host/host_playback_bridge.h"

#include "core/host/ios_radio_bridge.h"
#include "platform/detached_task.h"

HostPlaybackBridge::HostPlaybackBridge(BinaryMessenger *messenger, QObject *parent)
    : QObject(parent) {
    channel_ = new IosRadioBridge(
        messenger,
        [this](QList<EncodableValue> commands) { return handleCommands(std::move(commands)); },
        this);
}

HostPlaybackBridge::~HostPlaybackBridge() = default;

QCoro::Task<> HostPlaybackBridge::ready() {
    co_await channel_->ready();
}

QCoro::Task<> HostPlaybackBridge::resume() {
    co_await channel_->drain();
}

QCoro::Task<> HostPlaybackBridge::activateAudio() {
    co_await channel_->activateAudio();
}

void HostPlaybackBridge::publishPlayback() {
}

void HostPlaybackBridge::dispose() {
    runDetached(this, channel_->stop());
    channel_->dispose();
}

QCoro::Task<> HostPlaybackBridge::handleCommands(QList<EncodableValue>) {
    co_return;
}
