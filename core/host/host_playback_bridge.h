#pragma once

#include "embedding/encodable_value.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

class BinaryMessenger;
class IosRadioBridge;

/// The controller's side of the host's playback controls: runs the playback commands the host
/// sends (media keys, the tray strip) and publishes what plays. Neither is wired to the host
/// yet: nothing is published and a command batch finishes at once, so the host's calls are
/// still answered. Owned by the controller; `messenger` outlives it.
class HostPlaybackBridge : public QObject {
    Q_OBJECT

public:
    explicit HostPlaybackBridge(BinaryMessenger *messenger, QObject *parent = nullptr);
    ~HostPlaybackBridge() override;

    /// Tells the host that the app is ready and runs the commands it queued meanwhile.
    QCoro::Task<> ready();
    /// Runs the commands the host queued while the app was in the background.
    QCoro::Task<> resume();
    /// Asks the host to activate audio before playing; a failure passes to the caller.
    QCoro::Task<> activateAudio();
    /// Sends the now-playing state to the host.
    void publishPlayback();
    /// Tells the host that the app ends and removes the channel's handler; never fails.
    void dispose();

private:
    QCoro::Task<> handleCommands(QList<EncodableValue> commands);

    IosRadioBridge *channel_ = nullptr;
};
