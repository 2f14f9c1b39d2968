#include "platform/net/relay_connection.h"

#include "platform/latch.h"
#include "platform/net/http_cancelled_error.h"
#include "platform/net/http_client.h"
#include "platform/net/http_request.h"
#include "platform/net/http_response.h"
#include "platform/net/network_error.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <atomic>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// A player sends its request head at once; anything slower is not a player.
constexpr auto kHeadTimeLimit = 10s;
constexpr auto kOriginConnectTimeLimit = 10s;
// How long a finished answer may take to drain before the connection is cut.
constexpr auto kCloseTimeLimit = 5s;
constexpr int kMaxRedirects = 20;
// Playlists are read whole; anything larger than this is not a playlist a player could use.
constexpr qint64 kMaxPlaylistBytes = qint64{8} * 1024 * 1024;
// Bytes taken from a player socket or a raw origin before reading pauses.
constexpr qint64 kSocketReadBuffer = qint64{256} * 1024;

// Hop-by-hop fields describe one connection, not the message, so they are never passed on.
// The relay frames its own answers and never gives credentials to a proxy.
bool isHopByHop(QByteArrayView lowerName) {
    return lowerName == "connection" || lowerName == "keep-alive" ||
           lowerName == "proxy-connection" || lowerName == "proxy-authorization" ||
           lowerName == "proxy-authenticate" || lowerName == "te" || lowerName == "trailer" ||
           lowerName == "transfer-encoding" || lowerName == "upgrade";
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return {};
    }
}

// Header values reach the player as printable ASCII only, so a stray byte from an origin can
// neither break the answer head nor smuggle a line into it.
QByteArray printableValue(const QByteArray &value) {
    QByteArray printable;
    printable.reserve(value.size());
    for (const char32_t c : QString::fromUtf8(value).toUcs4()) {
        printable += (c == '\t' || (c >= 0x20 && c <= 0x7F)) ? static_cast<char>(c) : '?';
    }
    return printable;
}

// What the client sends as Host for `url`: the default port is left out.
QByteArray hostHeader(const QUrl &url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort) {
        host += ':' + QByteArray::number(url.port());
    }
    return host;
}

QByteArray wirePath(const QUrl &url) {
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    return path.isEmpty() ? QByteArrayLiteral("/") : path;
}

// The request to the origin: only the given fields, with the origin's own Host (the client
// derives it from the URL, also after a redirect) and the client's own User-Agent.
HttpRequest getUrl(const QUrl &url, const HttpHeaders &headers) {
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.followRedirects = true;
    request.maxRedirects = kMaxRedirects;
    request.headers.set("content-length", "0");
    for (const auto &[name, value] : headers.fields()) {
        if (name != "host" && name != "user-agent" && name != "content-length") {
            request.headers.set(name, value);
        }
    }
    request.headers.set("user-agent", HttpClient::defaultUserAgent());
    if (!request.headers.contains("accept")) {
        // An empty value drops the client's own default, so only the given fields are sent.
        request.headers.set("accept", {});
    }
    return request;
}

std::optional<QString> contentType(const HttpResponseHead &head) {
    const auto value = head.headers.value("content-type");
    if (!value) {
        return std::nullopt;
    }
    const qsizetype semicolon = value->indexOf(';');
    return QString::fromLatin1(semicolon < 0 ? *value : value->first(semicolon))
        .trimmed()
        .toLower();
}

bool isPlaylist(const QUrl &registered, const std::optional<QString> &type) {
    if (registered.path().toLower().endsWith(QLatin1String(".m3u8"))) {
        return true;
    }
    return type &&
           (*type == QLatin1String("application/x-mpegurl") ||
            *type == QLatin1String("application/vnd.apple.mpegurl") ||
            *type == QLatin1String("audio/mpegurl") || *type == QLatin1String("audio/x-mpegurl"));
}

std::atomic<int> liveConnections{0};

std::chrono::milliseconds timeLeft(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
}

} // namespace

QCoro::Task<> RelayConnection::serve(std::unique_ptr<QTcpSocket> socket,
                                     QPointer<ProxyHttpServer> server) {
    RelayConnection connection(std::move(socket), std::move(server));
    Ending ending = Ending::Graceful;
    try {
        co_await connection.run();
    } catch (...) {
        // Before the head the player gets a plain failure; after it, only a cut connection
        // tells it that the answer is incomplete.
        if (connection.headSent_) {
            ending = Ending::Reset;
        } else {
            connection.answerError(502);
        }
    }
    co_await connection.close(ending);
}

RelayConnection::RelayConnection(std::unique_ptr<QTcpSocket> socket,
                                 QPointer<ProxyHttpServer> server)
    : socket_(std::move(socket)), server_(std::move(server)) {
    ++liveConnections;
    QTcpSocket *raw = socket_.get();
    raw->setReadBufferSize(kSocketReadBuffer);
    raw->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QObject::connect(raw, &QTcpSocket::readyRead, raw, [this] {
        if (!readingHead_) {
            discardInput();
        }
        wake();
    });
    QObject::connect(raw, &QTcpSocket::bytesWritten, raw, [this] { wake(); });
    QObject::connect(raw, &QTcpSocket::disconnected, raw, [this] { playerGone(); });
    QObject::connect(raw, &QTcpSocket::errorOccurred, raw, [this] { playerGone(); });
}

int RelayConnection::liveCount() {
    return liveConnections.load();
}

RelayConnection::~RelayConnection() {
    --liveConnections;
    // A socket emits while it is destroyed; nothing of ours may hear it by then.
    if (origin_) {
        QObject::disconnect(origin_.get(), nullptr, nullptr, nullptr);
        origin_->abort();
    }
    QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);
    socket_->abort();
}

QCoro::Task<> RelayConnection::run() {
    const auto head = co_await readHead();
    if (!head) {
        co_return;
    }
    if (head->method != "GET") {
        answerError(405, "Allow: GET\r\n");
        co_return;
    }
    const QUrl target = QUrl::fromEncoded("http://127.0.0.1" + head->target, QUrl::StrictMode);
    if (!target.isValid()) {
        answerError(400);
        co_return;
    }
    if (!server_) {
        co_return;
    }
    const auto source = server_->source(ProxyHttpServer::requestKey(target));
    if (!source) {
        answerError(404);
        co_return;
    }
    co_await proxyHandlerForUri(source, *head, server_->httpProxy());
}

QCoro::Task<std::optional<RelayRequestHead>> RelayConnection::readHead() {
    const auto deadline = std::chrono::steady_clock::now() + kHeadTimeLimit;
    while (true) {
        const qint64 room = RelayRequestHead::kMaxHeadBytes - input_.size();
        if (room > 0 && socket_->bytesAvailable() > 0) {
            input_ += socket_->read(room);
        }
        RelayRequestHead head;
        qsizetype length = 0;
        switch (RelayRequestHead::parse(input_, head, length)) {
        case RelayRequestHead::Outcome::Complete:
            readingHead_ = false;
            input_.clear();
            discardInput();
            if (server_ && !server_->admit(socket_.get())) {
                answerError(503);
                co_return std::nullopt;
            }
            co_return head;
        case RelayRequestHead::Outcome::Malformed:
            answerError(400);
            co_return std::nullopt;
        case RelayRequestHead::Outcome::TooLarge:
            answerError(431);
            co_return std::nullopt;
        case RelayRequestHead::Outcome::Incomplete:
            break;
        }
        if (!playerConnected()) {
            co_return std::nullopt;
        }
        const auto left = timeLeft(deadline);
        if (left <= 0ms) {
            answerError(408);
            co_return std::nullopt;
        }
        co_await nextEvent(left);
    }
}

QCoro::Task<> RelayConnection::proxyHandlerForUri(std::shared_ptr<ProxyHttpServer::Source> source,
                                                  const RelayRequestHead &request,
                                                  const std::optional<QUrl> &proxy) {
    auto client = ProxyHttpServer::createHttpClient(proxy);

    // The player's fields, each once with its values joined, then the source's own on top.
    HttpHeaders headers;
    for (const auto &[name, value] : request.fields) {
        if (!headers.contains(name) && !isHopByHop(name)) {
            headers.append(name, request.value(name));
        }
    }
    for (const auto &[name, value] : source->headers.fields()) {
        headers.set(name, value);
    }

    const QUrl target = source->redirectTarget.value_or(source->url);
    const QByteArray host = hostHeader(target);
    auto response = client->send(getUrl(target, headers));
    response_ = response.get();

    bool rawMode = false;
    try {
        const HttpResponseHead head = co_await response->head();
        if (head.redirectCount > 0) {
            source->redirectTarget = head.finalUrl;
        }
        if (stop_) {
            co_return;
        }
        if (isPlaylist(source->url, contentType(head))) {
            co_await sendPlaylist(*response, head, *source);
        } else {
            co_await streamBody(*response, head);
        }
        co_return;
    } catch (const HttpProtocolError &) {
        // An origin that does not speak HTTP (an "ICY 200 OK" server) is piped as it is, but
        // only straight to a plain-http origin and only while nothing was answered yet.
        rawMode = !proxy && source->url.scheme() == QLatin1String("http") && !headSent_ && !stop_;
        if (!rawMode) {
            throw;
        }
    }
    response_.clear();
    response.reset();
    client.reset();
    co_await pipeRaw(*source, request, host);
}

QCoro::Task<> RelayConnection::streamBody(HttpResponse &response, const HttpResponseHead &head) {
    writeHead(head, std::nullopt);
    if (!co_await flushed()) {
        co_return;
    }
    while (true) {
        const auto chunk = co_await response.readChunk();
        if (!chunk) {
            co_return;
        }
        if (stop_) {
            response.cancel();
            co_return;
        }
        if (!chunk->isEmpty()) {
            socket_->write(*chunk);
        }
        if (!co_await flushed()) {
            response.cancel();
            co_return;
        }
    }
}

QCoro::Task<> RelayConnection::sendPlaylist(HttpResponse &response, const HttpResponseHead &head,
                                            const ProxyHttpServer::Source &source) {
    const QByteArray body = co_await response.readAll(kMaxPlaylistBytes);
    if (stop_ || !server_) {
        co_return;
    }
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError()) {
        throw std::runtime_error("Playlist is not valid UTF-8");
    }
    const QByteArray relayed =
        relayPlaylist(text, source, head.finalUrl.isValid() ? head.finalUrl : source.url).toUtf8();
    // Relative entries resolve against the relay; absolute ones were rewritten to it.
    writeHead(head, relayed.size());
    socket_->write(relayed);
    co_await flushed();
}

QString RelayConnection::relayPlaylist(const QString &text, const ProxyHttpServer::Source &source,
                                       const QUrl &playlistUrl) {
    // A tag's URI attribute: renditions, keys, init sections and the like are fetched by the
    // player just as segments are.
    static const QRegularExpression kUriTag(QRegularExpression::anchoredPattern(
        QStringLiteral(R"re((#EXT[A-Z0-9-]*:(?:.*?,)?URI=")([^"]*)(".*))re")));

    PlaylistEntries entries{source, playlistUrl, {}};
    // Where the player asks for an entry: resolved against the relay's own playlist URL.
    entries.relayPlaylist = QUrl(QStringLiteral("http://127.0.0.1"));
    entries.relayPlaylist.setPath(source.url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    entries.relayPlaylist.setQuery(source.url.query(QUrl::FullyEncoded), QUrl::TolerantMode);

    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') {
            ++end;
        }
        qsizetype next = end;
        if (next < text.size()) {
            next +=
                text[next] == u'\r' && next + 1 < text.size() && text[next + 1] == u'\n' ? 2 : 1;
        }
        const QString line = text.mid(pos, end - pos);
        if (line.startsWith(u'#')) {
            const auto match = kUriTag.match(line);
            const auto local =
                match.hasMatch() ? registerEntry(match.captured(2), entries) : std::nullopt;
            out += local ? match.captured(1) + *local + match.captured(3) : line;
        } else {
            const qsizetype hash = line.indexOf(u'#');
            const QString reference = (hash >= 0 ? line.left(hash) : line).trimmed();
            const auto local =
                reference.isEmpty() ? std::nullopt : registerEntry(reference, entries);
            out += local ? *local : line;
        }
        out += text.mid(end, next - end);
        pos = next;
    }
    if (server_) {
        server_->setListed(source.key, std::move(entries.keys));
    }
    return out;
}

std::optional<QString> RelayConnection::registerEntry(const QString &text,
                                                      PlaylistEntries &entries) {
    const QUrl reference(text, QUrl::StrictMode);
    if (!reference.isValid() || !server_) {
        return std::nullopt;
    }
    try {
        auto entry = std::make_shared<ProxyHttpServer::Source>();
        entry->listedBy = entries.source.key;
        if (!reference.scheme().isEmpty() || !reference.host().isEmpty()) {
            const QUrl absolute = entries.playlistUrl.resolved(reference);
            if (absolute.scheme() != QLatin1String("http") &&
                absolute.scheme() != QLatin1String("https")) {
                return std::nullopt;
            }
            entry->url = absolute;
            const QString key = ProxyHttpServer::requestKey(absolute);
            server_->registerSource(key, std::move(entry));
            entries.keys.insert(key);
            // With a proxy set nothing may bypass it: the player fetches this from the relay
            // too, not from its origin.
            if (server_->httpProxy()) {
                return server_->loopbackUrl(absolute).toString(QUrl::FullyEncoded);
            }
            return std::nullopt;
        }
        QUrl pathOnly;
        pathOnly.setPath(reference.path(QUrl::FullyEncoded), QUrl::TolerantMode);
        // The origin URL sits beside the playlist where it was actually served, and keeps the
        // playlist's query (often an access token) unless the entry brings its own.
        QUrl origin = entries.playlistUrl.resolved(pathOnly);
        origin.setQuery(reference.hasQuery() ? reference.query(QUrl::FullyEncoded)
                                             : entries.playlistUrl.query(QUrl::FullyEncoded),
                        QUrl::TolerantMode);
        entry->url = origin;
        entry->headers = entries.source.headers;
        const QString key = ProxyHttpServer::requestKey(entries.relayPlaylist.resolved(reference));
        server_->registerSource(key, std::move(entry));
        entries.keys.insert(key);
    } catch (const std::exception &) {
        // An entry that cannot be registered is left out; the player's request for it will
        // find nothing.
    }
    return std::nullopt;
}

QCoro::Task<> RelayConnection::pipeRaw(const ProxyHttpServer::Source &source,
                                       const RelayRequestHead &request,
                                       const QByteArray &hostHeader) {
    origin_ = std::make_unique<QTcpSocket>();
    QTcpSocket *origin = origin_.get();
    origin->setReadBufferSize(kSocketReadBuffer);
    const auto wakeUp = [this] { wake(); };
    QObject::connect(origin, &QTcpSocket::connected, origin, wakeUp);
    QObject::connect(origin, &QTcpSocket::readyRead, origin, wakeUp);
    QObject::connect(origin, &QTcpSocket::bytesWritten, origin, wakeUp);
    QObject::connect(origin, &QTcpSocket::disconnected, origin, wakeUp);
    QObject::connect(origin, &QTcpSocket::errorOccurred, origin, wakeUp);
    origin->connectToHost(source.url.host(), static_cast<quint16>(source.url.port(80)));

    const auto deadline = std::chrono::steady_clock::now() + kOriginConnectTimeLimit;
    while (origin->state() != QAbstractSocket::ConnectedState) {
        if (origin->state() == QAbstractSocket::UnconnectedState) {
            throw SocketError(origin->errorString().toStdString());
        }
        if (!playerConnected()) {
            co_return;
        }
        const auto left = timeLeft(deadline);
        if (left <= 0ms) {
            throw TimeoutError(
                std::chrono::duration_cast<std::chrono::milliseconds>(kOriginConnectTimeLimit));
        }
        co_await nextEvent(left);
    }

    // From here on the connection is the origin's: no head of ours goes to the player.
    headSent_ = true;
    QByteArray head = "GET " + wirePath(source.url) + " HTTP/1.1\n";
    if (!hostHeader.isEmpty()) {
        head += "Host: " + hostHeader + "\n";
    }
    QList<QByteArray> sent;
    for (const auto &[name, value] : request.fields) {
        if (name != "host" && !sent.contains(name)) {
            sent.append(name);
            head += name + ": " + request.value(name, ",") + "\n";
        }
    }
    head += "\n";
    origin->write(head);
    origin->flush();

    while (true) {
        if (!playerConnected()) {
            origin->abort();
            co_return;
        }
        if (origin->bytesAvailable() > 0) {
            socket_->write(origin->readAll());
            if (!co_await flushed()) {
                origin->abort();
                co_return;
            }
            continue;
        }
        if (origin->state() == QAbstractSocket::UnconnectedState) {
            break;
        }
        co_await nextEvent();
    }
    co_await flushed();
    origin->close();
}

void RelayConnection::answerError(int status, const QByteArray &extraHeaders) {
    if (!playerConnected() || headSent_) {
        return;
    }
    // The rest of a refused request is read and dropped, so that closing does not reset the
    // connection before the player has read the answer.
    readingHead_ = false;
    discardInput();
    const QByteArray reason = reasonPhrase(status);
    const QByteArray body = reason + "\n";
    socket_->write("HTTP/1.1 " + QByteArray::number(status) + " " + reason +
                   "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\n" + extraHeaders +
                   "Connection: close\r\n\r\n" + body);
    headSent_ = true;
}

void RelayConnection::writeHead(const HttpResponseHead &head,
                                std::optional<qsizetype> contentLength) {
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(head.status) + " " + reasonPhrase(head.status) + "\r\n";
    for (const auto &[name, value] : head.headers.fields()) {
        const QByteArray lower = name.toLower();
        if (!RelayRequestHead::isToken(name) || isHopByHop(lower) ||
            (contentLength && lower == "content-length")) {
            continue;
        }
        out += name + ": " + printableValue(value) + "\r\n";
    }
    if (contentLength) {
        out += "Content-Length: " + QByteArray::number(*contentLength) + "\r\n";
    }
    // One answer per connection: its end is the end of the body when no length was given.
    out += "Connection: close\r\n\r\n";
    socket_->write(out);
    headSent_ = true;
}

QCoro::Task<bool> RelayConnection::flushed() {
    while (true) {
        if (!playerConnected()) {
            co_return false;
        }
        socket_->flush();
        if (socket_->bytesToWrite() == 0) {
            co_return playerConnected();
        }
        co_await nextEvent();
    }
}

QCoro::Task<> RelayConnection::close(Ending ending) {
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
        co_return;
    }
    if (ending == Ending::Reset) {
        // A reset, unlike an orderly close, tells the player that the answer is cut short.
        const linger abortive{1, 0};
        ::setsockopt(static_cast<int>(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                     &abortive, sizeof abortive);
        socket_->abort();
        co_return;
    }
    socket_->disconnectFromHost();
    const auto deadline = std::chrono::steady_clock::now() + kCloseTimeLimit;
    while (socket_->state() != QAbstractSocket::UnconnectedState) {
        const auto left = timeLeft(deadline);
        if (left <= 0ms) {
            socket_->abort();
            co_return;
        }
        co_await nextEvent(left);
    }
}

QCoro::Task<> RelayConnection::nextEvent(std::optional<std::chrono::milliseconds> limit) {
    auto latch = std::make_shared<Latch>();
    wake_ = latch;
    QTimer timer;
    if (limit) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, latch.get(),
                         [raw = latch.get()] { raw->open(); });
        timer.start(*limit);
    }
    co_await latch->wait();
    if (wake_ == latch) {
        wake_.reset();
    }
}

void RelayConnection::wake() {
    if (wake_) {
        wake_->open();
    }
}

void RelayConnection::playerGone() {
    stop_ = true;
    if (response_) {
        response_->cancel();
    }
    wake();
}

bool RelayConnection::playerConnected() const {
    return !stop_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void RelayConnection::discardInput() {
    // One request per connection: whatever a player sends after its head is not read.
    socket_->skip(socket_->bytesAvailable());
}
