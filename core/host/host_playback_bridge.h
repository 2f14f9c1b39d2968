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

/// What the host's playback commands ask of the controller and await. Each operation is the
/// controller's own; a hook left empty makes a command that needs it do nothing.
struct HostPlaybackHooks {
    /// The controller has been disposed: a batch stops and nothing is published.
    std::function<bool()> disposed;
    /// The current station, if any.
    std::function<std::optional<Station>()> station;
    /// The player's playing flag.
    std::function<bool()> playing;
    /// A station the app knows by id.
    std::function<std::optional<Station>(const QString &id)> knownStation;
    /// Fetches a station from the service and makes it known; fails when it cannot.
    std::function<QCoro::Task<Station>(QString id)> fetchStation;
    /// The recent plays, newest first.
    std::function<QList<Station>()> recent;
    /// The favorite stations of every group, in the favorite order in force.
    std::function<QList<Station>()> favorites;
    /// The Stations tab's list.
    std::function<QList<Station>()> stations;
    std::function<QCoro::Task<>(Station station, QList<Station> queue)> play;
    std::function<QCoro::Task<>(Station station)> playAlarm;
    /// Whether the alarm of `stationId` at `ringTime` is still to ring, taking it when it is:
    /// false when the app has rung that ring time already. Empty: every alarm rings.
    std::function<bool(const QString &stationId, const QDateTime &ringTime)> claimAlarmRing;
    std::function<QCoro::Task<>()> togglePlayback;
    std::function<QCoro::Task<>(int delta)> skip;
};

/// The controller's side of the host's playback controls: runs the playback commands the host
/// sends (media keys, the tray strip, alarm launches), one batch after another, and publishes
/// what plays. An alarm command may carry its ring time ("at", milliseconds since the epoch);
/// one whose ring time the app has rung already is dropped. Owned by the controller;
/// `messenger` outlives it.
class HostPlaybackBridge : public QObject {
    Q_OBJECT

public:
    /// A bridge whose commands do nothing and which publishes an empty now-playing map.
    explicit HostPlaybackBridge(BinaryMessenger *messenger, QObject *parent = nullptr);
    HostPlaybackBridge(BinaryMessenger *messenger, HostPlaybackHooks hooks,
                       QObject *parent = nullptr);
    ~HostPlaybackBridge() override;

    /// Tells the host that the app is ready and runs the commands it queued meanwhile.
    QCoro::Task<> ready();
    /// Runs the commands the host queued while the app was in the background.
    QCoro::Task<> resume();
    /// Asks the host to activate audio before playing; a failure passes to the caller.
    QCoro::Task<> activateAudio();
    /// Sends the now-playing state to the host when it changed; does not wait. Nothing once
    /// the controller is disposed.
    void publishPlayback();
    /// Called after the language setting changed; this host needs nothing.
    QCoro::Task<> setLanguagePreference();
    /// Tells the host that the app ends and removes the channel's handler; never fails.
    void dispose();

    /// The now-playing map: "stationId", "name", "country", "language", "favicon", "playing".
    [[nodiscard]] EncodableValue nowPlaying() const;

    /// Runs one batch of commands after the batches before it; completes when it has run.
    QCoro::Task<> handleCommands(QList<EncodableValue> commands);

signals:
    /// A command failed, with the text for the banner; the batch goes on.
    void failed(const QString &message);

private:
    QCoro::Task<> runBatch(QList<EncodableValue> commands);
    QCoro::Task<> runCommand(EncodableValue command);
    /// The station a command without a usable current station starts: by id, else the first
    /// recent, favorite or listed station.
    QCoro::Task<std::optional<Station>> chooseStation(std::optional<QString> id);
    [[nodiscard]] bool disposed() const;

    HostPlaybackHooks hooks_;
    IosRadioBridge *channel_ = nullptr;
    CompletionChain commandChain_;
};
