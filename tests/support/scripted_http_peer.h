#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

/// A raw HTTP peer on 127.0.0.1 for misbehaviour a real server will not produce: once a
/// request head has arrived it writes `reply` byte for byte, then closes the connection or
/// holds it open (a stall). Runs on the test's event loop.
class ScriptedHttpPeer : public QObject {
    Q_OBJECT

public:
    enum class After { Close, Hold };

    ScriptedHttpPeer(QByteArray reply, After after, QObject *parent = nullptr);

    [[nodiscard]] QUrl url(const QString &path = QStringLiteral("/")) const;
    /// Connections accepted so far.
    [[nodiscard]] int connections() const { return connections_; }
    /// True once every accepted connection has been closed by the client or by us.
    [[nodiscard]] bool allClosed() const;

private:
    void accept();

    QTcpServer server_;
    QByteArray reply_;
    After after_;
    int connections_ = 0;
    QList<QPointer<QTcpSocket>> sockets_;
};
