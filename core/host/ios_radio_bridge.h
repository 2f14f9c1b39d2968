#pragma once

#include "embedding/encodable_value.h"
#include "embedding/method_channel.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <functional>

class BinaryMessenger;

/// The controller's side of the host channel "quil/ios": asks the host to activate audio and
/// receives the host's playback commands.
class IosRadioBridge : public QObject {
    Q_OBJECT

public:
    /// Runs one batch of command maps; the host's call is answered once it has finished.
    using CommandHandler = std::function<QCoro::Task<>(QList<EncodableValue> commands)>;

    /// Installs the channel's handler at once.
    IosRadioBridge(BinaryMessenger *messenger, CommandHandler onCommands,
                   QObject *parent = nullptr);

    /// Tells the host that the app is ready and runs the commands it queued meanwhile; a
    /// failure passes to the caller.
    QCoro::Task<> ready();
    /// Runs the commands the host queued while the app was in the background; a failure passes
    /// to the caller.
    QCoro::Task<> drain();
    /// Asks the host to activate audio before playing; a failure passes to the caller.
    QCoro::Task<> activateAudio();
    /// Tells the host that the app ends; every failure is swallowed.
    QCoro::Task<> stop();
    /// Removes the channel's handler.
    void dispose();

private:
    /// Calls `method` and runs the command list it answers with.
    QCoro::Task<> fetchQueued(QString method);
    QCoro::Task<MethodResult> handleCall(MethodCall call);
    QCoro::Task<> deliver(EncodableValue value);

    MethodChannel channel_;
    CommandHandler onCommands_;
};
