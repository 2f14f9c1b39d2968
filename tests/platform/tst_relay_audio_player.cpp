/*
 * Checks when playback goes through the local relay and that the relay then fetches through the
 * configured proxy. The routing tests wrap a fake player and look at the URL it was given; the
 * playback tests run a silent mpv player against a loopback origin. That origin counts requests
 * and remembers their user agent, so the hit counts, the agent and the proxy's log together tell
 * who fetched a path and by which way. initTestCase builds the media, the routes and the proxies
 * shared by the tests, and cleanup waits after each test until no relay connection is left.
 */
#include "platform/net/http_client.h"
#include "platform/net/proxy_http_server.h"
#include "platform/net/relay_audio_player.h"
#include "platform/net/relay_connection.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"
#include "tests/support/proxy_pair.h"
#include "tests/support/request_counter.h"
#include "tests/support/silent_mpv_player.h"
#include "tests/support/test_audio.h"

#include <QFile>
#include <QHostAddress>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

// A file that cannot be opened gives the same empty result as an empty one; the segment route
// turns both into a 404.
QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// Loads `url`, starts playback and waits until the player plays.
QCoro::Task<> loadAndPlay(AudioPlayer &player, const QUrl &url) {
    co_await player.load(url);
    co_await player.play();
}

} // namespace

class TestRelayAudioPlayer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir media_;
    QByteArray mp3_;
    LocalHttpServer origin_;
    // Counts last for the whole run, not per test; playsThroughEachProxy and
    // playsBesideIdleSockets therefore compare with a number taken beforehand.
    RequestCounter requests_;
    std::unique_ptr<ProxyPair> proxies_;

    QByteArray agent(const std::string &path) const {
        return QByteArray::fromStdString(requests_.userAgent(path));
    }

private slots:
    void initTestCase() {
        QVERIFY(media_.isValid());
        mp3_ = testaudio::makeMp3(media_.filePath("station.mp3"), 20);
        // Stops the run early if the encoder left nothing or a stub, which would make the playback
        // tests fail for an unclear reason.
        QVERIFY(mp3_.size() > 100000);
        QDir(media_.path()).mkdir("hls");
        testaudio::makeHls(media_.filePath("hls"), 6);
        // Encrypted segments with their key beside the playlist, and fMP4 with an init section.
        QDir(media_.path()).mkdir("enc");
        QFile key(media_.filePath("enc/key.bin"));
        QVERIFY(key.open(QIODevice::WriteOnly));
        // AES-128, the usual HLS segment cipher, takes a 16-byte key; the value itself does not
        // matter here.
        key.write(QByteArray(16, '\x2a'));
        key.close();
        QFile keyInfo(media_.filePath("keyinfo"));
        QVERIFY(keyInfo.open(QIODevice::WriteOnly));
        // ffmpeg's key info format: the first line is the key URI written into the playlist, the
        // second the path the key is read from while encoding. The relative URI makes a client ask
        // for /enc/key.bin beside /enc/index.m3u8.
        keyInfo.write("key.bin\n" + media_.filePath("enc/key.bin").toUtf8() + "\n");
        keyInfo.close();
        const QStringList hls = {"-c:a", "aac", "-f", "hls", "-hls_time", "1", "-hls_playlist_type",
                                 "vod"};
        testaudio::makeTone(media_.filePath("enc/index.m3u8"), 6,
                            hls + QStringList{"-hls_key_info_file", media_.filePath("keyinfo")});
        QDir(media_.path()).mkdir("fmp4");
        testaudio::makeTone(
            media_.filePath("fmp4/index.m3u8"), 6,
            hls + QStringList{"-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4"});

        auto &server = origin_.server();
        server.Get("/station.mp3", [this](const httplib::Request &request, httplib::Response &res) {
            requests_.count(request);
            res.set_content(mp3_.toStdString(), "audio/mpeg");
        });
        // Group 1 is the directory and group 2 the rest: /enc/key.bin is read from enc/key.bin
        // under media_. The request is counted before the file is looked up, so a 404 counts as a
        // hit too.
        server.Get(R"(/(hls|enc|fmp4)/(.*))", [this](const httplib::Request &request,
                                                     httplib::Response &res) {
            requests_.count(request);
            const QString name =
                QString::fromStdString(request.matches[1].str() + "/" + request.matches[2].str());
            const QByteArray bytes = readFile(media_.filePath(name));
            if (bytes.isEmpty() || name.contains("..")) {
                res.status = 404;
                return;
            }
            res.set_content(bytes.toStdString(),
                            name.endsWith(".m3u8")  ? "application/vnd.apple.mpegurl"
                            : name.endsWith(".ts")  ? "video/mp2t"
                            : name.endsWith(".bin") ? "application/octet-stream"
                                                    : "video/mp4");
        });
        // The plain HLS playlist with absolute entries on this origin.
        server.Get("/absolute.m3u8", [this](const httplib::Request &request,
                                            httplib::Response &res) {
            requests_.count(request);
            QByteArray text;
            // Tags and blank lines stay as they are; an entry such as seg000.ts gets the origin's
            // address and /hls/ in front. The port is read per request, when the server already
            // runs.
            for (const QByteArray &line : readFile(media_.filePath("hls/index.m3u8")).split('\n')) {
                text += (line.isEmpty() || line.startsWith('#')
                             ? line
                             : "http://127.0.0.1:" + QByteArray::number(origin_.port()) + "/hls/" +
                                   line) +
                        "\n";
            }
            res.set_content(text.toStdString(), "application/vnd.apple.mpegurl");
        });
        origin_.start();

        proxies_ = std::make_unique<ProxyPair>();
    }

    // Runs after each test function and data row. QTRY_COMPARE keeps the event loop going while it
    // waits, which the closing connections need.
    void cleanup() {
        // Connections the relay cut end on the event loop; none may outlive its test.
        QTRY_COMPARE(RelayConnection::liveCount(), 0);
    }

    void cleanupTestCase() {
        // The proxies go first, while the origin they forward to still answers.
        proxies_.reset();
        origin_.stop();
    }

    void withoutProxyThePlayerFetchesItself() {
        auto inner = std::make_unique<FakeAudioPlayer>();
        FakeAudioPlayer *fake = inner.get();
        fake->setLoadsCompleteAtOnce(true);
        RelayAudioPlayer player(std::move(inner));
        const QUrl stream("https://radio.example/live.mp3?x=1");
        runCoroutine(player.load(stream));
        // The URL reaches the inner player unchanged, query included, and no relay is started.
        QCOMPARE(fake->loadedUrls(), QList<QUrl>{stream});
        QVERIFY(!player.relay().running());
    }

    void withProxyThePlayerGetsTheRelay() {
        auto inner = std::make_unique<FakeAudioPlayer>();
        FakeAudioPlayer *fake = inner.get();
        fake->setLoadsCompleteAtOnce(true);
        RelayAudioPlayer player(std::move(inner));
        // Nothing has to listen there: the fake player fetches nothing, so the proxy just has to
        // be set.
        player.setHttpProxy(QUrl("socks5://127.0.0.1:1"));
        // Setting a proxy does not start the relay; the first load that needs it does.
        QVERIFY(!player.relay().running());

        runCoroutine(player.load(QUrl("https://radio.example/a/live.mp3?x=1")));
        QVERIFY(player.relay().running());
        const QUrl loaded = fake->loadedUrls().constLast();
        // Host and port are exchanged for the relay's and the scheme becomes http; path and query
        // are kept.
        QCOMPARE(loaded.toString(),
                 QStringLiteral("http://127.0.0.1:%1/a/live.mp3?x=1").arg(player.relay().port()));
        QVERIFY(fake->loads().constLast().headers.isEmpty());

        // Local files never go through the relay.
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp3"));
        runCoroutine(player.load(file));
        QCOMPARE(fake->loadedUrls().constLast(), file);

        // dispose reaches the inner player and stops the relay, but does not destroy the inner
        // player, so fake can still be asked.
        player.dispose();
        QVERIFY(fake->disposed());
        QVERIFY(!player.relay().running());
    }

    // Request headers alone also take the relay, which then sends them itself.
    void headersTakeTheRelay() {
        auto inner = std::make_unique<FakeAudioPlayer>();
        FakeAudioPlayer *fake = inner.get();
        fake->setLoadsCompleteAtOnce(true);
        RelayAudioPlayer player(std::move(inner));
        runCoroutine(player.load(QUrl("http://radio.example/live"), {{"X-Key", "k"}}));
        QVERIFY(player.relay().running());
        QCOMPARE(fake->loadedUrls().constLast().host(), QStringLiteral("127.0.0.1"));
        // Sources are found by path, question mark and query; the mark stays when the query is
        // empty, so /live is kept as "/live?". The header given as X-Key is found as x-key.
        QCOMPARE(player.relay().source("/live?")->headers.value("x-key"), QByteArray("k"));
    }

    void forwardsStateAndErrors() {
        auto inner = std::make_unique<FakeAudioPlayer>();
        FakeAudioPlayer *fake = inner.get();
        RelayAudioPlayer player(std::move(inner));
        QSignalSpy states(&player, &AudioPlayer::stateChanged);
        QSignalSpy errors(&player, &AudioPlayer::errorOccurred);
        fake->setState({true, ProcessingState::Ready});
        fake->emitError(-13, QStringLiteral("broken"));
        QCOMPARE(states.size(), 1);
        QCOMPARE(errors.size(), 1);
        QVERIFY(player.playing());
        QCOMPARE(player.processingState(), ProcessingState::Ready);
    }

    void playsThroughEachProxy_data() { ProxyPair::addSchemeRows(); }

    void playsThroughEachProxy() {
        QFETCH(QString, scheme);
        ProxyFixture &proxy = proxies_->forScheme(scheme);
        RelayAudioPlayer player(silentMpvPlayer(15s));
        player.setHttpProxy(proxy.url(scheme));
        // Earlier rows played the same path, so a bare count above zero would prove nothing for
        // this scheme.
        const int before = requests_.hits("/station.mp3");
        runCoroutine(loadAndPlay(player, origin_.url("/station.mp3")), 30s);
        QVERIFY(player.playing());
        QVERIFY(player.relay().running());
        QVERIFY(requests_.hits("/station.mp3") > before);
        // The origin saw the relay's client, not the player.
        QCOMPARE(agent("/station.mp3"), HttpClient::defaultUserAgent());

        QVERIFY(proxy.carried(scheme, origin_.port(), QStringLiteral("/station.mp3")));
        player.dispose();
        QVERIFY(!player.relay().running());
    }

    // Segments are fetched by the relay through the proxy, beside the playlist.
    void playsHlsThroughProxy() {
        RelayAudioPlayer player(silentMpvPlayer(15s));
        player.setHttpProxy(proxies_->http().url("http"));
        runCoroutine(loadAndPlay(player, origin_.url("/hls/index.m3u8")), 30s);
        QVERIFY(player.playing());
        // The relay must know the segment as a source of its own, which shows that it took over
        // the playlist's entries.
        QVERIFY(player.relay().source("/hls/seg000.ts?"));
        QVERIFY(QTest::qWaitFor([&] { return requests_.hits("/hls/seg000.ts") > 0; }, 10000));
        QCOMPARE(agent("/hls/seg000.ts"), HttpClient::defaultUserAgent());
        // A plain HTTP proxy is given the full URL in the request line, so this log entry shows
        // that the segment went through it.
        QVERIFY(proxies_->http().waitForLog(
            QStringLiteral("GET http://127.0.0.1:%1/hls/seg000.ts").arg(origin_.port())));
        player.dispose();
    }

    // The player's loopback requests used to follow the environment's http_proxy, here one that
    // answers nothing: nothing played although the app's proxy worked.
    void environmentProxyIsNotUsedForTheRelay_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("stream") << QStringLiteral("/station.mp3");
        QTest::newRow("HLS") << QStringLiteral("/hls/index.m3u8");
    }

    void environmentProxyIsNotUsedForTheRelay() {
        QFETCH(QString, path);
        QTcpServer deadProxy;
        QVERIFY(deadProxy.listen(QHostAddress(QHostAddress::LocalHost), 0));
        // Stays at zero as long as nobody follows the environment: each connection to the dead
        // proxy raises it before being reset.
        int proxied = 0;
        QObject::connect(&deadProxy, &QTcpServer::newConnection, [&] {
            ++proxied;
            deadProxy.nextPendingConnection()->abort();
        });
        const QByteArray address = "http://127.0.0.1:" + QByteArray::number(deadProxy.serverPort());
        // Both spellings are set, because programs differ in which one they read.
        qputenv("http_proxy", address);
        qputenv("HTTP_PROXY", address);
        // Also runs when a QVERIFY leaves the function early, so later tests do not inherit the
        // dead proxy.
        const auto restore = qScopeGuard([] {
            qunsetenv("http_proxy");
            qunsetenv("HTTP_PROXY");
        });
        RelayAudioPlayer player(silentMpvPlayer(15s));
        player.setHttpProxy(proxies_->http().url("http"));
        runCoroutine(loadAndPlay(player, origin_.url(path)), 30s);
        QVERIFY(player.playing());
        QCOMPARE(proxied, 0);
        player.dispose();
    }

    // Idle sockets on the relay used to take every slot, and the player could not connect.
    void playsBesideIdleSockets() {
        RelayAudioPlayer player(silentMpvPlayer(15s));
        player.setHttpProxy(proxies_->http().url("http"));
        runCoroutine(loadAndPlay(player, origin_.url("/station.mp3")), 30s);
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        int connected = 0;
        for (int i = 0; i < 200; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            QObject::connect(idle.back().get(), &QTcpSocket::connected, [&] { ++connected; });
            idle.back()->connectToHost(QHostAddress(QHostAddress::LocalHost),
                                       player.relay().port());
        }
        // All 200 must be connected before the second load, or the player could get in ahead of
        // them.
        QVERIFY(QTest::qWaitFor([&] { return connected == 200; }, 10000));
        const int before = requests_.hits("/station.mp3");
        runCoroutine(loadAndPlay(player, origin_.url("/station.mp3")), 30s);
        QVERIFY(player.playing());
        QVERIFY(requests_.hits("/station.mp3") > before);
        player.dispose();
    }

    // Keys, init sections and absolute entries used to be fetched around the relay (or not at
    // all): encrypted and fMP4 HLS never played through a proxy, and absolute segments leaked
    // the listener's address to their host.
    void playsEveryHlsFormThroughProxy_data() {
        QTest::addColumn<QString>("playlist");
        QTest::addColumn<QString>("fetched");
        // Each row names the file that is peculiar to its form: the key, the init section, or a
        // segment listed by its full URL.
        QTest::newRow("encrypted") << "/enc/index.m3u8"
                                   << "/enc/key.bin";
        QTest::newRow("fMP4") << "/fmp4/index.m3u8"
                              << "/fmp4/init.mp4";
        QTest::newRow("absolute entries") << "/absolute.m3u8"
                                          << "/hls/seg000.ts";
    }

    void playsEveryHlsFormThroughProxy() {
        QFETCH(QString, playlist);
        QFETCH(QString, fetched);
        RelayAudioPlayer player(silentMpvPlayer(15s));
        player.setHttpProxy(proxies_->http().url("http"));
        runCoroutine(loadAndPlay(player, origin_.url(playlist)), 30s);
        QVERIFY(player.playing());
        const std::string path = fetched.toStdString();
        QVERIFY(QTest::qWaitFor([&] { return requests_.hits(path) > 0; }, 10000));
        // Fetched by the relay through the proxy, not by the player.
        QCOMPARE(agent(path), HttpClient::defaultUserAgent());
        QVERIFY(proxies_->http().waitForLog(
            QStringLiteral("GET http://127.0.0.1:%1%2").arg(origin_.port()).arg(fetched)));
        player.dispose();
    }

    // An origin that answers "ICY 200 OK" is piped as it is when no proxy is set.
    void playsIcyOriginInRawMode() {
        // The status line is not HTTP, so an ordinary HTTP client would reject the answer.
        const QByteArray head = "ICY 200 OK\r\nicy-name: Test\r\ncontent-type: audio/mpeg\r\n\r\n";
        QTcpServer icy;
        QVERIFY(icy.listen(QHostAddress(QHostAddress::LocalHost), 0));
        int rawRequests = 0;
        QObject::connect(&icy, &QTcpServer::newConnection, [&] {
            QTcpSocket *socket = icy.nextPendingConnection();
            // Shared with the lambda, so the buffer lives as long as the connection's handler and
            // each socket has its own.
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket, received] {
                // The head may arrive in pieces. Comparing the state before and after the append
                // answers once, at the moment the empty line completes it.
                const bool had = received->contains("\n\n") || received->contains("\r\n\r\n");
                *received += socket->readAll();
                if (!had && (received->contains("\n\n") || received->contains("\r\n\r\n"))) {
                    // A head with no CRLF at all has bare LF line ends, the sign by which this
                    // test recognises the relay's raw mode.
                    if (!received->contains("\r\n")) {
                        ++rawRequests;
                    }
                    socket->write(head + mp3_);
                    // The answer has no length, so closing marks the end of the audio; Qt sends
                    // the pending bytes first.
                    socket->disconnectFromHost();
                }
            });
        });

        // Uses the relay by itself, with no proxy set. It is started first because the local URL
        // needs its port.
        ProxyHttpServer relay;
        runCoroutine(relay.start());
        const QUrl local = relay.addUriAudioSource(
            QUrl(QStringLiteral("http://127.0.0.1:%1/icy").arg(icy.serverPort())));
        auto player = silentMpvPlayer(15s);
        runCoroutine(loadAndPlay(*player, local), 30s);
        QVERIFY(player->playing());
        QVERIFY(rawRequests >= 1);
        player->dispose();
        runCoroutine(relay.stop());
    }
};

QTEST_GUILESS_MAIN(TestRelayAudioPlayer)
#include "tst_relay_audio_player.moc"
