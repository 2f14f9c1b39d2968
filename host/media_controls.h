#pragma once

#include "embedding/encodable_value.h"
#include "embedding/method_channel.h"

#include <QList>
#include <QObject>

#include <memory>

class BinaryMessenger;

/// The host's end of channel "quil/ios": keeps playback commands until App is ready, hands
/// them over on "ready" and "drain", and answers App's audio and now-playing calls.
class MediaControls : public QObject {
    Q_OBJECT

public:
    /// Most commands kept while App is not ready; older ones are dropped.
    static constexpr int kQueueLimit = 20;

    explicit MediaControls(BinaryMessenger *messenger, QObject *parent = nullptr);

    /// Sends one command of `type` ("play", "pause", "toggle", "previous", "next") to App, or
    /// queues it until App is ready.
    void deliver(const QString &type);

    [[nodiscard]] bool mediaReady() const { return mediaReady_; }
    [[nodiscard]] const QList<EncodableValue> &queuedCommands() const { return queued_; }

signals:
    /// App reported what it plays (the "state" call's "playing", "name" and "language").
    void nowPlayingChanged(bool playing, const QString &name, const QString &language);

private:
    QCoro::Task<MethodResult> handleCall(MethodCall call);
    EncodableValue takeQueue();

    std::unique_ptr<MethodChannel> channel_;
    bool mediaReady_ = false;
    QList<EncodableValue> queued_;
};
