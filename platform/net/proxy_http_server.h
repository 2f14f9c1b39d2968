#pragma once

#include "platform/net/http_headers.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class HttpClient;
class QTcpServer;
class QTcpSocket;

/// The loopback relay: a small HTTP server on 127.0.0.1 that the audio player is pointed at
/// while a stream proxy is set. Each registered source is fetched from its origin through the
/// proxy and streamed back to the player. Only registered sources are served, so the relay
/// cannot be used to fetch arbitrary URLs.
class ProxyHttpServer : public QObject {
    Q_OBJECT

public:
    /// One registered source.
    struct Source {
        QUrl url;
        /// Names in lower case.
        HttpHeaders headers;
        /// Where the last redirected fetch of this source ended; fetched directly from then on.
        std::optional<QUrl> redirectTarget;
        /// The request key it is registered under.
        QString key;
        /// The request key of the playlist that lists it; empty for a source the player loaded.
        QString listedBy;
    };

    explicit ProxyHttpServer(QObject *parent = nullptr);
    ~ProxyHttpServer() override;

    /// Applies to every request served afterwards, also for sources registered earlier. Neither
    /// starts nor stops the relay.
    void setHttpProxy(const std::optional<QUrl> &proxy);
    [[nodiscard]] const std::optional<QUrl> &httpProxy() const { return proxy_; }

    /// True from start() until stop(), or until the listening socket fails.
    [[nodiscard]] bool running() const { return running_; }
    [[nodiscard]] quint16 port() const;

    QCoro::Task<> ensureRunning();
    /// Binds 127.0.0.1 on a port the system assigns. Throws SocketError when it cannot.
    QCoro::Task<> start();
    /// Closes the listening socket and every open player connection.
    QCoro::Task<> stop();

    /// Registers `url` (replacing a source with the same request key) and returns the loopback
    /// URL the player should load instead. Throws std::logic_error while the relay is stopped.
    QUrl addUriAudioSource(const QUrl &url, const QHash<QString, QString> &headers = {});

    /// The source registered under a request key, or null.
    [[nodiscard]] std::shared_ptr<Source> source(const QString &key) const;
    /// Registers `source` under `key` directly; the playlist handler uses it for entries whose
    /// request key differs from their origin URL.
    void registerSource(const QString &key, std::shared_ptr<Source> source);
    /// The loopback URL under which the player asks for `url`: same path and query.
    [[nodiscard]] QUrl loopbackUrl(const QUrl &url) const;
    /// The playlist under `playlistKey` now lists exactly `keys`: entries it listed before and no
    /// longer does are dropped (with whatever they listed in turn), since the player cannot ask
    /// for them any more.
    void setListed(const QString &playlistKey, QSet<QString> keys);
    [[nodiscard]] qsizetype sourceCount() const { return handlers_.size(); }
    /// Moves a connection that sent its request head into the budget of served ones; false when
    /// that budget is spent.
    [[nodiscard]] bool admit(QTcpSocket *socket);

    /// Path, "?" and query, both as sent on the wire ("/" for an empty path).
    [[nodiscard]] static QString requestKey(const QUrl &url);
    /// A plain client without a proxy; else one whose every connection goes through `proxy`.
    /// Shared with the recorder, which fetches streams through the same proxy.
    [[nodiscard]] static std::unique_ptr<HttpClient>
    createHttpClient(const std::optional<QUrl> &proxy);
    /// "PROXY", "SOCKS4" or "SOCKS5", a space, host, ":" and port (80 when the URL has none).
    [[nodiscard]] static QString proxyRule(const QUrl &proxy);

private:
    void acceptPending();
    void serverFailed();
    void abortConnections();

    QTcpServer *server_ = nullptr;
    bool running_ = false;
    std::optional<QUrl> proxy_;
    QHash<QString, std::shared_ptr<Source>> handlers_;
    /// The keys each playlist listed when it was last served.
    QHash<QString, QSet<QString>> listed_;
    QList<QPointer<QTcpSocket>> connections_;
    /// Oldest first.
    QList<QPointer<QTcpSocket>> awaitingHead_;
};
