#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class PendingReply;

/// One end of the named channels that carry byte messages between the host and App, on the one
/// event loop. What one end sends reaches the handlers of the end it is paired with, so the host
/// and App can both answer on the same channel name; an unpaired messenger answers itself.
/// A message is never handled inside send(): it is delivered later from the event loop, and
/// its reply comes back the same way.
class BinaryMessenger : public QObject {
    Q_OBJECT

public:
    /// Answers one message. Replying with no bytes means "nobody answered".
    using MessageHandler = std::function<QCoro::Task<QByteArray>(QByteArray message)>;

    explicit BinaryMessenger(QObject *parent = nullptr);
    /// Sends that are still waiting complete with an empty reply.
    ~BinaryMessenger() override;

    /// Joins two messengers as the two ends of one connection.
    static void pair(BinaryMessenger &first, BinaryMessenger &second);

    /// Installs the channel's handler, replacing any earlier one; nullptr removes it. Messages
    /// already being handled finish with the handler that took them.
    void setMessageHandler(const QString &channel, MessageHandler handler);
    [[nodiscard]] bool hasMessageHandler(const QString &channel) const;

    /// Completes with the reply of the other end's handler; with an empty one when that end has
    /// no handler for the channel, the handler failed, or the other end is gone.
    QCoro::Task<QByteArray> send(const QString &channel, QByteArray message);

private:
    void deliver(const QString &channel, QByteArray message,
                 const std::shared_ptr<PendingReply> &pending);

    QHash<QString, MessageHandler> handlers_;
    QPointer<BinaryMessenger> peer_;
    bool paired_ = false;
    std::vector<std::weak_ptr<PendingReply>> pending_;
};
