#pragma once

#include "platform/net/proxy_http_server.h"
#include "platform/net/relay_request_head.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class HttpResponse;
class Latch;
class QTcpSocket;
struct HttpResponseHead;

/// One player connection to the loopback relay, from the request head to the closed socket.
/// The serving coroutine owns it, so it lives exactly as long as the connection is served;
/// the relay itself may be stopped or destroyed at any wait, which aborts the socket.
class RelayConnection {
public:
    /// Serves one request on `socket` and closes it. Never throws.
    static QCoro::Task<> serve(std::unique_ptr<QTcpSocket> socket,
                               QPointer<ProxyHttpServer> server);

    /// Connections still being served, also those of a relay that is already gone: their
    /// coroutines end on the event loop after the relay cut their sockets.
    [[nodiscard]] static int liveCount();

    ~RelayConnection();
    RelayConnection(const RelayConnection &) = delete;
    RelayConnection &operator=(const RelayConnection &) = delete;

private:
    enum class Ending { Graceful, Reset };

    RelayConnection(std::unique_ptr<QTcpSocket> socket, QPointer<ProxyHttpServer> server);

    QCoro::Task<> run();
    QCoro::Task<std::optional<RelayRequestHead>> readHead();
    QCoro::Task<> proxyHandlerForUri(std::shared_ptr<ProxyHttpServer::Source> source,
                                     const RelayRequestHead &request,
                                     const std::optional<QUrl> &proxy);
    QCoro::Task<> streamBody(HttpResponse &response, const HttpResponseHead &head);
    QCoro::Task<> sendPlaylist(HttpResponse &response, const HttpResponseHead &head,
                               const ProxyHttpServer::Source &source);
    /// What one playlist registers: its source, where it was served and the keys it lists.
    struct PlaylistEntries {
        const ProxyHttpServer::Source &source;
        QUrl playlistUrl;
        QSet<QString> keys;
        QUrl relayPlaylist;
    };
    /// Registers every URI the player will fetch from the playlist and returns the text to send.
    QString relayPlaylist(const QString &text, const ProxyHttpServer::Source &source,
                          const QUrl &playlistUrl);
    /// The loopback URI to write in place of `text`, when it must be rewritten.
    std::optional<QString> registerEntry(const QString &text, PlaylistEntries &entries);
    QCoro::Task<> pipeRaw(const ProxyHttpServer::Source &source, const RelayRequestHead &request,
                          const QByteArray &hostHeader);

    void answerError(int status, const QByteArray &extraHeaders = {});
    void writeHead(const HttpResponseHead &head, std::optional<qsizetype> contentLength);
    /// Writes out what is buffered; false when the player went away first.
    QCoro::Task<bool> flushed();
    QCoro::Task<> close(Ending ending);

    /// Resumes on the next socket event, or when `limit` has passed.
    QCoro::Task<> nextEvent(std::optional<std::chrono::milliseconds> limit = std::nullopt);
    void wake();
    void playerGone();
    [[nodiscard]] bool playerConnected() const;
    void discardInput();

    std::unique_ptr<QTcpSocket> socket_;
    QPointer<ProxyHttpServer> server_;
    QByteArray input_;
    std::shared_ptr<Latch> wake_;
    /// Set once the player went away; the origin read stops at the next chunk.
    bool stop_ = false;
    bool headSent_ = false;
    bool readingHead_ = true;
    /// The origin transfer in flight, cancelled when the player goes away.
    QPointer<HttpResponse> response_;
    std::unique_ptr<QTcpSocket> origin_;
};
