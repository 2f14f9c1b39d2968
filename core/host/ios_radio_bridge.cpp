#include "core/host/ios_radio_bridge.h"

#include "embedding/shared_names.h"

#include <QPointer>

namespace {

const QString kChannel = sharednames::kMediaChannel;

} // namespace

IosRadioBridge::IosRadioBridge(BinaryMessenger *messenger, CommandHandler onCommands,
                               QObject *parent)
    : QObject(parent), channel_(messenger, kChannel), onCommands_(std::move(onCommands)) {
    channel_.setMethodCallHandler([guard = QPointer(this)](MethodCall call) {
        if (!guard) {
            return []() -> QCoro::Task<MethodResult> { co_return MethodResult(); }();
        }
        return guard->handleCall(std::move(call));
    });
}

QCoro::Task<> IosRadioBridge::ready() {
    co_await fetchQueued(QStringLiteral("ready"));
}

QCoro::Task<> IosRadioBridge::drain() {
    co_await fetchQueued(QStringLiteral("drain"));
}

QCoro::Task<> IosRadioBridge::fetchQueued(QString method) {
    const QPointer guard(this);
    EncodableValue queued = co_await channel_.invokeMethod(method);
    if (!guard) {
        co_return;
    }
    co_await deliver(std::move(queued));
}

QCoro::Task<> IosRadioBridge::activateAudio() {
    co_await channel_.invokeMethod(QStringLiteral("activateAudio"));
}

QCoro::Task<> IosRadioBridge::stop() {
    try {
        co_await channel_.invokeMethod(QStringLiteral("stop"));
    } catch (...) {
        // The desktop host does not implement "stop"; nothing depends on its answer.
    }
}

void IosRadioBridge::dispose() {
    channel_.setMethodCallHandler(nullptr);
}

QCoro::Task<MethodResult> IosRadioBridge::handleCall(MethodCall call) {
    if (call.method == QLatin1String("commands")) {
        co_await deliver(std::move(call.arguments));
    }
    co_return MethodResult();
}

QCoro::Task<> IosRadioBridge::deliver(EncodableValue value) {
    if (!value.is_array()) {
        co_return;
    }
    QList<EncodableValue> commands;
    for (auto &element : value) {
        if (element.is_object()) {
            commands.append(std::move(element));
        }
    }
    co_await onCommands_(std::move(commands));
}
