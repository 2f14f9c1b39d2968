#pragma once

#include "embedding/encodable_value.h"
#include "embedding/method_channel.h"

#include <QList>
#include <QObject>

#include <cstdint>
#include <memory>

class BinaryMessenger;

/// The host's end of channel "quil/ios": keeps playback commands until App is ready, hands
/// them over on "ready" and "drain", and answers App's audio and now-playing calls.
class MediaControls : public QObject {
    Q_OBJECT

public:
    /// Most commands kept while App is not ready; older ones are dropped.
    static constexpr int kQueueLimit = 20;

    /// Keeps commands in its queue until open() and App's "ready".
    explicit MediaControls(QObject *parent = nullptr);
    /// Opens the channel at once.
    explicit MediaControls(BinaryMessenger *messenger, QObject *parent = nullptr);
    ~MediaControls() override;

    /// Opens channel "quil/ios" on `messenger`, once.
    void open(BinaryMessenger *messenger);

    /// Sends one command of `type` ("play", "pause", "toggle", "previous", "next") to App, or
    /// queues it until App is ready.
    void deliver(const QString &type);

    /// An alarm launch for `stationId` planned for `atMs` (milliseconds since the epoch; App
    /// drops it when it has rung that ring time itself): before App is ready the command joins
    /// the queue as it is, not trimmed to the limit, so App gets it with the other queued
    /// commands; once App is ready it is sent at once, since App may not ask for queued
    /// commands again for a long time.
    void queueAlarm(const QString &stationId, std::int64_t atMs);

    [[nodiscard]] bool mediaReady() const { return mediaReady_; }
    [[nodiscard]] const QList<EncodableValue> &queuedCommands() const { return queued_; }

signals:
    /// App reported what it plays (the "state" call's "playing", "name" and "language").
    void nowPlayingChanged(bool playing, const QString &name, const QString &language);
    /// App reported the song title the playing station announces ("title" call); an empty
    /// title clears it.
    void streamTitleChanged(const QString &station, const QString &title);

private:
    QCoro::Task<MethodResult> handleCall(MethodCall call);
    void send(EncodableValue command);
    EncodableValue takeQueue();

    std::unique_ptr<MethodChannel> channel_;
    bool mediaReady_ = false;
    QList<EncodableValue> queued_;
};
