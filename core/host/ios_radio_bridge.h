#pragma once

#include "embedding/encodable_value.h"
#include "embedding/method_channel.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class BinaryMessenger;

/// The controller's side of the host channel "quil/ios": publishes the now-playing state, asks
/// the host to activate audio and receives the host's playback commands.
class IosRadioBridge : public QObject {
    Q_OBJECT

public:
    /// Runs one batch of command maps; the host's call is answered once it has finished.
    using CommandHandler = std::function<QCoro::Task<>(QList<EncodableValue> commands)>;

    /// Installs the channel's handler at once: "commands" goes to `onCommands`, any other call
    /// from the host is answered with nothing.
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
    /// Sends the now-playing map as "state" unless it renders like the one sent last. A failed
    /// send is swallowed and makes the next publish send again.
    QCoro::Task<> publish(EncodableValue nowPlaying);
    /// Tells the host that the app ends; every failure is swallowed.
    QCoro::Task<> stop();
    /// This host keeps no language of its own; sends nothing.
    QCoro::Task<> setLanguagePreference();
    /// Removes the channel's handler.
    void dispose();

    /// The text rendering of the map sent last; none before the first send and after a failed
    /// one.
    [[nodiscard]] const std::optional<QString> &lastPublished() const { return lastPublished_; }

private:
    /// Calls `method` and runs the command list it answers with.
    QCoro::Task<> fetchQueued(QString method);
    QCoro::Task<MethodResult> handleCall(MethodCall call);
    QCoro::Task<> deliver(EncodableValue value);

    MethodChannel channel_;
    CommandHandler onCommands_;
    std::optional<QString> lastPublished_;
};
