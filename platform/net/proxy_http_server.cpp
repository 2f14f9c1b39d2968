#include "platform/net/proxy_http_server.h"

#include "platform/net/http_client.h"
#include "platform/net/network_error.h"
#include "platform/net/relay_connection.h"
#include "platform/net/relay_request_head.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

namespace {

// A player opens a few connections at a time (a playlist and its segments); more than this
// at once is not a player, and each one costs a socket.
constexpr qsizetype kMaxConnections = 64;
// Connections that have not sent their request head yet have a budget of their own, the oldest
// dropped first, so idle or slow sockets can never keep the player from being served: a
// player sends its head at once.
constexpr qsizetype kMaxAwaitingHead = 16;

bool isSafeFieldValue(const QByteArray &value) {
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

} // namespace

ProxyHttpServer::ProxyHttpServer(QObject *parent) : QObject(parent) {
}

ProxyHttpServer::~ProxyHttpServer() {
    abortConnections();
}

void ProxyHttpServer::setHttpProxy(const std::optional<QUrl> &proxy) {
    proxy_ = proxy;
}

quint16 ProxyHttpServer::port() const {
    return server_ && server_->isListening() ? server_->serverPort() : 0;
}

QCoro::Task<> ProxyHttpServer::ensureRunning() {
    if (!running_) {
        co_await start();
    }
}

QCoro::Task<> ProxyHttpServer::start() {
    running_ = true;
    if (server_) {
        server_->close();
        server_->deleteLater();
    }
    server_ = new QTcpServer(this);
    connect(server_, &QTcpServer::newConnection, this, &ProxyHttpServer::acceptPending);
    connect(server_, &QTcpServer::acceptError, this, &ProxyHttpServer::serverFailed);
    // Loopback only: the relay is for the player on this machine and nobody else.
    if (!server_->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        running_ = false;
        throw SocketError(QStringLiteral("本地中继无法监听：") + server_->errorString(),
                          QStringLiteral("The loopback relay cannot listen: ") +
                              server_->errorString());
    }
    co_return;
}

QCoro::Task<> ProxyHttpServer::stop() {
    // Also after the listening socket failed: connections still open are cut all the same.
    running_ = false;
    if (server_) {
        server_->close();
    }
    abortConnections();
    co_return;
}

QUrl ProxyHttpServer::addUriAudioSource(const QUrl &url, const QHash<QString, QString> &headers) {
    if (!running_ || port() == 0) {
        throw std::logic_error("The loopback relay is not running");
    }
    auto source = std::make_shared<Source>();
    source->url = url;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QByteArray name = it.key().toLower().toUtf8();
        const QByteArray value = it.value().toUtf8();
        if (RelayRequestHead::isToken(name) && isSafeFieldValue(value)) {
            source->headers.set(name, value);
        }
    }
    registerSource(requestKey(url), std::move(source));
    return loopbackUrl(url);
}

QUrl ProxyHttpServer::loopbackUrl(const QUrl &url) const {
    QUrl local = url;
    local.setScheme(QStringLiteral("http"));
    local.setUserInfo(QString());
    local.setHost(QStringLiteral("127.0.0.1"));
    local.setPort(port());
    local.setFragment(QString());
    if (local.path().isEmpty()) {
        local.setPath(QStringLiteral("/"));
    }
    return local;
}

std::shared_ptr<ProxyHttpServer::Source> ProxyHttpServer::source(const QString &key) const {
    return handlers_.value(key);
}

void ProxyHttpServer::registerSource(const QString &key, std::shared_ptr<Source> source) {
    source->key = key;
    handlers_[key] = std::move(source);
}

void ProxyHttpServer::setListed(const QString &playlistKey, QSet<QString> keys) {
    QList<std::pair<QString, QString>> gone; // (key, the playlist that listed it)
    for (const QString &key : listed_.value(playlistKey)) {
        if (!keys.contains(key)) {
            gone.append({key, playlistKey});
        }
    }
    listed_[playlistKey] = std::move(keys);
    // A list, not recursion: a dropped playlist drops what it listed in turn.
    while (!gone.isEmpty()) {
        const auto [key, listedBy] = gone.takeLast();
        const auto it = handlers_.constFind(key);
        // Only a registration of that playlist goes; the same key may since belong to another.
        if (it == handlers_.cend() || (*it)->listedBy != listedBy) {
            continue;
        }
        handlers_.erase(it);
        for (const QString &entry : listed_.take(key)) {
            gone.append({entry, key});
        }
    }
}

QString ProxyHttpServer::requestKey(const QUrl &url) {
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty()) {
        path = QStringLiteral("/");
    }
    return path + u'?' + url.query(QUrl::FullyEncoded);
}

std::unique_ptr<HttpClient> ProxyHttpServer::createHttpClient(const std::optional<QUrl> &proxy) {
    HttpClientOptions options;
    if (proxy) {
        options.proxyRule = proxyRule(*proxy);
    }
    return std::make_unique<HttpClient>(options);
}

QString ProxyHttpServer::proxyRule(const QUrl &proxy) {
    const QString scheme = proxy.scheme().toLower();
    const QString kind = scheme == QLatin1String("socks4")   ? QStringLiteral("SOCKS4")
                         : scheme == QLatin1String("socks5") ? QStringLiteral("SOCKS5")
                                                             : QStringLiteral("PROXY");
    QString host = proxy.host();
    if (host.contains(u':')) {
        host = u'[' + host + u']';
    }
    return kind + u' ' + host + u':' + QString::number(proxy.port(80));
}

bool ProxyHttpServer::admit(QTcpSocket *socket) {
    awaitingHead_.removeIf([socket](const QPointer<QTcpSocket> &s) { return s == socket; });
    connections_.removeIf([](const QPointer<QTcpSocket> &s) { return s.isNull(); });
    if (connections_.size() >= kMaxConnections) {
        return false;
    }
    connections_.append(socket);
    return true;
}

void ProxyHttpServer::acceptPending() {
    awaitingHead_.removeIf([](const QPointer<QTcpSocket> &socket) { return socket.isNull(); });
    while (server_ && server_->hasPendingConnections()) {
        std::unique_ptr<QTcpSocket> socket(server_->nextPendingConnection());
        socket->setParent(nullptr);
        if (awaitingHead_.size() >= kMaxAwaitingHead) {
            if (const QPointer<QTcpSocket> oldest = awaitingHead_.takeFirst()) {
                oldest->abort();
            }
        }
        awaitingHead_.append(socket.get());
        // The connection runs to its end on its own; stop() and the destructor cut it short.
        RelayConnection::serve(std::move(socket), this);
    }
}

void ProxyHttpServer::serverFailed() {
    running_ = false;
    if (server_) {
        server_->close();
    }
}

void ProxyHttpServer::abortConnections() {
    auto connections = std::exchange(connections_, {});
    connections += std::exchange(awaitingHead_, {});
    for (const auto &socket : connections) {
        if (socket) {
            socket->abort();
        }
    }
}
