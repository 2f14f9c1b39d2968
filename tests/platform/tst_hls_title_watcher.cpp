#include "platform/hls_title_watcher.h"
#include "tests/support/local_http_server.h"

#include <QSignalSpy>
#include <QTest>

#include <httplib.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

using namespace std::chrono_literals;

namespace {

std::string syncSafe(std::size_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[static_cast<std::size_t>(3 - i)] = static_cast<char>((value >> (7 * i)) & 0x7f);
    }
    return out;
}

std::string frame(const char *id, const std::string &data) {
    return std::string(id, 4) + syncSafe(data.size()) + std::string(2, '\0') + data;
}

// More than the socket buffers on both sides hold.
constexpr std::size_t kSegmentBytes = std::size_t{32} << 20;

// From this segment on, the origin's clock starts over.
constexpr int kResetSegment = 13;

// The tag of segment n: timestamp n * 2 s (from the reset on, (n - 13) * 2 s) and the title
// "Track n".
std::string segmentTag(int n, bool tagged) {
    std::string stamp(8, '\0');
    const auto ticks =
        static_cast<std::uint64_t>(n < kResetSegment ? n : n - kResetSegment) * 2 * 90000;
    for (int i = 0; i < 8; ++i) {
        stamp[static_cast<std::size_t>(7 - i)] = static_cast<char>((ticks >> (8 * i)) & 0xff);
    }
    const std::string frames = frame("PRIV", std::string(Id3Tag::kTimestampOwner) + '\0' + stamp) +
                               frame("TIT2", "\x03Track " + std::to_string(n));
    const std::string tag = std::string("ID3\x04\x00\x00", 6) + syncSafe(frames.size()) + frames;
    return tagged ? tag : std::string();
}

std::string mediaPlaylist(const std::string &extra, bool ended, int last = 12) {
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:10\n" + extra;
    for (int n = 10; n <= last; ++n) {
        if (n == kResetSegment) {
            text += "#EXT-X-DISCONTINUITY\n";
        }
        text += "#EXTINF:2.0,\nseg-" + std::to_string(n) + ".aac\n";
    }
    return text + (ended ? "#EXT-X-ENDLIST\n" : "");
}

} // namespace

// The watcher against a local HTTP origin, on a player position the test sets.
class TestHlsTitleWatcher : public QObject {
    Q_OBJECT

private:
    struct Origin {
        LocalHttpServer http;
        std::atomic<int> playlistLoads{0};
        std::atomic<int> segmentLoads{0};
        std::atomic<int> segmentsCutOff{0};
        std::mutex mutex;
        QStringList ranges;
        QStringList stationFields;
    };

    // Serves "/master.m3u8", "/live.m3u8" and its segments; a segment ignores the Range it is
    // asked with and streams all of its 32 MiB. Segment `failing` is never found.
    static std::unique_ptr<Origin> startOrigin(const std::string &playlist, bool tagged,
                                               int failing = -1) {
        auto origin = std::make_unique<Origin>();
        Origin *o = origin.get();
        auto &server = o->http.server();
        server.Get("/master.m3u8", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\nlive.m3u8\n",
                            "application/vnd.apple.mpegurl");
        });
        server.Get("/live.m3u8", [o, playlist](const httplib::Request &, httplib::Response &res) {
            ++o->playlistLoads;
            res.set_content(playlist, "application/vnd.apple.mpegurl");
        });
        server.Get(R"(/seg-(\d+)\.aac)", [o, tagged, failing](const httplib::Request &req,
                                                              httplib::Response &res) {
            ++o->segmentLoads;
            if (std::stoi(req.matches[1]) == failing) {
                res.status = 404;
                return;
            }
            {
                const std::lock_guard lock(o->mutex);
                o->ranges.append(QString::fromStdString(req.get_header_value("Range")));
                o->stationFields.append(QString::fromStdString(req.get_header_value("X-Station")));
            }
            const std::string tag = segmentTag(std::stoi(req.matches[1]), tagged);
            res.set_chunked_content_provider(
                "audio/aac", [o, tag](std::size_t offset, httplib::DataSink &sink) {
                    static const std::string audio(64 * 1024, '\xaa');
                    if (offset >= kSegmentBytes) {
                        sink.done();
                        return true;
                    }
                    const bool sent = offset == 0 && !tag.empty()
                                          ? sink.write(tag.data(), tag.size())
                                          : sink.write(audio.data(), audio.size());
                    if (!sent) {
                        ++o->segmentsCutOff;
                    }
                    return sent;
                });
        });
        o->http.start();
        return origin;
    }

    // Moves the player to each position in turn and waits for its title there.
    static void expectTitles(double &position, const QSignalSpy &titles,
                             const QList<double> &positions, const QStringList &expected) {
        for (qsizetype i = 0; i < positions.size(); ++i) {
            position = positions[i];
            QTRY_COMPARE_WITH_TIMEOUT(titles.isEmpty() ? QStringLiteral("(none)")
                                                       : titles.last().at(0).toString(),
                                      expected[i], 20000);
        }
    }

private slots:
    void placesTimestampsOnThePlayersTimeLine_data() {
        QTest::addColumn<qint64>("timestamp");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("expected");
        const double wrap = double(qint64(1) << 33) / 90000.0;
        QTest::newRow("at the start") << qint64(2'700'000) << 30.0 << 0.0;
        QTest::newRow("a segment later") << qint64(2'880'000) << 30.0 << 2.0;
        QTest::newRow("before the start") << qint64(0) << 2.0 << -2.0;
        QTest::newRow("past the wrap") << qint64(90'000) << wrap - 1.0 << 2.0;
        QTest::newRow("start past the wrap") << (qint64(1) << 33) - 90'000 << wrap + 1.0 << -2.0;
    }

    void placesTimestampsOnThePlayersTimeLine() {
        QFETCH(qint64, timestamp);
        QFETCH(double, start);
        QFETCH(double, expected);
        QVERIFY(std::abs(HlsTitleWatcher::positionOf(timestamp, start) - expected) < 1e-3);
    }

    void backsOff_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("first") << 1 << 1000;
        QTest::newRow("second") << 2 << 2000;
        QTest::newRow("sixth") << 6 << 32000;
        QTest::newRow("capped") << 7 << 60000;
        QTest::newRow("many") << 1000 << 60000;
    }

    void backsOff() {
        QFETCH(int, failures);
        QFETCH(int, delayMs);
        QCOMPARE(HlsTitleWatcher::backOff(failures).count(), delayMs);
    }

    // Each segment is asked for its head only, with the player's request fields; an origin that
    // sends the whole segment anyway is cut off after the head. The titles follow the position,
    // also back and forth.
    void followsTitlesFromSegmentHeads_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("media playlist") << QStringLiteral("/live.m3u8");
        QTest::newRow("master playlist") << QStringLiteral("/master.m3u8");
    }

    void followsTitlesFromSegmentHeads() {
        QFETCH(QString, path);
        const auto origin = startOrigin(mediaPlaylist({}, true), true);
        double position = 0;
        HlsTitleWatcher watcher(origin->http.url(path), {{QStringLiteral("X-Station"), "7"}},
                                [&]() -> std::optional<HlsPlaybackPosition> {
                                    return HlsPlaybackPosition{position, 20.0, 6.0};
                                });
        QSignalSpy titles(&watcher, &HlsTitleWatcher::titleChanged);
        // Back to the start: rewound.
        expectTitles(position, titles, {0, 2.5, 5.0, 0.5},
                     {QStringLiteral("Track 10"), QStringLiteral("Track 11"),
                      QStringLiteral("Track 12"), QStringLiteral("Track 10")});
        QCOMPARE(titles.size(), 4);
        QCOMPARE(origin->segmentLoads.load(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(origin->segmentsCutOff.load(), 3, 20000);
        const std::lock_guard lock(origin->mutex);
        QCOMPARE(origin->ranges, QStringList(3, QStringLiteral("bytes=0-8191")));
        // The player's own request fields go along.
        QCOMPARE(origin->stationFields, QStringList(3, QStringLiteral("7")));
    }

    // - A clock reset: the player lays audio whose clock went back right after what it had; the
    //   titles used to stay at the last one before the reset, whose new timestamps lie long in
    //   the past.
    // - A segment whose head cannot be read is tried once more, then left without a title: the
    //   watcher used to retry it for good and follow no segment after it.
    void followsTitlesPastTroubleInTheStream_data() {
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("failing");
        QTest::addColumn<QList<double>>("positions");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("segmentReads");
        QTest::newRow("clock reset")
            << 14 << -1 << QList<double>{4.5, 6.5, 8.5, 0.5}
            << QStringList{QStringLiteral("Track 12"), QStringLiteral("Track 13"),
                           QStringLiteral("Track 14"), QStringLiteral("Track 10")}
            << 5;
        QTest::newRow("unreadable segment")
            << 12 << 11 << QList<double>{0.5, 4.5, 2.5}
            << QStringList{QStringLiteral("Track 10"), QStringLiteral("Track 12"), QString()} << 4;
    }

    void followsTitlesPastTroubleInTheStream() {
        QFETCH(int, last);
        QFETCH(int, failing);
        QFETCH(QList<double>, positions);
        QFETCH(QStringList, expected);
        QFETCH(int, segmentReads);
        const auto origin = startOrigin(mediaPlaylist({}, true, last), true, failing);
        double position = positions.first();
        HlsTitleWatcher watcher(origin->http.url(QStringLiteral("/live.m3u8")), {},
                                [&]() -> std::optional<HlsPlaybackPosition> {
                                    return HlsPlaybackPosition{position, 20.0, 6.0};
                                });
        QSignalSpy titles(&watcher, &HlsTitleWatcher::titleChanged);
        expectTitles(position, titles, positions, expected);
        QCOMPARE(origin->segmentLoads.load(), segmentReads);
    }

    // No title without the player's position, and none before the segment plays.
    void waitsForThePosition() {
        const auto origin = startOrigin(mediaPlaylist({}, true), true);
        std::optional<HlsPlaybackPosition> now;
        HlsTitleWatcher watcher(origin->http.url(QStringLiteral("/live.m3u8")), {},
                                [&] { return now; });
        QSignalSpy titles(&watcher, &HlsTitleWatcher::titleChanged);
        QTRY_COMPARE_WITH_TIMEOUT(origin->segmentLoads.load(), 3, 20000);
        now = HlsPlaybackPosition{-1.0, 20.0, 6.0};
        QVERIFY(!titles.wait(1000));
        now->position = 0;
        QTRY_COMPARE_WITH_TIMEOUT(titles.size(), 1, 20000);
    }

    // The first segments' titles used to be placed against the newest audio received when the
    // player's start time was slow to come, while the player still fetched them: early.
    void timestampsWaitForTheStartTime() {
        const auto origin = startOrigin(mediaPlaylist({}, true), true);
        // Playing the first of the three segments, the only one received yet.
        HlsPlaybackPosition now{0.5, std::nullopt, 2.0};
        int asked = 0;
        HlsTitleWatcher watcher(origin->http.url(QStringLiteral("/live.m3u8")), {},
                                [&]() -> std::optional<HlsPlaybackPosition> {
                                    ++asked;
                                    return now;
                                });
        QSignalSpy titles(&watcher, &HlsTitleWatcher::titleChanged);
        QTRY_COMPARE_WITH_TIMEOUT(origin->segmentLoads.load(), 3, 20000);
        // Long past the few moments the start time was once waited for.
        QTRY_VERIFY_WITH_TIMEOUT(asked > 20, 20000);
        QVERIFY2(titles.isEmpty(), qPrintable(titles.value(0).value(0).toString()));
        now.startTime = 20.0;
        now.liveEdge = 6.0;
        expectTitles(
            now.position, titles, {0.5, 2.5, 4.5},
            {QStringLiteral("Track 10"), QStringLiteral("Track 11"), QStringLiteral("Track 12")});
    }

    // Segments whose tag cannot be read, or that carry none, are not fetched again and again:
    // the watcher gives up on the stream.
    void givesUpOnStreamsWithoutReadableTags_data() {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("tagged");
        QTest::addColumn<int>("segmentReads");
        QTest::newRow("encrypted")
            << QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\"\n") << true << 0;
        QTest::newRow("fragmented mp4")
            << QStringLiteral("#EXT-X-MAP:URI=\"init.mp4\"\n") << true << 0;
        QTest::newRow("no tags") << QString() << false << HlsTitleWatcher::kUntaggedSegments;
    }

    void givesUpOnStreamsWithoutReadableTags() {
        QFETCH(QString, extra);
        QFETCH(bool, tagged);
        QFETCH(int, segmentReads);
        const auto origin = startOrigin(mediaPlaylist(extra.toStdString(), false), tagged);
        HlsTitleWatcher watcher(origin->http.url(QStringLiteral("/live.m3u8")), {}, [] {
            return std::optional(HlsPlaybackPosition{0, 20.0, 6.0});
        });
        QSignalSpy titles(&watcher, &HlsTitleWatcher::titleChanged);
        QTRY_COMPARE_WITH_TIMEOUT(origin->segmentLoads.load(), segmentReads, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(origin->playlistLoads.load(), 1, 20000);
        // A live playlist with a target of 2 s would be loaded again within a second.
        QVERIFY(!titles.wait(2500));
        QCOMPARE(origin->playlistLoads.load(), 1);
        QCOMPARE(origin->segmentLoads.load(), segmentReads);
    }

    // A watcher destroyed while its request is under way ends quietly.
    void endsWithItsOwner() {
        auto origin = std::make_unique<Origin>();
        std::atomic<bool> release{false};
        origin->http.server().Get(
            "/live.m3u8", [&](const httplib::Request &, httplib::Response &res) {
                ++origin->playlistLoads;
                while (!release) {
                    std::this_thread::sleep_for(10ms);
                }
                res.set_content(mediaPlaylist({}, false), "application/vnd.apple.mpegurl");
            });
        origin->http.start();
        auto watcher = std::make_unique<HlsTitleWatcher>(
            origin->http.url(QStringLiteral("/live.m3u8")), QHash<QString, QString>{}, [] {
                return std::optional(HlsPlaybackPosition{0, 20.0, 6.0});
            });
        QTRY_COMPARE_WITH_TIMEOUT(origin->playlistLoads.load(), 1, 20000);
        watcher.reset();
        release = true;
        QTest::qWait(200);
        QCOMPARE(origin->segmentLoads.load(), 0);
        origin.reset();
    }
};

QTEST_GUILESS_MAIN(TestHlsTitleWatcher)
#include "tst_hls_title_watcher.moc"
