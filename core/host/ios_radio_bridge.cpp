/*
 * Connects the app to the host's playback channel in both directions. Commands arrive either as a
 * call from the host or as the answer to ready and drain, and both ways end in deliver, which
 * hands one batch to the injected handler. In the other direction, publish sends the now-playing
 * state and remembers its rendering to skip repeats.
 */
#include "core/host/ios_radio_bridge.h"

#include "embedding/shared_names.h"

#include <QPointer>

namespace {

const QString kChannel = sharednames::kMediaChannel;

} // namespace

IosRadioBridge::IosRadioBridge(BinaryMessenger *messenger, CommandHandler onCommands,
                               QObject *parent)
    : QObject(parent), channel_(messenger, kChannel), onCommands_(std::move(onCommands)) {
    // The QPointer lets a call that arrives after this object's destruction get an empty answer
    // instead of reaching a dead object.
    channel_.setMethodCallHandler([guard = QPointer(this)](MethodCall call) {
        if (!guard) {
            return []() -> QCoro::Task<MethodResult> { co_return MethodResult(); }();
        }
        return guard->handleCall(std::move(call));
    });
}

QCoro::Task<> IosRadioBridge::ready() {
    const QString method(sharednames::kReadyMethod);
    co_await fetchQueued(method);
}

QCoro::Task<> IosRadioBridge::drain() {
    const QString method(sharednames::kDrainMethod);
    co_await fetchQueued(method);
}

QCoro::Task<> IosRadioBridge::fetchQueued(QString method) {
    // The object may be destroyed while the host prepares its answer; the commands are then
    // dropped.
    const QPointer guard(this);
    EncodableValue queued = co_await channel_.invokeMethod(method);
    if (!guard) {
        co_return;
    }
    co_await deliver(std::move(queued));
}

QCoro::Task<> IosRadioBridge::activateAudio() {
    const QString method(sharednames::kActivateAudioMethod);
    co_await channel_.invokeMethod(method);
}

QCoro::Task<> IosRadioBridge::publish(EncodableValue nowPlaying) {
    // Ordered maps render their keys in order, so equal maps render alike.
    const QString rendering = QString::fromStdString(nowPlaying.dump());
    if (lastPublished_ == rendering) {
        co_return;
    }
    // Recorded before the send, so an equal state published while this one is still under way is
    // skipped as well.
    lastPublished_ = rendering;
    const QPointer guard(this);
    // The copy lives in the coroutine's frame, so the send does not depend on the object staying
    // alive.
    const MethodChannel channel = channel_;
    const QString method(sharednames::kStateMethod);
    bool failed = false;
    try {
        co_await channel.invokeMethod(method, std::move(nowPlaying));
    } catch (...) {
        failed = true;
    }
    if (failed && guard) {
        lastPublished_.reset();
    }
}

QCoro::Task<> IosRadioBridge::stop() {
    const MethodChannel channel = channel_;
    const QString method = QStringLiteral("stop");
    try {
        co_await channel.invokeMethod(method);
    } catch (...) {
        // The desktop host does not implement "stop"; nothing depends on its answer.
    }
}

QCoro::Task<> IosRadioBridge::setLanguagePreference() {
    co_return;
}

void IosRadioBridge::dispose() {
    channel_.setMethodCallHandler(nullptr);
}

QCoro::Task<MethodResult> IosRadioBridge::handleCall(MethodCall call) {
    if (call.method == sharednames::kCommandsMethod) {
        // Awaiting the batch holds back the host's answer until the commands have run.
        co_await deliver(std::move(call.arguments));
    }
    co_return MethodResult();
}

QCoro::Task<> IosRadioBridge::deliver(EncodableValue value) {
    // An answer that is no list, null included, means that there are no commands. A list without
    // maps still reaches the handler, as an empty batch.
    if (!value.is_array()) {
        co_return;
    }
    QList<EncodableValue> commands;
    for (auto &element : value) {
        // Maps cross the channel with text keys only, so every map is a command map.
        if (element.is_object()) {
            commands.append(std::move(element));
        }
    }
    co_await onCommands_(std::move(commands));
}
