/*
 * Carries a message from send() through the event loop to the receiving end's handler, and the
 * reply back through a PendingReply shared by both sides. Sender and handler coroutines hold it
 * strongly, while the messenger keeps weak references so that its destructor can release waiting
 * senders. Each path without a handler's answer completes with empty bytes, so a sender does not
 * wait forever.
 */
#include "embedding/binary_messenger.h"

#include <QCoroSignal>
#include <QDebug>

#include <exception>

/// One send's way back: completed once, and always from the event loop.
class PendingReply : public QObject {
    Q_OBJECT

public:
    [[nodiscard]] bool isCompleted() const { return completed_; }
    [[nodiscard]] const QByteArray &reply() const { return reply_; }

    // The first reply wins. scheduled_ is set at once and completed_ only from the event loop, so
    // a second call in between is ignored.
    void complete(QByteArray reply) {
        if (scheduled_) {
            return;
        }
        scheduled_ = true;
        QMetaObject::invokeMethod(
            this,
            [this, reply = std::move(reply)]() mutable {
                reply_ = std::move(reply);
                completed_ = true;
                emit completed();
            },
            Qt::QueuedConnection);
    }

signals:
    void completed();

private:
    bool scheduled_ = false;
    bool completed_ = false;
    QByteArray reply_;
};

namespace {

// Parameters are taken by value because the coroutine's frame must own them while the handler is
// suspended. An exception leaves `reply` empty, and the completion below still runs.
QCoro::Task<> runHandler(BinaryMessenger::MessageHandler handler, QString channel,
                         QByteArray message, std::shared_ptr<PendingReply> pending) {
    QByteArray reply;
    try {
        reply = co_await handler(std::move(message));
    } catch (const std::exception &e) {
        qWarning() << "Message handler of channel" << channel << "failed:" << e.what();
    } catch (...) {
        qWarning() << "Message handler of channel" << channel << "failed";
    }
    pending->complete(std::move(reply));
}

} // namespace

BinaryMessenger::BinaryMessenger(QObject *parent) : QObject(parent) {
}

BinaryMessenger::~BinaryMessenger() {
    for (const auto &weak : pending_) {
        // Locking fails for sends that have already finished. The others resume from the event
        // loop, after this destructor has returned.
        if (const auto pending = weak.lock()) {
            pending->complete({});
        }
    }
}

void BinaryMessenger::setMessageHandler(const QString &channel, MessageHandler handler) {
    if (handler) {
        handlers_[channel] = std::move(handler);
    } else {
        handlers_.remove(channel);
    }
}

void BinaryMessenger::pair(BinaryMessenger &first, BinaryMessenger &second) {
    first.peer_ = &second;
    first.paired_ = true;
    second.peer_ = &first;
    second.paired_ = true;
}

bool BinaryMessenger::hasMessageHandler(const QString &channel) const {
    return handlers_.contains(channel);
}

QCoro::Task<QByteArray> BinaryMessenger::send(const QString &channel, QByteArray message) {
    auto pending = std::make_shared<PendingReply>();
    // Drops finished sends here, so the list does not grow with every message sent.
    std::erase_if(pending_, [](const auto &weak) { return weak.expired(); });
    pending_.push_back(pending);
    // Queued on this messenger: if it is destroyed first, Qt discards the call and the destructor
    // completes the reply instead.
    QMetaObject::invokeMethod(
        this,
        [this, channel, message = std::move(message), pending]() mutable {
            // paired_ tells an end whose peer was destroyed from one that never had a peer: the
            // first gets an empty reply, the second delivers to itself.
            BinaryMessenger *receiver = paired_ ? peer_.data() : this;
            if (!receiver) {
                pending->complete({});
                return;
            }
            receiver->deliver(channel, std::move(message), pending);
        },
        Qt::QueuedConnection);
    // The messenger may be gone once this resumes; only the pending reply is touched.
    co_await qCoro(pending.get(), &PendingReply::completed);
    co_return pending->reply();
}

void BinaryMessenger::deliver(const QString &channel, QByteArray message,
                              const std::shared_ptr<PendingReply> &pending) {
    const auto handler = handlers_.value(channel);
    // An unknown channel yields an empty std::function from value(), which must not be called.
    if (!handler) {
        pending->complete({});
        return;
    }
    // Copied so that the handler outlives a replacement while it runs.
    runHandler(handler, channel, std::move(message), pending);
}

#include "binary_messenger.moc"
