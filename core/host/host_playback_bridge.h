#pragma once

#include "core/model/station.h"
#include "embedding/encodable_value.h"
#include "platform/completion_chain.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class BinaryMessenger;
class IosRadioBridge;

/// One playback command of the host, read from its map.
struct HostCommand {
    /// "play", "pause", "toggle", "next", "previous" or "alarm"; any other does nothing.
    QString type;
    /// The station to start, when the command names one ("stationId").
    std::optional<QString> stationId;
    /// An alarm's ring time ("at"), when the host gives it.
    std::optional<QDateTime> ringTime;
};

/// The controller's side of the host's playback controls: reads the playback commands the host
/// sends (media keys, the tray strip, alarm launches) and hands each to the controller, one
/// batch after another, and publishes what plays. Owned by the controller; `messenger`
/// outlives it.
class HostPlaybackBridge : public QObject {
    Q_OBJECT

public:
    /// Runs one command; a failure goes to the banner and the batch goes on.
    using CommandRunner = std::function<QCoro::Task<>(HostCommand command)>;

    /// A bridge whose commands do nothing.
    explicit HostPlaybackBridge(BinaryMessenger *messenger, QObject *parent = nullptr);
    HostPlaybackBridge(BinaryMessenger *messenger, CommandRunner run, QObject *parent = nullptr);
    ~HostPlaybackBridge() override;

    /// Tells the host that the app is ready and runs the commands it queued meanwhile.
    QCoro::Task<> ready();
    /// Runs the commands the host queued while the app was in the background.
    QCoro::Task<> resume();
    /// Asks the host to activate audio before playing; a failure passes to the caller.
    QCoro::Task<> activateAudio();
    /// Sends the now-playing state to the host when it changed; does not wait. Nothing once
    /// disposed.
    void publishPlayback(const std::optional<Station> &station, bool playing);
    /// Called after the language setting changed; this host needs nothing.
    QCoro::Task<> setLanguagePreference();
    /// Tells the host that the app ends and removes the channel's handler; never fails. A batch
    /// that runs stops after its current command.
    void dispose();

    /// The now-playing map: "stationId", "name", "country", "language", "favicon", "playing".
    [[nodiscard]] static EncodableValue nowPlaying(const std::optional<Station> &station,
                                                   bool playing);

    /// Runs one batch of commands after the batches before it; completes when it has run.
    QCoro::Task<> handleCommands(QList<EncodableValue> commands);

signals:
    /// A command failed, with the text for the banner; the batch goes on.
    void failed(const QString &message);

private:
    QCoro::Task<> runBatch(QList<EncodableValue> commands);

    CommandRunner run_;
    bool disposed_ = false;
    IosRadioBridge *channel_ = nullptr;
    CompletionChain commandChain_;
};
