/*
 * Answers the host's quit call by running an injected quit step to its end. The constructor
 * installs a handler that forwards to handleCall, and the destructor removes it again. The reply
 * goes out only once the step has finished or thrown, so a host that waits for it gives the step
 * time to complete.
 */
#include "core/host/host_quit_channel.h"

#include "base/errors/error_text.h"
#include "embedding/shared_names.h"

#include <QDebug>
#include <QPointer>

HostQuitChannel::HostQuitChannel(BinaryMessenger *messenger, QuitStep onQuit, QObject *parent)
    : QObject(parent), channel_(messenger, sharednames::kLifecycleChannel),
      onQuit_(std::move(onQuit)) {
    channel_.setMethodCallHandler([guard = QPointer(this)](MethodCall call) {
        if (!guard) {
            // Gone with App's controller: there is nothing left to finish.
            return []() -> QCoro::Task<MethodResult> { co_return MethodResult(); }();
        }
        return guard->handleCall(std::move(call));
    });
}

HostQuitChannel::~HostQuitChannel() {
    channel_.setMethodCallHandler(nullptr);
}

QCoro::Task<MethodResult> HostQuitChannel::handleCall(MethodCall call) {
    if (call.method != sharednames::kQuitMethod) {
        co_return MethodResult::notImplemented();
    }
    // A copy: the step may end the object that holds it.
    const QuitStep step = onQuit_;
    // An exception ends here in the log, so the host still gets its ordinary empty answer.
    try {
        co_await step();
    } catch (...) {
        qWarning().noquote() << QStringLiteral("The app's end was not clean: ") +
                                    errorText(std::current_exception());
    }
    co_return MethodResult();
}
