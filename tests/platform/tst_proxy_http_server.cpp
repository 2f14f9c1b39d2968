/*
 * Runs a relay HTTP server end to end over loopback sockets, with a local origin server behind it,
 * raw TCP clients in front and, in some tests, a proxy in between. A typical test registers an
 * origin URL with the relay, requests the returned loopback URL and compares the answer with what
 * the origin sent and what it counted. The origin, its request counters and the proxies live for
 * the whole run, so tests compare counts with a value read beforehand. The relay is new for each
 * test and must be started before a source is registered. Fetching a playlist registers its
 * entries, so tests request the playlist first and its segments afterwards.
 */
#include "platform/net/http_client.h"
#include "platform/net/proxy_http_server.h"
#include "platform/net/relay_connection.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"
#include "tests/support/proxy_pair.h"
#include "tests/support/request_counter.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <httplib.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// What a client of the relay got: the bytes, and whether the relay closed the connection.
struct Exchange {
    QByteArray received;
    bool closed = false;

    // Without a CRLF, indexOf gives -1 and QByteArray::left(-1) is empty, so an answer that never
    // came fails the comparison with a status line in the ordinary way.
    [[nodiscard]] QByteArray statusLine() const { return received.left(received.indexOf("\r\n")); }
    [[nodiscard]] QByteArray head() const { return received.left(received.indexOf("\r\n\r\n")); }
    // The explicit check for -1 matters: mid(-1 + 4) would otherwise return the bytes from offset
    // 3 of an incomplete head as if they were a body.
    [[nodiscard]] QByteArray body() const {
        const qsizetype end = received.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : received.mid(end + 4);
    }
    // Looks only at the head, so body text cannot pass for a field. The status line "HTTP/1.1 200
    // OK" has no colon and is skipped. The first match wins, and nullopt tells a missing field
    // from an empty one.
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray &name) const {
        for (const QByteArray &line : head().split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) {
                // Splitting at "\n" leaves the "\r" on the line, and trimming removes it: "
                // close\r" becomes "close". Cutting at the first colon keeps later colons in the
                // value.
                return line.mid(colon + 1).trimmed();
            }
        }
        return std::nullopt;
    }
};

// Sends `request` (raw bytes) to the relay and collects the answer until the relay closes.
Exchange exchange(quint16 port, const QList<QByteArray> &pieces, int limitMs = 15000) {
    // The waits below run the event loop instead of blocking it, so the slots connected here fire
    // while the function waits. On a timeout the result holds what arrived so far with `closed`
    // still false, which is why callers check that flag.
    QTcpSocket socket;
    Exchange result;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { result.received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { result.closed = true; });
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000)) {
        // An empty result with `closed` false stands for a failed connect, and the caller's checks
        // then fail on it.
        return result;
    }
    for (const QByteArray &piece : pieces) {
        // Flushing and pausing after each piece gives the relay the chance to read a partial head
        // before the rest comes. Written in one go, the pieces could arrive as a single read.
        socket.write(piece);
        socket.flush();
        QTest::qWait(20);
    }
    (void)QTest::qWaitFor([&] { return result.closed; }, limitMs);
    // Takes what may still sit in the socket's buffer after the wait has ended.
    result.received += socket.readAll();
    return result;
}

// Sends the whole request as one piece. Each line in `extraFields` must bring its own CRLF,
// because the blank line that ends the head follows directly.
Exchange get(quint16 port, const QByteArray &target, const QByteArray &extraFields = {}) {
    return exchange(port, {"GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                           QByteArray::number(port) + "\r\n" + extraFields + "\r\n"});
}

// Makes reproducible bytes in which lost, repeated or shifted blocks show. The product i * 31
// alone would repeat every 256 bytes; adding i / 251 breaks that period.
QByteArray pattern(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // Byte 0 is 0. Byte 256 is (7936 + 1) & 0xFF = 1, where the product alone would give 0
        // again. For the 307200 bytes of kBody the product stays below ten million, far from
        // overflowing an int.
        bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
    }
    return bytes;
}

// A raw TCP origin on the test's event loop: records the first request bytes and answers
// with `reply`, then closes.
class RawOrigin {
public:
    explicit RawOrigin(QByteArray reply) : reply_(std::move(reply)) {
        // Port 0 lets the system pick a free port. The constructor listens at once, so url() and
        // port() are valid as soon as the object exists.
        server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = server_.nextPendingConnection();
            ++connections_;
            // Each connection needs its own buffer to find the end of its own head, while request_
            // gathers the bytes of all connections. The shared pointer keeps the buffer alive in
            // the slot after this handler returns.
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                const QByteArray bytes = socket->readAll();
                request_ += bytes;
                // Taken before the new bytes are appended, so the reply goes out only on the read
                // that completes the head and not again for later bytes. A bare "\n\n" counts as
                // an end too, since the relay's raw request uses "\n" line ends.
                const bool complete = received->contains("\n\n") || received->contains("\r\n\r\n");
                *received += bytes;
                if (!complete && (received->contains("\n\n") || received->contains("\r\n\r\n"))) {
                    socket->write(reply_);
                    // Closes only after the pending reply has been written. The close marks the
                    // end of a reply that carries no length.
                    socket->disconnectFromHost();
                }
            });
        });
    }
    [[nodiscard]] QUrl url(const QString &path) const {
        // The path goes in last, so percent escapes in it are not taken for placeholders. It must
        // start with "/" and may carry a query.
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    [[nodiscard]] quint16 port() const { return server_.serverPort(); }
    // Holds the requests of successive connections one after the other; a test that wants a single
    // one has to cut it out.
    [[nodiscard]] const QByteArray &request() const { return request_; }
    [[nodiscard]] int connections() const { return connections_; }

private:
    QTcpServer server_;
    QByteArray reply_;
    QByteArray request_;
    int connections_ = 0;
};

const QByteArray kBody = pattern(300 * 1024);

// A playlist whose key, init section and segment are absolute URLs on `port`.
QByteArray absolutePlaylist(quint16 port) {
    // Called with the origin's port it gives the playlist as served; called with the relay's port
    // it gives the base of the rewritten form a test expects.
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(port);
    return "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + origin +
           "/elsewhere/key.bin\"\n#EXT-X-MAP:URI=\"" + origin +
           "/elsewhere/init.mp4\",BYTERANGE=\"100@0\"\n#EXTINF:1,\n" + origin +
           "/elsewhere/abs.ts # a comment\n";
}

} // namespace

class TestProxyHttpServer : public QObject {
    Q_OBJECT

private:
    LocalHttpServer origin_;
    RequestCounter requests_;
    // Atomic because the origin's handlers set it on the HTTP server's threads while tests poll it
    // on their own. It outlives a test, so a test that waits for it sets it to false first.
    std::atomic<bool> liveEnded_{false};
    std::unique_ptr<ProxyPair> proxies_;
    // Replaced for each test by init() and cleanup(), so registered sources and the proxy setting
    // do not carry over.
    std::unique_ptr<ProxyHttpServer> relay_;

    // Gives the request fields the origin recorded for a path. The checks look for lines of the
    // form "name: value\n" with lower-case names.
    QString seen(const std::string &path) const {
        return QString::fromStdString(requests_.headers(path));
    }
    quint16 relayPort() const { return relay_->port(); }

private slots:
    // Sets up the routes before the server starts. httplib tries them in the order of registration
    // and takes the first match, so the playlists under /hls, /q, /real, /enc and /live must come
    // before the pattern that covers those directories.
    void initTestCase() {
        auto &server = origin_.server();
        server.Get("/stream.mp3", [this](const httplib::Request &request, httplib::Response &res) {
            requests_.count(request);
            res.set_content(kBody.toStdString(), "audio/mpeg");
        });
        server.Get("/start", [this](const httplib::Request &request, httplib::Response &res) {
            requests_.count(request);
            res.set_redirect("/target");
        });
        server.Get("/target", [this](const httplib::Request &request, httplib::Response &res) {
            requests_.count(request);
            res.set_content("target body", "audio/mpeg");
        });
        server.Get("/headers", [this](const httplib::Request &request, httplib::Response &res) {
            requests_.count(request);
            // A two-byte and a three-byte UTF-8 character. Five bytes that must become two
            // question marks show whether the relay counts characters or bytes.
            res.set_header("X-Title", "Caf\xC3\xA9 \xE2\x98\x95 ok");
            res.set_header("X-Tab", "a\tb~\x7F");
            res.set_content("h", "audio/aac");
        });
        server.Get("/live", [this](const httplib::Request &request, httplib::Response &res) {
            requests_.count(request);
            // An endless stream: one 4096-byte chunk after each pause of 5 ms, so at most about
            // 800 KiB per second. It ends only when the receiving side goes away or the server
            // stops.
            res.set_chunked_content_provider(
                "audio/mpeg",
                [this](size_t, httplib::DataSink &sink) {
                    static const std::string chunk(4096, 'L');
                    std::this_thread::sleep_for(5ms);
                    if (!sink.write(chunk.data(), chunk.size())) {
                        // The end can show up as a failed write or through the release callback
                        // below, so both set the flag.
                        liveEnded_ = true;
                        return false;
                    }
                    return true;
                },
                [this](bool) { liveEnded_ = true; });
        });
        server.Get(
            "/hls/index.m3u8", [this](const httplib::Request &request, httplib::Response &res) {
                requests_.count(request);
                const std::string absolute =
                    "http://127.0.0.1:" + std::to_string(origin_.port()) + "/elsewhere/abs.ts";
                // Mixes "\r\n", "\n" and a bare "\r" as line ends, and relative, rooted, parent
                // and absolute entries. The type is text/plain, so the relay cannot recognise this
                // playlist by its content type. Resolved against /hls/index.m3u8, "../up/seg3.ts"
                // becomes /up/seg3.ts.
                res.set_content("#EXTM3U\r\n"
                                "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"audio/en.m3u8\"\n"
                                "#EXTINF:1,\n"
                                "seg0.ts # a comment\n"
                                "sub/seg1.ts\r"
                                "/root/seg2.ts\n"
                                "../up/seg3.ts\n" +
                                    absolute + "\n",
                                "text/plain");
            });
        server.Get("/q/list.m3u8", [this](const httplib::Request &request, httplib::Response &res) {
            requests_.count(request);
            res.set_content("#EXTM3U\na.ts\nb.ts?part=2\n", "application/vnd.apple.mpegurl");
        });
        server.Get("/moved.m3u8", [this](const httplib::Request &request, httplib::Response &res) {
            requests_.count(request);
            res.set_redirect("/real/list.m3u8");
        });
        server.Get("/real/list.m3u8",
                   [this](const httplib::Request &request, httplib::Response &res) {
                       requests_.count(request);
                       res.set_content("#EXTM3U\nseg.ts\n", "application/vnd.apple.mpegurl");
                   });
        server.Get("/enc/index.m3u8",
                   [this](const httplib::Request &request, httplib::Response &res) {
                       requests_.count(request);
                       res.set_content("#EXTM3U\n"
                                       "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x1\n"
                                       "#EXT-X-MAP:URI=\"init.mp4\"\n"
                                       "#EXTINF:1,\nseg0.m4s\n",
                                       "application/vnd.apple.mpegurl");
                   });
        server.Get("/abs/list.m3u8",
                   [this](const httplib::Request &request, httplib::Response &res) {
                       requests_.count(request);
                       res.set_content(absolutePlaylist(origin_.port()).toStdString(),
                                       "application/vnd.apple.mpegurl");
                   });
        // A live playlist: every request lists the next two segments.
        server.Get("/live/index.m3u8",
                   [this](const httplib::Request &request, httplib::Response &res) {
                       // Read before this request is counted, so the first request lists seg0 and
                       // seg1 and the second seg1 and seg2. Counting first would move the numbers
                       // by one and break the arithmetic of the test that drops old segments.
                       const int n = requests_.hits("/live/index.m3u8");
                       requests_.count(request);
                       res.set_content("#EXTM3U\n#EXTINF:1,\nseg" + std::to_string(n) +
                                           ".ts\n#EXTINF:1,\nseg" + std::to_string(n + 1) + ".ts\n",
                                       "application/vnd.apple.mpegurl");
                   });
        // Answers any other path in these directories with its own name, so a test can tell which
        // URL was fetched. It also means that a 404 for such a path comes from the relay and not
        // from the origin.
        server.Get(R"(/(hls|root|up|elsewhere|real|q|enc|live)/.*)",
                   [this](const httplib::Request &request, httplib::Response &res) {
                       requests_.count(request);
                       res.set_content("segment " + request.path, "video/mp2t");
                   });
        server.Get("/list", [this](const httplib::Request &request, httplib::Response &res) {
            requests_.count(request);
            // Mixed case and a charset parameter: the relay has to compare the type without regard
            // to either.
            res.set_content("#EXTM3U\nsegA.ts\n", "Application/X-MpegURL; charset=utf-8");
        });
        server.Get("/bad.m3u8", [this](const httplib::Request &request, httplib::Response &res) {
            requests_.count(request);
            // 0xC3 opens a two-byte UTF-8 sequence and needs a byte from 0x80 to 0xBF after it;
            // 0x28 is a plain "(".
            res.set_content(std::string("#EXTM3U\n\xC3\x28seg.ts\n"), "text/plain");
        });
        origin_.start();

        proxies_ = std::make_unique<ProxyPair>();
    }

    void cleanupTestCase() {
        proxies_.reset();
        origin_.stop();
    }

    void init() {
        relay_ = std::make_unique<ProxyHttpServer>();
        runCoroutine(relay_->start());
        QVERIFY(relay_->running());
        QVERIFY(relay_->port() > 0);
    }

    void cleanup() {
        // Also runs after tests that stopped the relay themselves, so stop() has to work on a
        // relay that is already stopped.
        runCoroutine(relay_->stop());
        relay_.reset();
        // The cut connections end on the event loop; none may outlive its test.
        QTRY_COMPARE(RelayConnection::liveCount(), 0);
    }

    // A key is the encoded path, a "?" and the query. The "?" stays when there is no query, and
    // scheme, host, port and fragment do not count. Two origins with the same path and query
    // therefore share a key.
    void requestKey_data() {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("key");
        QTest::newRow("no query") << QUrl("http://a/live.mp3") << "/live.mp3?";
        QTest::newRow("query") << QUrl("https://a:8/x/y.m3u8?t=1&u=2") << "/x/y.m3u8?t=1&u=2";
        QTest::newRow("empty path") << QUrl("http://a") << "/?";
        QTest::newRow("encoded") << QUrl("http://a/a%20b?q=%2F") << "/a%20b?q=%2F";
        QTest::newRow("fragment dropped") << QUrl("http://a/s#f") << "/s?";
    }

    void requestKey() {
        QFETCH(QUrl, url);
        QFETCH(QString, key);
        QCOMPARE(ProxyHttpServer::requestKey(url), key);
    }

    // A missing port becomes 80, for SOCKS as well. A path in the proxy URL is dropped, and an
    // IPv6 host keeps its brackets so that its colons stay apart from the port.
    void proxyRule_data() {
        QTest::addColumn<QUrl>("proxy");
        QTest::addColumn<QString>("rule");
        QTest::newRow("http") << QUrl("http://10.0.0.1:3128") << "PROXY 10.0.0.1:3128";
        QTest::newRow("http without port") << QUrl("http://proxy.lan/path") << "PROXY proxy.lan:80";
        QTest::newRow("socks4") << QUrl("socks4://127.0.0.1:1080") << "SOCKS4 127.0.0.1:1080";
        QTest::newRow("socks5 without port") << QUrl("socks5://127.0.0.1") << "SOCKS5 127.0.0.1:80";
        QTest::newRow("upper-case scheme") << QUrl("SOCKS5://h:7890") << "SOCKS5 h:7890";
        QTest::newRow("ipv6") << QUrl("socks5://[::1]:1080") << "SOCKS5 [::1]:1080";
    }

    void proxyRule() {
        QFETCH(QUrl, proxy);
        QFETCH(QString, rule);
        QCOMPARE(ProxyHttpServer::proxyRule(proxy), rule);
        // The rule must also reach the options of the client built for that proxy, not just come
        // out right from the helper.
        QCOMPARE(ProxyHttpServer::createHttpClient(proxy)->options().proxyRule, rule);
    }

    void plainClientWithoutProxy() {
        QVERIFY(ProxyHttpServer::createHttpClient(std::nullopt)->options().proxyRule.isEmpty());
    }

    // The returned URL swaps scheme, host and port for the relay's and keeps path and query, by
    // which the relay finds the source again. User info and fragment must not show up in what the
    // player gets.
    void loopbackUrlKeepsPathAndQuery() {
        const QUrl local =
            relay_->addUriAudioSource(QUrl("https://user:pw@radio.example:8443/a/live.aac?id=7#x"));
        QCOMPARE(local.scheme(), QStringLiteral("http"));
        QCOMPARE(local.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(local.port(), int(relay_->port()));
        QCOMPARE(local.path(), QStringLiteral("/a/live.aac"));
        QCOMPARE(local.query(), QStringLiteral("id=7"));
        QVERIFY(local.userInfo().isEmpty());
        QVERIFY(!local.hasFragment());
        QVERIFY(relay_->source(QStringLiteral("/a/live.aac?id=7")));
    }

    void stoppedRelayRegistersNothing() {
        runCoroutine(relay_->stop());
        QVERIFY(!relay_->running());
        // Without a running relay there is no port to build a loopback URL from, so registration
        // throws instead of returning a dead URL.
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 relay_->addUriAudioSource(origin_.url("/stream.mp3")));
        runCoroutine(relay_->ensureRunning());
        QVERIFY(relay_->running());
        QVERIFY(relay_->port() > 0);
    }

    void streamsThroughEachProxy_data() {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("direct") << QString();
        QTest::newRow("http") << QStringLiteral("http");
        QTest::newRow("socks4") << QStringLiteral("socks4");
        QTest::newRow("socks5") << QStringLiteral("socks5");
    }

    void streamsThroughEachProxy() {
        QFETCH(QString, scheme);
        // The fixture is used only when a scheme is set; in the direct row the pointer is fetched
        // but never read.
        ProxyFixture *proxy = &proxies_->forScheme(scheme);
        if (!scheme.isEmpty()) {
            relay_->setHttpProxy(proxy->url(scheme));
        }
        const QUrl local = relay_->addUriAudioSource(origin_.url("/stream.mp3"));
        const int before = requests_.hits("/stream.mp3");
        const auto answer = get(relayPort(), local.path().toUtf8());
        QVERIFY(answer.closed);
        QCOMPARE(answer.statusLine(), QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(answer.header("content-type"), QByteArray("audio/mpeg"));
        QCOMPARE(answer.body().size(), kBody.size());
        QVERIFY(answer.body() == kBody);
        // One player request must cause exactly one origin request, with no probe before it and no
        // retry.
        QCOMPARE(requests_.hits("/stream.mp3"), before + 1);

        if (!scheme.isEmpty()) {
            // The answer looks the same with or without the proxy, so only the proxy's own record
            // shows that the request went through it.
            QVERIFY(proxy->carried(scheme, origin_.port(), QStringLiteral("/stream.mp3")));
        }
    }

    // The proxy is read anew for every request, also for a source registered before.
    void proxyAppliesToEarlierSources() {
        const QUrl local = relay_->addUriAudioSource(origin_.url("/target"));
        QCOMPARE(get(relayPort(), local.path().toUtf8()).statusLine(),
                 QByteArray("HTTP/1.1 200 OK"));
        // The source was registered and fetched directly before this call. The second fetch must
        // use the proxy without a new registration; a plain HTTP proxy receives the full URL in
        // the request line, which is what the log check looks for.
        relay_->setHttpProxy(proxies_->http().url("http"));
        QCOMPARE(get(relayPort(), local.path().toUtf8()).body(), QByteArray("target body"));
        QVERIFY(proxies_->http().waitForLog(
            QStringLiteral("GET http://127.0.0.1:%1/target").arg(origin_.port())));
    }

    void redirectTargetSticks() {
        const QUrl local = relay_->addUriAudioSource(origin_.url("/start"));
        const int starts = requests_.hits("/start");
        const int targets = requests_.hits("/target");
        QCOMPARE(get(relayPort(), local.path().toUtf8()).body(), QByteArray("target body"));
        QCOMPARE(requests_.hits("/start"), starts + 1);
        QCOMPARE(requests_.hits("/target"), targets + 1);
        // The relay remembers on the source where the redirect led. The next request goes straight
        // there, so /start stays at one hit while /target reaches two.
        QCOMPARE(relay_->source("/start?")->redirectTarget, origin_.url("/target"));

        QCOMPARE(get(relayPort(), local.path().toUtf8()).body(), QByteArray("target body"));
        QCOMPARE(requests_.hits("/start"), starts + 1);
        QCOMPARE(requests_.hits("/target"), targets + 2);
    }

    // Covers which side wins for each field. The source's X-Token replaces the player's, and the
    // client's own User-Agent replaces "player/1". The two Accept lines are joined as "a, b", Host
    // names the origin, and the player's Connection field is not passed on.
    void headersBothWays() {
        const QUrl local = relay_->addUriAudioSource(origin_.url("/headers"),
                                                     {{QStringLiteral("X-Token"), "abc"}});
        const auto answer =
            get(relayPort(), local.path().toUtf8(),
                "Icy-MetaData: 1\r\nUser-Agent: player/1\r\nX-Token: mine\r\nAccept: a\r\n"
                "Accept: b\r\nConnection: keep-alive\r\n");
        QCOMPARE(answer.statusLine(), QByteArray("HTTP/1.1 200 OK"));
        // Every non-ASCII character becomes one "?"; tab and DEL stay.
        QCOMPARE(answer.header("x-title"), QByteArray("Caf? ? ok"));
        QCOMPARE(answer.header("x-tab"), QByteArray("a\tb~\x7F"));
        QCOMPARE(answer.header("connection"), QByteArray("close"));

        const QString fields = seen("/headers");
        QVERIFY2(fields.contains("icy-metadata: 1\n"), qPrintable(fields));
        QVERIFY2(fields.contains("x-token: abc\n"), qPrintable(fields));
        QVERIFY2(fields.contains("accept: a, b\n"), qPrintable(fields));
        QVERIFY2(fields.contains(QStringLiteral("host: 127.0.0.1:%1\n").arg(origin_.port())),
                 qPrintable(fields));
        QVERIFY2(fields.contains(
                     QString::fromLatin1("user-agent: " + HttpClient::defaultUserAgent() + "\n")),
                 qPrintable(fields));
        QVERIFY2(!fields.contains("keep-alive"), qPrintable(fields));
    }

    // Fetching the playlist is what registers its entries, so it has to come before the lookups.
    // Relative entries take over the headers of the playlist's source; the absolute entry gets
    // none, so the token does not travel to an address the playlist names in full.
    void playlistRegistersEntries() {
        const QUrl local = relay_->addUriAudioSource(origin_.url("/hls/index.m3u8"),
                                                     {{QStringLiteral("X-Token"), "t"}});
        const auto answer = get(relayPort(), local.path().toUtf8());
        QCOMPARE(answer.statusLine(), QByteArray("HTTP/1.1 200 OK"));
        // The playlist is never rewritten: absolute entries still point at their origin.
        QVERIFY(answer.body().startsWith("#EXTM3U\r\n#EXT-X-MEDIA:"));
        QVERIFY(answer.body().contains(
            QStringLiteral("http://127.0.0.1:%1/elsewhere/abs.ts").arg(origin_.port()).toUtf8()));
        QCOMPARE(answer.header("content-length"), QByteArray::number(answer.body().size()));

        const QList<QByteArray> relative = {"/hls/seg0.ts", "/hls/sub/seg1.ts", "/root/seg2.ts",
                                            "/up/seg3.ts", "/hls/audio/en.m3u8"};
        for (const QByteArray &path : relative) {
            // The player asks without a query, yet the key still ends in "?".
            const auto source = relay_->source(QString::fromUtf8(path) + u'?');
            QVERIFY2(source, path.constData());
            QCOMPARE(source->url, origin_.url(QString::fromUtf8(path)));
            QCOMPARE(source->headers.value("x-token"), QByteArray("t"));
            const auto segment = get(relayPort(), path);
            QCOMPARE(segment.body(), "segment " + path);
            QVERIFY(seen(path.toStdString()).contains("x-token: t\n"));
        }
        const auto absolute = relay_->source(QStringLiteral("/elsewhere/abs.ts?"));
        QVERIFY(absolute);
        QVERIFY(absolute->headers.isEmpty());
        // The origin would answer this path, so the 404 shows that the relay refuses what no
        // playlist has listed.
        QCOMPARE(get(relayPort(), "/hls/comment.ts").statusLine(),
                 QByteArray("HTTP/1.1 404 Not Found"));
    }

    // Keys and init sections used to get a 404 from the relay: encrypted and fMP4 HLS never
    // played.
    void playlistTagUrisAreRegistered() {
        const QUrl local = relay_->addUriAudioSource(origin_.url("/enc/index.m3u8"));
        QCOMPARE(get(relayPort(), local.path().toUtf8()).statusLine(),
                 QByteArray("HTTP/1.1 200 OK"));
        // The key and the init section appear only as URI attributes inside tags, not on lines of
        // their own, so they are found only if the tags are read too.
        for (const QByteArray path : {"/enc/key.bin", "/enc/init.mp4", "/enc/seg0.m4s"}) {
            QCOMPARE(get(relayPort(), path).body(), "segment " + path);
        }
    }

    // With a proxy set, absolute entries used to reach the player unchanged, so it fetched them
    // from their origins around the proxy.
    void absoluteEntriesGoThroughTheRelay_data() {
        QTest::addColumn<bool>("withProxy");
        QTest::newRow("no proxy: unchanged") << false;
        QTest::newRow("proxy: rewritten") << true;
    }

    // Without a proxy the playlist passes byte for byte. With one, its absolute URLs must point at
    // the relay, because the player would otherwise fetch them directly. The entries are
    // registered in both cases, so the same three paths are then fetched through the relay.
    void absoluteEntriesGoThroughTheRelay() {
        QFETCH(bool, withProxy);
        if (withProxy) {
            relay_->setHttpProxy(proxies_->http().url("http"));
        }
        const QUrl local = relay_->addUriAudioSource(origin_.url("/abs/list.m3u8"));
        const auto answer = get(relayPort(), local.path().toUtf8());
        QCOMPARE(answer.statusLine(), QByteArray("HTTP/1.1 200 OK"));
        QByteArray expected = absolutePlaylist(origin_.port());
        if (withProxy) {
            // Rewriting swaps the origin's port for the relay's and also drops the trailing
            // comment on the segment line. Other attributes, such as BYTERANGE, stay as they were.
            expected = absolutePlaylist(relayPort()).replace(" # a comment", "");
        }
        QCOMPARE(answer.body(), expected);
        // The rewritten body differs in length from the origin's, so the origin's Content-Length
        // cannot be passed on.
        QCOMPARE(answer.header("content-length"), QByteArray::number(expected.size()));
        for (const QByteArray path :
             {"/elsewhere/key.bin", "/elsewhere/init.mp4", "/elsewhere/abs.ts"}) {
            QCOMPARE(get(relayPort(), path).body(), "segment " + path);
            if (withProxy) {
                QVERIFY(proxies_->http().waitForLog(QStringLiteral("GET http://127.0.0.1:%1%2")
                                                        .arg(origin_.port())
                                                        .arg(QString::fromUtf8(path))));
            }
        }
    }

    // Every segment of a live playlist used to stay registered for the life of the player.
    void segmentsThatLeaveThePlaylistAreDropped() {
        const QUrl local = relay_->addUriAudioSource(origin_.url("/live/index.m3u8"));
        const int first = requests_.hits("/live/index.m3u8");
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(get(relayPort(), local.path().toUtf8()).statusLine(),
                     QByteArray("HTTP/1.1 200 OK"));
        }
        // The five fetches see the counts first to first + 4, and each lists the segments n and n
        // + 1. Starting from 0, the last playlist holds seg4 and seg5; with the playlist itself
        // that makes three sources, and seg0 is gone.
        const int last = first + 4;
        QCOMPARE(relay_->sourceCount(), 3);
        QVERIFY(relay_->source(QStringLiteral("/live/index.m3u8?")));
        QVERIFY(relay_->source(QStringLiteral("/live/seg%1.ts?").arg(last)));
        QVERIFY(relay_->source(QStringLiteral("/live/seg%1.ts?").arg(last + 1)));
        QCOMPARE(get(relayPort(), QStringLiteral("/live/seg%1.ts").arg(last).toUtf8()).body(),
                 QStringLiteral("segment /live/seg%1.ts").arg(last).toUtf8());
        QCOMPARE(
            get(relayPort(), QStringLiteral("/live/seg%1.ts").arg(first).toUtf8()).statusLine(),
            QByteArray("HTTP/1.1 404 Not Found"));
    }

    // 64 idle sockets used to take every slot and lock the player out.
    void idleSocketsDoNotLockOutThePlayer() {
        const QUrl local = relay_->addUriAudioSource(origin_.url("/target"));
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        int connected = 0;
        for (int i = 0; i < 200; ++i) {
            // The vector keeps the sockets open and silent while the player connects; destroying
            // one would close it and free its place.
            idle.push_back(std::make_unique<QTcpSocket>());
            QObject::connect(idle.back().get(), &QTcpSocket::connected, [&] { ++connected; });
            idle.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), relayPort());
        }
        QVERIFY(QTest::qWaitFor([&] { return connected == 200; }, 10000));
        const auto answer = get(relayPort(), local.path().toUtf8());
        QCOMPARE(answer.statusLine(), QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(answer.body(), QByteArray("target body"));
    }

    void playlistByContentType() {
        // The path has no .m3u8 ending, so only the content type can mark this answer as a
        // playlist.
        const QUrl local = relay_->addUriAudioSource(origin_.url("/list"));
        QCOMPARE(get(relayPort(), local.path().toUtf8()).body(), QByteArray("#EXTM3U\nsegA.ts\n"));
        QVERIFY(relay_->source(QStringLiteral("/segA.ts?")));
    }

    // An entry keeps the playlist's query (an access token) unless it brings its own, and is
    // found under the path and query the player asks for.
    void playlistEntriesWithQueries() {
        const QUrl local = relay_->addUriAudioSource(origin_.url("/q/list.m3u8?token=abc"));
        // Removing scheme and authority leaves "/q/list.m3u8?token=abc". path() alone would lose
        // the query, and the relay would not find the key.
        QCOMPARE(get(relayPort(), local.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority))
                     .statusLine(),
                 QByteArray("HTTP/1.1 200 OK"));
        const auto plain = relay_->source(QStringLiteral("/q/a.ts?"));
        QVERIFY(plain);
        // The key has no token, since the player asks for the entry as the playlist spells it,
        // while the stored origin URL does carry it. An entry with a query of its own, like
        // b.ts?part=2, keeps just that one.
        QCOMPARE(plain->url, origin_.url("/q/a.ts?token=abc"));
        const auto own = relay_->source(QStringLiteral("/q/b.ts?part=2"));
        QVERIFY(own);
        QCOMPARE(own->url, origin_.url("/q/b.ts?part=2"));
    }

    // Relative entries of a redirected playlist live beside the playlist that answered.
    void playlistEntriesBesideRedirectTarget() {
        const QUrl local = relay_->addUriAudioSource(origin_.url("/moved.m3u8"));
        QCOMPARE(get(relayPort(), local.path().toUtf8()).body(), QByteArray("#EXTM3U\nseg.ts\n"));
        // The player knows nothing of the redirect and resolves "seg.ts" against /moved.m3u8,
        // which gives /seg.ts. The key follows that view, while the source's URL follows the
        // playlist that answered, /real/list.m3u8.
        const auto entry = relay_->source(QStringLiteral("/seg.ts?"));
        QVERIFY(entry);
        QCOMPARE(entry->url, origin_.url("/real/seg.ts"));
        QCOMPARE(get(relayPort(), "/seg.ts").body(), QByteArray("segment /real/seg.ts"));
    }

    void playlistWithBrokenUtf8Fails() {
        const QUrl local = relay_->addUriAudioSource(origin_.url("/bad.m3u8"));
        const auto answer = get(relayPort(), local.path().toUtf8());
        QVERIFY(answer.closed);
        // The relay has to decode the text to find the entries, so it refuses the whole playlist
        // with a 502 instead of passing on one it cannot read.
        QCOMPARE(answer.statusLine(), QByteArray("HTTP/1.1 502 Bad Gateway"));
        QVERIFY(!relay_->source(QStringLiteral("/seg.ts?")));
    }

    // The player going away ends the origin request promptly, it is not drained.
    void playerLeavingEndsOriginRead() {
        liveEnded_ = false;
        const QUrl local = relay_->addUriAudioSource(origin_.url("/live"));
        QTcpSocket player;
        QByteArray received;
        QObject::connect(&player, &QTcpSocket::readyRead, [&] { received += player.readAll(); });
        player.connectToHost(QHostAddress(QHostAddress::LocalHost), relayPort());
        QVERIFY(player.waitForConnected(5000));
        player.write("GET " + local.path().toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n");
        // Reading more than 64 KiB takes at least sixteen chunks, so the stream is well under way
        // when the player leaves.
        QVERIFY(QTest::qWaitFor([&] { return received.size() > 64 * 1024; }, 10000));
        // Makes sure the stream is still running, so that the flag seen afterwards is due to the
        // abort.
        QVERIFY(!liveEnded_);
        player.abort();
        QVERIFY(QTest::qWaitFor([&] { return liveEnded_.load(); }, 5000));
    }

    // The HTTP client cannot parse a status line that starts with "ICY", so the relay connects a
    // second time and copies the origin's bytes unchanged, status line included. This accounts for
    // the two connections counted at the end.
    void rawModeForNonHttpOrigin() {
        const QByteArray reply =
            "ICY 200 OK\r\nicy-name: Test\r\ncontent-type: audio/mpeg\r\n\r\n" + pattern(50000);
        RawOrigin origin(reply);
        const QUrl local = relay_->addUriAudioSource(origin.url("/icy?drop=me"));
        const auto answer =
            get(relayPort(), local.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority),
                "Icy-MetaData: 1\r\nAccept: a\r\nAccept: b\r\n");
        QVERIFY(answer.closed);
        QCOMPARE(answer.received.size(), reply.size());
        QVERIFY(answer.received == reply);
        // The last request is the raw one; the first came from the HTTP client.
        const QByteArray request = origin.request();
        const QByteArray raw = request.mid(request.lastIndexOf("GET "));
        // The raw request has its own form: bare "\n" line ends, no query, lower-case field names,
        // and repeated fields joined as "a,b" without the space used in normal mode.
        QCOMPARE(raw, "GET /icy HTTP/1.1\nHost: 127.0.0.1:" + QByteArray::number(origin.port()) +
                          "\nicy-metadata: 1\naccept: a,b\n\n");
        QCOMPARE(origin.connections(), 2);
    }

    void noRawModeThroughProxy() {
        RawOrigin origin("ICY 200 OK\r\n\r\nnot for you");
        relay_->setHttpProxy(proxies_->socks().url("socks5"));
        const QUrl local = relay_->addUriAudioSource(origin.url("/icy"));
        const auto answer = get(relayPort(), local.path().toUtf8());
        QVERIFY(answer.closed);
        QCOMPARE(answer.statusLine(), QByteArray("HTTP/1.1 502 Bad Gateway"));
        // A second connection would be the raw one, made around the proxy. With a proxy set the
        // relay gives up after the first attempt and answers 502.
        QCOMPARE(origin.connections(), 1);
    }

    // Each row gives the pieces to send and the status expected. Rows with zero bytes pass an
    // explicit length, because the literal would otherwise end at the first of them.
    void hostileRequests_data() {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QByteArray>("status");
        const QByteArray host = "Host: 127.0.0.1\r\n";
        QTest::newRow("garbage") << QList<QByteArray>{QByteArray("\x16\x03\x01\x00\xA5\x01\x00", 7)}
                                 << QByteArray("HTTP/1.1 400 Bad Request");
        QTest::newRow("POST") << QList<QByteArray>{"POST /stream.mp3 HTTP/1.1\r\n" + host + "\r\n"}
                              << QByteArray("HTTP/1.1 405 Method Not Allowed");
        QTest::newRow("HEAD") << QList<QByteArray>{"HEAD /stream.mp3 HTTP/1.1\r\n" + host + "\r\n"}
                              << QByteArray("HTTP/1.1 405 Method Not Allowed");
        QTest::newRow("unknown key")
            << QList<QByteArray>{"GET /etc/passwd HTTP/1.1\r\n" + host + "\r\n"}
            << QByteArray("HTTP/1.1 404 Not Found");
        QTest::newRow("registered path, other query")
            << QList<QByteArray>{"GET /stream.mp3?x=1 HTTP/1.1\r\n" + host + "\r\n"}
            << QByteArray("HTTP/1.1 404 Not Found");
        QTest::newRow("proxy-style absolute target")
            << QList<QByteArray>{"GET http://127.0.0.1:1/stream.mp3 HTTP/1.1\r\n" + host + "\r\n"}
            << QByteArray("HTTP/1.1 400 Bad Request");
        // The target is a host and port instead of a path, so this gets the 400 of a malformed
        // target and not the 405 that POST and HEAD get.
        QTest::newRow("CONNECT") << QList<QByteArray>{"CONNECT 127.0.0.1:22 HTTP/1.1\r\n\r\n"}
                                 << QByteArray("HTTP/1.1 400 Bad Request");
        // Keys are compared as sent. Were the dots resolved, this would become the registered
        // /stream.mp3 and be served.
        QTest::newRow("dot segments")
            << QList<QByteArray>{"GET /x/../stream.mp3 HTTP/1.1\r\n" + host + "\r\n"}
            << QByteArray("HTTP/1.1 404 Not Found");
        // A GET that announces a body is refused as a whole, so the bytes after its head are never
        // taken for a second request.
        QTest::newRow("smuggled second request")
            << QList<QByteArray>{"GET /stream.mp3 HTTP/1.1\r\n" + host +
                                 "Content-Length: 40\r\n\r\nGET /stream.mp3 HTTP/1.1\r\nHost: "
                                 "a\r\n\r\n"}
            << QByteArray("HTTP/1.1 400 Bad Request");
        // A bare "\r" inside a field value is an error here, not a line end that would start
        // another field.
        QTest::newRow("header injection")
            << QList<QByteArray>{"GET /stream.mp3 HTTP/1.1\r\n" + host + "X-A: a\rX-B: b\r\n\r\n"}
            << QByteArray("HTTP/1.1 400 Bad Request");
        // The padding alone is 65536 bytes, so the relay's limit for a head must not lie above
        // that.
        QTest::newRow("oversized head")
            << QList<QByteArray>{"GET /stream.mp3 HTTP/1.1\r\n" + host +
                                 "X-Pad: " + QByteArray(64 * 1024, 'p') + "\r\n\r\n"}
            << QByteArray("HTTP/1.1 431 Request Header Fields Too Large");
        QTest::newRow("HTTP/0.9") << QList<QByteArray>{"GET /stream.mp3\r\n\r\n"}
                                  << QByteArray("HTTP/1.1 400 Bad Request");
        QTest::newRow("garbage after a partial head")
            << QList<QByteArray>{"GET /stream.mp3 HTTP/1.1\r\n",
                                 QByteArray("\x00\x01\x02\r\n\r\n", 7)}
            << QByteArray("HTTP/1.1 400 Bad Request");
    }

    void hostileRequests() {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QByteArray, status);
        // Registered so that rows naming /stream.mp3 are refused for the form of the request and
        // not for lack of a source.
        relay_->addUriAudioSource(origin_.url("/stream.mp3"));
        const int before = requests_.total();
        const auto answer = exchange(relayPort(), pieces);
        QVERIFY(answer.closed);
        QCOMPARE(answer.statusLine(), status);
        QCOMPARE(answer.header("connection"), QByteArray("close"));
        // The refusal has to come before any contact with the origin, so the total number of
        // requests must not move.
        QCOMPARE(requests_.total(), before);
    }

    // A head that arrives in pieces is still served.
    void headInPieces() {
        relay_->addUriAudioSource(origin_.url("/target"));
        // The cuts fall inside the method, inside a field name and before the final blank line, so
        // the relay must join the pieces before it parses them.
        const auto answer =
            exchange(relayPort(), {"GE", "T /target HTTP/1.1\r\nHo", "st: a\r\n", "\r\n"});
        QCOMPARE(answer.body(), QByteArray("target body"));
    }

    // A client that never finishes its head is answered and cut off, not kept.
    void silentClientIsClosed() {
        // The wait is longer than the default so that the relay's own timeout ends the exchange.
        // /target is not registered in this test, yet the answer is 408 and not 404: an unfinished
        // head never gets as far as the lookup.
        const auto answer = exchange(relayPort(), {"GET /target HTTP/1.1\r\n"}, 20000);
        QVERIFY(answer.closed);
        QCOMPARE(answer.statusLine(), QByteArray("HTTP/1.1 408 Request Timeout"));
    }

    // stop() leaves no player connection open, also one that is streaming.
    void stopClosesEveryConnection() {
        liveEnded_ = false;
        const QUrl local = relay_->addUriAudioSource(origin_.url("/live"));
        QList<std::shared_ptr<QTcpSocket>> sockets;
        QList<bool> closed(80, false);
        for (int i = 0; i < 80; ++i) {
            auto socket = std::make_shared<QTcpSocket>();
            QObject::connect(socket.get(), &QTcpSocket::disconnected,
                             [&closed, i] { closed[i] = true; });
            socket->connectToHost(QHostAddress(QHostAddress::LocalHost), relayPort());
            sockets.append(socket);
            // The first socket must be streaming before the others connect. Still without a
            // request, it would be the oldest idle connection and the first to be dropped.
            if (i == 0) {
                QVERIFY(socket->waitForConnected(5000));
                socket->write("GET " + local.path().toUtf8() + " HTTP/1.1\r\nHost: a\r\n\r\n");
                QVERIFY(QTest::qWaitFor([&] { return socket->bytesAvailable() > 0; }, 10000));
            }
        }
        // Past their own budget, the oldest connections without a request head are dropped; the
        // one being served stays.
        QVERIFY(QTest::qWaitFor([&] { return closed.count(true) >= 80 - 1 - 16; }, 5000));
        // Of the 79 silent sockets up to 16 may stay, which gives the bound of 63 above. The
        // streaming one is older than all of them and must still be open.
        QVERIFY(!closed.first());
        runCoroutine(relay_->stop());
        QVERIFY(QTest::qWaitFor([&] { return closed.count(false) == 0; }, 5000));
        // Closing the players is not enough; stop() also has to end the relay's own read from the
        // endless origin stream.
        QVERIFY(QTest::qWaitFor([&] { return liveEnded_.load(); }, 5000));
    }
};

// Provides an event loop without a GUI, which the sockets and coroutines need. The .moc include
// must follow because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestProxyHttpServer)
#include "tst_proxy_http_server.moc"
