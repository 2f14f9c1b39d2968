#include "platform/mpv_audio_player.h"
#include "platform/net/relay_audio_player.h"
#include "platform/stream_title.h"
#include "tests/support/coro_test.h"
#include "tests/support/proxy_fixture.h"
#include "tests/support/silent_mpv_player.h"
#include "tools/standin/server/standin_server.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <httplib.h>

using namespace std::chrono_literals;

// The song titles that mpv reads from real streams of the stand-in reach the player's
// streamTitleChanged, sanitized and in order, however the station misbehaves.
class TestMpvStreamTitles : public QObject {
    Q_OBJECT

private:
    StandinServer server_;

    QString stationOf(StreamKind kind) {
        for (const auto &station : server_.catalogue().stations()) {
            if (station.kind == kind) {
                return QString::fromStdString(station.id);
            }
        }
        return {};
    }

    QUrl streamUrl(StreamKind kind, const QString &query) {
        const QString id = stationOf(kind);
        const QString path = kind == StreamKind::Mp3   ? QStringLiteral("/streams/%1.mp3")
                             : kind == StreamKind::Aac ? QStringLiteral("/streams/%1.aac")
                                                       : QStringLiteral("/hls/%1/id3.m3u8");
        return server_.url(path.arg(id) + query);
    }

    static void play(MpvAudioPlayer &player, const QUrl &url) {
        runCoroutine(
            [](MpvAudioPlayer &p, QUrl source) -> QCoro::Task<> {
                co_await p.load(source);
                co_await p.play();
            }(player, url),
            60s);
    }

    static QStringList titlesOf(const QSignalSpy &spy) {
        QStringList titles;
        for (const auto &arguments : spy) {
            titles.append(arguments.at(0).toString());
        }
        return titles;
    }

    // The segment a player starts a live HLS station at: the third from the end of the station's
    // playlist now; -1 when the playlist cannot be read.
    std::int64_t startSegment(const QUrl &playlist) const {
        httplib::Client origin("127.0.0.1", server_.port());
        const auto answer =
            origin.Get(playlist.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString());
        if (!answer || answer->status != 200) {
            return -1;
        }
        static const QRegularExpression segment(QStringLiteral("^id3-(\\d+)\\.aac"),
                                                QRegularExpression::MultilineOption);
        QList<std::int64_t> numbers;
        auto matches = segment.globalMatch(QString::fromStdString(answer->body));
        while (matches.hasNext()) {
            numbers.append(matches.next().captured(1).toLongLong());
        }
        return numbers.size() < 3 ? -1 : numbers[numbers.size() - 3];
    }

    // "Artist - Track N" -> N; -1 for anything else.
    static int trackNumber(const QString &title) {
        static const QRegularExpression pattern(QStringLiteral(" - Track (\\d+)$"));
        const auto match = pattern.match(title);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

private slots:
    void initTestCase() { server_.start(); }
    void cleanupTestCase() { server_.stop(); }

    void titlesArriveInOrder_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("icy mp3") << int(StreamKind::Mp3);
        QTest::newRow("icy aac") << int(StreamKind::Aac);
    }

    void titlesArriveInOrder() {
        QFETCH(int, kind);
        auto player = silentMpvPlayer();
        QSignalSpy titles(player.get(), &AudioPlayer::streamTitleChanged);
        // At 64 kbit/s and a block every 2000 bytes, a title can change four times a second.
        play(*player, streamUrl(StreamKind(kind), QStringLiteral("?titles=numbered&titleEvery=600&"
                                                                 "metaint=2000")));
        QTRY_VERIFY_WITH_TIMEOUT(titlesOf(titles).filter(QStringLiteral("Track")).size() >= 3,
                                 60000);
        int last = -1;
        for (const QString &title : titlesOf(titles)) {
            if (title.isEmpty()) {
                continue;
            }
            const int number = trackNumber(title);
            QVERIFY2(number > last, qPrintable(title));
            last = number;
        }
        QCOMPARE(player->streamTitle(), titlesOf(titles).constLast());
        QVERIFY(player->playing());
    }

    // Ten kilobytes, control characters, Latin-1 and empty titles, a hundred changes a second:
    // every title stays bounded and clean, and the stream plays on.
    void hostileTitlesNeverStopPlayback_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("titles");
        QTest::addColumn<QString>("expected");
        // Without an expected title: how many changes to wait for.
        QTest::addColumn<int>("changes");
        // A block every 80 bytes: some hundred titles a second, five kinds in turn.
        QTest::newRow("icy, all in turn")
            << int(StreamKind::Mp3) << QStringLiteral("hostile") << QString() << 50;
        QTest::newRow("icy, 10 KiB")
            << int(StreamKind::Mp3) << QStringLiteral("long") << QStringLiteral("Long ") << 0;
        QTest::newRow("hls, 10 KiB")
            << int(StreamKind::Hls) << QStringLiteral("long") << QStringLiteral("Long ") << 0;
        QTest::newRow("hls, control characters")
            << int(StreamKind::Hls) << QStringLiteral("control") << QStringLiteral("Ctl") << 0;
        QTest::newRow("hls, latin-1")
            << int(StreamKind::Hls) << QStringLiteral("latin1") << QStringLiteral("Caf") << 0;
        // One kind per segment: past the first, each comes from the segment's own tag.
        QTest::newRow("hls, all in turn")
            << int(StreamKind::Hls) << QStringLiteral("hostile") << QString() << 6;
    }

    void hostileTitlesNeverStopPlayback() {
        QFETCH(int, kind);
        QFETCH(QString, titles);
        QFETCH(QString, expected);
        QFETCH(int, changes);
        auto player = silentMpvPlayer();
        QSignalSpy announced(player.get(), &AudioPlayer::streamTitleChanged);
        QSignalSpy errors(player.get(), &AudioPlayer::errorOccurred);
        play(*player, streamUrl(StreamKind(kind), QStringLiteral("?titles=%1&titleEvery=10&"
                                                                 "metaint=80")
                                                      .arg(titles)));
        if (expected.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(announced.size() >= changes, 60000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(player->streamTitle().startsWith(expected), 60000);
        }
        for (const QString &title : titlesOf(announced)) {
            QVERIFY(title.toUtf8().size() <= StreamTitle::kMaxBytes);
            for (const QChar c : title) {
                QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7F, qPrintable(title.left(40)));
            }
            QCOMPARE(title, title.trimmed());
        }
        QVERIFY(errors.isEmpty());
        QVERIFY(player->playing());
        QVERIFY(player->processingState() == ProcessingState::Ready ||
                player->processingState() == ProcessingState::Buffering);
    }

    // A station that announces only empty titles shows none.
    void emptyTitlesShowNone() {
        auto player = silentMpvPlayer();
        QSignalSpy announced(player.get(), &AudioPlayer::streamTitleChanged);
        play(*player, streamUrl(StreamKind::Mp3, QStringLiteral("?titles=empty&metaint=200")));
        QVERIFY(player->playing());
        // The player has read blocks by the time it plays; none of them named a song.
        for (const QString &title : titlesOf(announced)) {
            QCOMPARE(title, QString());
        }
        QCOMPARE(player->streamTitle(), QString());
    }

    // Each segment names its own track; the title changes as playback moves from one segment
    // to the next, about a segment's length of audio apart, never ahead of what is heard.
    void hlsTitlesFollowTheSegments() {
        auto player = silentMpvPlayer();
        QTemporaryDir spill;
        // With a back buffer the player tells its position.
        player->setBackBuffer({1, spill.path()});
        QList<std::pair<int, double>> heard;
        connect(player.get(), &AudioPlayer::streamTitleChanged, this, [&](const QString &title) {
            const auto buffer = player->buffer();
            if (trackNumber(title) >= 0 && buffer) {
                heard.append({trackNumber(title), buffer->position});
            }
        });
        play(*player, streamUrl(StreamKind::Hls, QStringLiteral("?titles=numbered")));
        QTRY_VERIFY_WITH_TIMEOUT(heard.size() >= 4, 60000);
        for (qsizetype i = 1; i < heard.size(); ++i) {
            QCOMPARE(heard[i].first, heard[i - 1].first + 1);
            // A segment is 2.02 s of audio; the title is checked four times a second.
            const double apart = heard[i].second - heard[i - 1].second;
            QVERIFY2(apart > 1.0 && apart < 3.0, qPrintable(QString::number(apart)));
        }
        QVERIFY(player->playing());
    }

    // Broken tags (a frame that runs past its tag, a tag size that is no number, an unknown
    // encoding beside 10 KiB of artist) are passed over; the well-formed titles between them
    // still arrive, and the stream plays on.
    void hlsMalformedTagsNeverStopPlayback() {
        auto player = silentMpvPlayer();
        QSignalSpy announced(player.get(), &AudioPlayer::streamTitleChanged);
        QSignalSpy errors(player.get(), &AudioPlayer::errorOccurred);
        const QUrl url =
            streamUrl(StreamKind::Hls, QStringLiteral("?titles=numbered&id3=malformed"));
        // A station whose first segment's tag has a size that is no number cannot be opened at
        // all (FFmpeg probes the segments after it as audio for a minute); the stand-in breaks
        // that in segments 4n+1. Starting at 4n+2, the playlist may move on twice before the
        // player reads it.
        QTRY_COMPARE_WITH_TIMEOUT(startSegment(url) % 4, std::int64_t(2), 20000);
        play(*player, url);
        // Segments 4n+3 carry the well-formed tags.
        QTRY_VERIFY_WITH_TIMEOUT(titlesOf(announced).filter(QStringLiteral("Track")).size() >= 2,
                                 60000);
        for (const QString &title : titlesOf(announced)) {
            QVERIFY(title.toUtf8().size() <= StreamTitle::kMaxBytes);
            QCOMPARE(title, title.trimmed());
        }
        QVERIFY(errors.isEmpty());
        QVERIFY(player->playing());
    }

    // Through the stream proxy the player loads the relay's URL; the segments' titles come the
    // same way, through the relay and the proxy.
    void hlsTitlesFollowThroughTheProxy() {
        ProxyFixture proxy(ProxyFixture::Kind::Http);
        proxy.start();
        RelayAudioPlayer player(silentMpvPlayer());
        player.setHttpProxy(proxy.url(QStringLiteral("http")));
        QSignalSpy titles(&player, &AudioPlayer::streamTitleChanged);
        runCoroutine(
            [](RelayAudioPlayer &p, QUrl source) -> QCoro::Task<> {
                co_await p.load(source);
                co_await p.play();
            }(player, streamUrl(StreamKind::Hls, QStringLiteral("?titles=numbered"))),
            60s);
        QTRY_VERIFY_WITH_TIMEOUT(titlesOf(titles).filter(QStringLiteral("Track")).size() >= 3,
                                 60000);
        QVERIFY(proxy.waitForLog(QStringLiteral("id3-")));
        player.dispose();
    }

    void hlsCarriesAnId3Title() {
        auto player = silentMpvPlayer();
        play(*player, streamUrl(StreamKind::Hls, QStringLiteral("?titles=numbered")));
        QTRY_VERIFY_WITH_TIMEOUT(trackNumber(player->streamTitle()) >= 0, 60000);
        // The artist and the song came as two ID3 frames; they read as one title again.
        QVERIFY(StreamTitle::split(player->streamTitle()).has_value());
    }

    // The title of the station before is never shown for the next one.
    void aNewLoadOrAStopClearsTheTitle() {
        auto player = silentMpvPlayer();
        play(*player, streamUrl(StreamKind::Mp3, QStringLiteral("?titles=numbered&metaint=2000")));
        QTRY_VERIFY_WITH_TIMEOUT(!player->streamTitle().isEmpty(), 60000);
        QSignalSpy titles(player.get(), &AudioPlayer::streamTitleChanged);
        const QUrl plain =
            server_.url(QStringLiteral("/hls/%1/live.m3u8").arg(stationOf(StreamKind::Hls)));
        play(*player, plain);
        QVERIFY(!titles.isEmpty());
        QCOMPARE(titles.first().at(0).toString(), QString());
        QCOMPARE(player->streamTitle(), QString());

        play(*player, streamUrl(StreamKind::Mp3, QStringLiteral("?titles=numbered&metaint=2000")));
        QTRY_VERIFY_WITH_TIMEOUT(!player->streamTitle().isEmpty(), 60000);
        runCoroutine(player->stop(), 10s);
        QCOMPARE(player->streamTitle(), QString());
    }

    // Once the HLS station is replaced or stopped, its segments' titles are heard no more.
    void hlsTitlesEndWithTheStation() {
        auto player = silentMpvPlayer();
        const QUrl hls = streamUrl(StreamKind::Hls, QStringLiteral("?titles=numbered"));
        QSignalSpy titles(player.get(), &AudioPlayer::streamTitleChanged);
        play(*player, hls);
        QTRY_VERIFY_WITH_TIMEOUT(titlesOf(titles).filter(QStringLiteral("Track")).size() >= 2,
                                 60000);
        play(*player, streamUrl(StreamKind::Mp3, QStringLiteral("?titles=empty&metaint=200")));
        QCOMPARE(player->streamTitle(), QString());
        titles.clear();
        // Two segments of the old station would have changed the title by now.
        QVERIFY(!titles.wait(5000));

        play(*player, hls);
        QTRY_VERIFY_WITH_TIMEOUT(titlesOf(titles).filter(QStringLiteral("Track")).size() >= 2,
                                 60000);
        runCoroutine(player->stop(), 10s);
        QCOMPARE(player->streamTitle(), QString());
        titles.clear();
        QVERIFY(!titles.wait(5000));
    }
};

QTEST_GUILESS_MAIN(TestMpvStreamTitles)
#include "tst_mpv_stream_titles.moc"
