#pragma once

#include "embedding/method_channel.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

class BinaryMessenger;

/// App's end of channel "quil/lifecycle": the host's "quit" runs the quit step and is answered,
/// with no value, once that step has ended, whether it succeeded or not (the host exits either
/// way); any other call is not implemented. The handler goes with the object.
class HostQuitChannel : public QObject {
    Q_OBJECT

public:
    using QuitStep = std::function<QCoro::Task<>()>;

    /// Installs the handler at once.
    HostQuitChannel(BinaryMessenger *messenger, QuitStep onQuit, QObject *parent = nullptr);
    ~HostQuitChannel() override;

private:
    QCoro::Task<MethodResult> handleCall(MethodCall call);

    MethodChannel channel_;
    QuitStep onQuit_;
};
