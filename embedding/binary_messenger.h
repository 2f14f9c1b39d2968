#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class PendingReply;

/// Named channels carrying byte messages between the host and App, on the one event loop.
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

    /// Installs the channel's handler, replacing any earlier one; nullptr removes it. Messages
    /// already being handled finish with the handler that took them.
    void setMessageHandler(const QString &channel, MessageHandler handler);
    [[nodiscard]] bool hasMessageHandler(const QString &channel) const;

    /// Completes with the handler's reply; with an empty one when the channel has no handler
    /// or the handler failed.
    QCoro::Task<QByteArray> send(const QString &channel, QByteArray message);

private:
    void deliver(const QString &channel, QByteArray message,
                 const std::shared_ptr<PendingReply> &pending);

    QHash<QString, MessageHandler> handlers_;
    std::vector<std::weak_ptr<PendingReply>> pending_;
};
