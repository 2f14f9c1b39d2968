#include "host/single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMetaObject>

namespace {

// Long enough for a busy machine; the first program answers from its event loop.
constexpr int kHandOverTimeoutMs = 10000;

} // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(std::move(bus)) {
}

SingleInstance::~SingleInstance() {
    if (holdsName_) {
        bus_.unregisterService(kServiceName);
        bus_.unregisterObject(kObjectPath);
    }
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments) {
    QDBusConnectionInterface *bus = bus_.isConnected() ? bus_.interface() : nullptr;
    if (!bus) {
        return Role::Alone;
    }
    // The object goes up before the name, so a launch that sees the name can always call it.
    bus_.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus->registerService(kServiceName, QDBusConnectionInterface::DontQueueService,
                             QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        holdsName_ = true;
        return Role::First;
    }
    bus_.unregisterObject(kObjectPath);
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterface,
                                                       QStringLiteral("Launch"));
    call << arguments;
    const QDBusMessage answer = bus_.call(call, QDBus::Block, kHandOverTimeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage ? Role::HandedOver : Role::HandOverFailed;
}

void SingleInstance::Launch(const QStringList &arguments) {
    // The caller gets its answer first; the window is raised from the event loop.
    QMetaObject::invokeMethod(
        this, [this, arguments] { emit launched(arguments); }, Qt::QueuedConnection);
}
