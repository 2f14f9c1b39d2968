/*
 * Listens on a loopback port picked by the system and answers each connection once with the same
 * canned bytes. Each connection gathers its request head in its own buffer, kept alive by the
 * lambda that reads it.
 */
#include "tests/support/scripted_http_peer.h"

#include <QHostAddress>

#include <stdexcept>

ScriptedHttpPeer::ScriptedHttpPeer(QByteArray reply, After after, QObject *parent)
    : QObject(parent), reply_(std::move(reply)), after_(after) {
    if (!server_.listen(QHostAddress::LocalHost)) {
        throw std::runtime_error("could not bind a loopback port");
    }
    connect(&server_, &QTcpServer::newConnection, this, &ScriptedHttpPeer::accept);
}

QUrl ScriptedHttpPeer::url(const QString &path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

bool ScriptedHttpPeer::allClosed() const {
    // A QPointer turns null when its socket is deleted, which counts as closed. With no
    // connections yet the answer is true.
    for (const auto &socket : sockets_) {
        if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
            return false;
        }
    }
    return true;
}

void ScriptedHttpPeer::accept() {
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        ++connections_;
        socket->setParent(this);
        sockets_.append(socket);
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            if (received->contains("\r\n\r\n")) {
                socket->readAll(); // already answered
                return;
            }
            *received += socket->readAll();
            // A head may come in pieces: nothing is sent until the blank line has arrived.
            if (!received->contains("\r\n\r\n")) {
                return;
            }
            socket->write(reply_);
            if (after_ == After::Close) {
                // disconnectFromHost() still sends the queued reply before it closes; abort()
                // would discard it.
                socket->disconnectFromHost();
            }
        });
    }
}
