#include "platform/hls/hls_error.h"
#include "platform/hls/hls_playlist.h"
#include "platform/net/http_client.h"
#include "platform/net/network_error.h"
#include "recording/hls_archive.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"
#include "tools/standin/server/standin_server.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One answer of the scripted origin. A path with several answers gives them in turn and then
// repeats the last one.
struct Resource {
    int status = 200;
    std::string body;
    // Off: a Range request gets the whole body with status 200.
    bool honourRange = true;
    // Sends the first half, then waits until the test opens the gate.
    bool gated = false;
    // For a redirect.
    std::string location;
};

// An HLS origin on 127.0.0.1 whose answers the test scripts; it records every request's path
// and Range header.
class ScriptedOrigin {
public:
    // One handler takes every GET, whatever its path, so that requests for unscripted paths are
    // recorded as well.
    ScriptedOrigin() {
        server_.server().Get(
            ".*", [this](const httplib::Request &req, httplib::Response &res) { serve(req, res); });
        server_.start();
    }
    ~ScriptedOrigin() {
        // Opened before the stop, because a handler that still waits for the gate would otherwise
        // never return.
        gate_ = true;
        server_.stop();
    }

    // Replaces the script of a path and starts it again from its first answer. `answers` must not
    // be empty, since serve() picks an element from it without checking.
    void set(const std::string &path, std::vector<Resource> answers) {
        const std::lock_guard lock(mutex_);
        answers_[path] = std::move(answers);
        served_[path] = 0;
    }
    void set(const std::string &path, const std::string &body) { set(path, {Resource{200, body}}); }
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> requests() {
        // Hands out a copy made under the lock, so a test can go through it while the server goes
        // on answering.
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    void openGate() { gate_ = true; }
    [[nodiscard]] QUrl url(const QString &path) const { return server_.url(path); }

private:
    // Notes the request, picks the answer that is due, then sends it in one of four ways: a
    // redirect, a gated body, a single byte range or the plain body. A path without a script gets
    // a 404.
    void serve(const httplib::Request &req, httplib::Response &res) {
        Resource answer;
        {
            // The answer is copied out within this block, so that the lock is not held while a
            // gated body waits.
            const std::lock_guard lock(mutex_);
            requests_.emplace_back(req.path, req.get_header_value("Range"));
            const auto it = answers_.find(req.path);
            if (it == answers_.end()) {
                res.status = 404;
                return;
            }
            std::size_t &served = served_[req.path];
            // With three answers, successive requests get the indices 0, 1, 2, 2 and so on.
            answer = it->second[std::min(served, it->second.size() - 1)];
            ++served;
        }
        res.status = answer.status;
        if (!answer.location.empty()) {
            res.set_header("Location", answer.location);
            return;
        }
        if (answer.gated) {
            // The provider runs after this function has returned, so it needs a copy of its own
            // and not a reference to the local answer.
            const std::string body = answer.body;
            res.set_content_provider(
                body.size(), "video/mp2t",
                [this, body](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                    // The first call starts at offset 0 and sends half of the body at once. The
                    // next one starts at the half and waits here: of 65536 bytes, 32768 arrive and
                    // the others are held back.
                    if (offset >= body.size() / 2) {
                        while (!gate_) {
                            std::this_thread::sleep_for(1ms);
                        }
                    }
                    const std::size_t end =
                        offset < body.size() / 2 ? body.size() / 2 : body.size();
                    sink.write(body.data() + offset, end - offset);
                    return true;
                });
            return;
        }
        if (answer.honourRange && req.ranges.size() == 1) {
            const auto [first, last] = req.ranges.front();
            const auto size = static_cast<std::int64_t>(answer.body.size());
            // Both ends are inclusive, so the last byte of a 5-byte body is 4: a request for 0-99
            // is cut to 0-4, and one for 5-9 begins beyond the end and gets a 416.
            const std::int64_t end = std::min<std::int64_t>(last, size - 1);
            if (first < 0 || first > end) {
                res.status = 416;
                return;
            }
            // httplib cuts the range out of the whole body of a 206 answer.
            res.status = 206;
        }
        res.set_content(answer.body, "application/octet-stream");
    }

    LocalHttpServer server_;
    // Guards the three containers below, which the test and the server's threads both use.
    std::mutex mutex_;
    std::map<std::string, std::vector<Resource>> answers_;
    std::map<std::string, std::size_t> served_;
    std::vector<std::pair<std::string, std::string>> requests_;
    // One gate serves all gated answers, and nothing closes it again.
    std::atomic<bool> gate_ = false;
};

// An exception_ptr can be read only by throwing it again. No failure gives an empty text, and an
// exception not derived from std::exception passes on to the caller.
QString failureText(const std::exception_ptr &failure) {
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

std::unique_ptr<HttpClient> plainClient() {
    return std::make_unique<HttpClient>();
}

// A file that is missing or cannot be opened reads as empty, so comparisons with expected content
// fail on it without a separate check.
QString readText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The opening lines of each local playlist. The media sequence is 0 whatever the source's number
// was, because the archive begins its own list.
QString header(std::int64_t target) {
    return QStringLiteral("#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:%1\n"
                          "#EXT-X-MEDIA-SEQUENCE:0\n")
        .arg(target);
}

// Seconds of archived audio the local playlist lists.
double listedSeconds(const QStringList &entries) {
    double seconds = 0;
    for (const QString &line : entries) {
        if (line.startsWith(QLatin1String("#EXTINF:"))) {
            // Drops the 8 characters of the tag and the comma at the end: "#EXTINF:1.984," adds
            // 1.984.
            seconds += line.mid(8).chopped(1).toDouble();
        }
    }
    return seconds;
}

// Neither a time-out nor the exit code is reported; the caller gets whatever output there was, and
// its own comparison has to notice if some is lacking.
QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What ffprobe finds in a local playlist: the stream types and the seconds of audio packets.
struct Probe {
    QString streams;
    double seconds = 0;
};

// The whitelist admits local files and the decryption layer for AES-128 segments but no network
// protocol, so the probe succeeds only if the archive is complete on disk. The extension option
// lets ffprobe open the archive's file names whatever their ending.
Probe probe(const QString &playlist) {
    const QStringList common = {QStringLiteral("-v"),
                                QStringLiteral("error"),
                                QStringLiteral("-protocol_whitelist"),
                                QStringLiteral("file,crypto"),
                                QStringLiteral("-allowed_extensions"),
                                QStringLiteral("ALL")};
    Probe result;
    result.streams =
        run(QStringLiteral("ffprobe"),
            common + QStringList{QStringLiteral("-show_entries"),
                                 QStringLiteral("stream=codec_type"), QStringLiteral("-of"),
                                 QStringLiteral("csv=p=0"), playlist})
            .trimmed();
    // Adds up packet durations instead of trusting a duration stated for the whole playlist, so
    // missing audio shows in the sum.
    const QString packets =
        run(QStringLiteral("ffprobe"),
            common + QStringList{QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                                 QStringLiteral("-show_entries"),
                                 QStringLiteral("packet=duration_time"), QStringLiteral("-of"),
                                 QStringLiteral("csv=p=0"), playlist});
    for (const QString &line : packets.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Packets with side data end in a comma; a packet without a duration says "N/A".
        result.seconds += line.section(QLatin1Char(','), 0, 0).toDouble();
    }
    return result;
}

// The local playlist lines an archive writes for a VOD source playlist read in one pass.
QString expectedLocalPlaylist(const std::string &source) {
    // Reads the source line by line and keeps the state that applies to the next segment. A key or
    // map stays in force from its line to the end, so the source may have neither a second map nor
    // a return to METHOD=NONE.
    QStringList entries;
    std::int64_t target = 1;
    std::int64_t sequence = 0;
    bool keyed = false;
    bool mapped = false;
    bool mapWritten = false;
    // One counter numbers keys, maps and segments together. With a key and a map the first segment
    // uses asset-0.key, asset-1.mp4 and asset-2.m4s, and the second asset-3.key and asset-4.m4s.
    int asset = 0;
    QString mapName;
    QString duration;
    for (const QString &line : QString::fromStdString(source).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("#EXT-X-TARGETDURATION:"))) {
            target = std::max<std::int64_t>(target, line.section(QLatin1Char(':'), 1).toLongLong());
        } else if (line.startsWith(QLatin1String("#EXT-X-MEDIA-SEQUENCE:"))) {
            sequence = line.section(QLatin1Char(':'), 1).toLongLong();
        } else if (line.startsWith(QLatin1String("#EXT-X-KEY:METHOD=AES-128"))) {
            keyed = true;
        } else if (line.startsWith(QLatin1String("#EXT-X-MAP:"))) {
            mapped = true;
        } else if (line.startsWith(QLatin1String("#EXTINF:"))) {
            duration = line.mid(8).section(QLatin1Char(','), 0, 0);
            // The target must cover the longest segment in whole seconds: a duration of 1.984
            // raises it to at least 2.
            target = std::max(target, static_cast<std::int64_t>(std::ceil(duration.toDouble())));
        } else if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) {
            if (keyed) {
                // The sequence number, padded to 32 hexadecimal digits, serves as the IV, so 26
                // ends in 1a. Each segment gets a key file of its own, even when the source names
                // the key once.
                entries << QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"asset-%1.key\",IV=0x%2")
                               .arg(asset++)
                               .arg(sequence, 32, 16, QLatin1Char('0'));
            } else {
                // Written before every clear segment, not only after an encrypted one.
                entries << QStringLiteral("#EXT-X-KEY:METHOD=NONE");
            }
            if (mapped) {
                // The map is saved once, at the first segment that needs it; later segments repeat
                // its name without using up a number.
                if (!mapWritten) {
                    mapName = QStringLiteral("asset-%1.mp4").arg(asset++);
                    mapWritten = true;
                }
                entries << QStringLiteral("#EXT-X-MAP:URI=\"%1\"").arg(mapName);
            }
            entries << QStringLiteral("#EXTINF:%1,").arg(duration)
                    << QStringLiteral("asset-%1.%2")
                           .arg(asset++)
                           .arg(mapped ? QStringLiteral("m4s") : QStringLiteral("ts"));
            // Counts every segment, encrypted or not, because the IV depends on the segment's
            // place in the source.
            ++sequence;
        }
    }
    return header(target) + entries.join(QLatin1Char('\n')) + QStringLiteral("\n#EXT-X-ENDLIST\n");
}

// Every entry group has the shape the archive writes, and assets are numbered in order.
bool entriesWellFormed(const QStringList &entries) {
    static const QRegularExpression key(
        QStringLiteral(R"(^#EXT-X-KEY:(METHOD=NONE|METHOD=AES-128,URI="asset-(\d+)\.key",)"
                       R"(IV=0x[0-9a-f]{32})$)"));
    static const QRegularExpression segment(QStringLiteral(R"(^asset-(\d+)\.ts$)"));
    // The number the next asset must have. A clear segment uses one and an encrypted segment two,
    // the key before the audio: 0 and 1, then 2 and 3.
    int next = 0;
    for (qsizetype i = 0; i < entries.size();) {
        if (entries[i] == QLatin1String("#EXT-X-DISCONTINUITY")) {
            ++i;
        }
        // A group is three lines: key, duration and file name. A list that stops within a group is
        // malformed.
        if (i + 2 >= entries.size()) {
            return false;
        }
        // The second capture is empty for METHOD=NONE, in which case the condition below leaves
        // the counter alone.
        const auto keyMatch = key.match(entries[i]);
        if (!keyMatch.hasMatch() ||
            (!keyMatch.captured(2).isEmpty() && keyMatch.captured(2).toInt() != next++) ||
            !entries[i + 1].startsWith(QLatin1String("#EXTINF:"))) {
            return false;
        }
        const auto segmentMatch = segment.match(entries[i + 2]);
        if (!segmentMatch.hasMatch() || segmentMatch.captured(1).toInt() != next++) {
            return false;
        }
        i += 3;
    }
    // An empty list passes the loop unseen, but an archive without entries is no success.
    return !entries.isEmpty();
}

} // namespace

class TestHlsArchive : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void standinStations_data();
    void standinStations();
    void slidingPlaylistArchivesOnlyNewSegments();
    void renditionAfterVariantIsRecorded();
    void impliedRangesFollowOn();
    void keyWithoutIvUsesTheSequence();
    void failures_data();
    void failures();
    void stopDuringDownloadLeavesNoPartFile();
    void stalledDownloadTimesOut();
    void redirectedPlaylistResolvesAgainstItsTarget();
    void namesNeverComeFromTheStream();

private:
    // Opens `url` and runs the archive on it; a failure of the run is stored, not thrown.
    QCoro::Task<> record(HlsArchive &archive, QUrl url, std::exception_ptr &failure);
    [[nodiscard]] std::string fetchText(const QString &path);

    std::unique_ptr<StandinServer> standin_;
    std::unique_ptr<QTemporaryDir> temp_;
    QString folder_;
};

void TestHlsArchive::initTestCase() {
    standin_ = std::make_unique<StandinServer>();
    standin_->start();
}

void TestHlsArchive::init() {
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
    // Only the path is set here, so the folder's existence is the archive's doing. Lying one level
    // below the temporary folder, it also lets a test see files written beside it.
    folder_ = temp_->path() + QStringLiteral("/cache.hls");
}

void TestHlsArchive::cleanup() {
    temp_.reset();
}

// Takes the first response as far as its status, then gives it to the archive, which reads the
// body. The archive and `failure` are references and must outlive the task; the tests wait for it
// in runCoroutine().
QCoro::Task<> TestHlsArchive::record(HlsArchive &archive, QUrl url, std::exception_ptr &failure) {
    HttpRequest request;
    request.url = url;
    request.followRedirects = true;
    // Gone before the origin, so its server waits for no idle keep-alive connection.
    const auto client = plainClient();
    auto response = client->send(request);
    try {
        const auto head = co_await response->head();
        // A first load with another status never reaches the archive and is stored as a failure
        // like the others.
        if (head.status != 200) {
            throw std::runtime_error("first load answered " + std::to_string(head.status));
        }
        co_await archive.run(url, std::move(response));
    } catch (...) {
        failure = std::current_exception();
    }
}

// Loads a playlist by a client independent of the archive. Any answer but a 200 gives an empty
// text.
std::string TestHlsArchive::fetchText(const QString &path) {
    httplib::Client client("127.0.0.1", standin_->port());
    const auto result = client.Get(path.toStdString());
    return result && result->status == 200 ? result->body : std::string();
}

// `encrypted` selects the station and `playlist` a file of it. `live` marks lists that the test
// has to stop; the others run to their ENDLIST and can be compared line by line.
void TestHlsArchive::standinStations_data() {
    QTest::addColumn<QString>("playlist");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("live");
    QTest::newRow("growing live window") << "live.m3u8" << false << true;
    QTest::newRow("live with AES-128 keys") << "live.m3u8" << true << true;
    QTest::newRow("behind a master playlist") << "master.m3u8" << false << true;
    QTest::newRow("ends with ENDLIST") << "vod.m3u8" << false << false;
    QTest::newRow("ENDLIST with AES-128 keys") << "vod.m3u8" << true << false;
    QTest::newRow("byte ranges") << "ranges.m3u8" << false << false;
    QTest::newRow("fMP4 with an init section") << "fmp4.m3u8" << false << false;
}

void TestHlsArchive::standinStations() {
    QFETCH(QString, playlist);
    QFETCH(bool, encrypted);
    QFETCH(bool, live);
    const auto kind = encrypted ? StreamKind::HlsEncrypted : StreamKind::Hls;
    const auto &stations = standin_->catalogue().stations();
    const auto station = std::find_if(stations.begin(), stations.end(),
                                      [kind](const auto &s) { return s.kind == kind; });
    QVERIFY(station != stations.end());
    const QString path =
        QStringLiteral("/hls/%1/%2").arg(QString::fromStdString(station->id), playlist);

    // A live recording stops once it has more segments than the first window held.
    constexpr int kLiveSegments = 8;
    bool stopped = false;
    HlsArchive archive(
        plainClient, folder_, [&] { return stopped; }, [](std::int64_t) {});
    int saves = 0;
    // Called at each save of the local playlist, which is where the test counts saves and decides
    // to stop.
    archive.setOnPlaylist([&](QString) -> QCoro::Task<> {
        ++saves;
        if (live && archive.segments() >= kLiveSegments) {
            // The flag is set before the interrupt, so that an archive woken by the call already
            // finds the stop asked for.
            stopped = true;
            archive.interrupt();
        }
        co_return;
    });
    // Only an ended playlist is fetched for comparison; a live one changes between two loads.
    const std::string source = live ? std::string() : fetchText(path);
    std::exception_ptr failure;
    runCoroutine(record(archive, standin_->url(path), failure), 60s);
    // Stopping a live run between two segments is a normal end. A stop in the middle of a download
    // is an error, as stopDuringDownloadLeavesNoPartFile() expects.
    QVERIFY2(!failure, qPrintable(failureText(failure)));

    const QString local = folder_ + QStringLiteral("/recording.m3u8");
    QCOMPARE(archive.playlistPath(), std::optional<QString>(local));
    const QString written = readText(local);
    if (live) {
        // Exactly eight: the stop asked for at the eighth save lets no further segment in.
        QCOMPARE(archive.segments(), kLiveSegments);
        QVERIFY(entriesWellFormed(archive.entries()));
        QCOMPARE(written, header(archive.targetDuration()) +
                              archive.entries().join(QLatin1Char('\n')) +
                              QStringLiteral("\n#EXT-X-ENDLIST\n"));
    } else {
        // Compared as lists of lines, so that a failure points to the first line that differs.
        QCOMPARE(written.split(QLatin1Char('\n')),
                 expectedLocalPlaylist(source).split(QLatin1Char('\n')));
    }
    // One save per segment and the final one.
    QCOMPARE(saves, archive.segments() + 1);
    QVERIFY(!QDir(folder_).entryList({QStringLiteral("*.part")}, QDir::Files).size());

    const Probe found = probe(local);
    QStringList streams = found.streams.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // ffprobe can name one stream twice, under its program and under the file, so repeated types
    // are merged.
    streams.removeDuplicates();
    QCOMPARE(streams, QStringList{QStringLiteral("audio")});
    QVERIFY2(std::fabs(found.seconds - listedSeconds(archive.entries())) <= 1.0,
             qPrintable(QStringLiteral("decoded %1 s, listed %2 s")
                            .arg(found.seconds)
                            .arg(listedSeconds(archive.entries()))));
}

// Four loads of a sliding window: the first lists segments 10 to 13, the second 13 to 16, the
// third the same again, and the last only 20 with an ENDLIST. New segments are therefore 4, 3, 0
// and 1, eight in all.
void TestHlsArchive::slidingPlaylistArchivesOnlyNewSegments() {
    ScriptedOrigin origin;
    const auto list = [](int first, const std::vector<std::string> &names, bool end) {
        std::string text =
            "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) +
            "\n";
        for (const auto &name : names) {
            text += "#EXTINF:1.0,\n" + name + "\n";
        }
        return text + (end ? "#EXT-X-ENDLIST\n" : "");
    };
    origin.set("/live.m3u8", {Resource{200, list(10, {"a", "b", "c", "d"}, false)},
                              Resource{200, list(13, {"d", "e", "f", "g"}, false)},
                              Resource{200, list(13, {"d", "e", "f", "g"}, false)},
                              Resource{200, list(20, {"x"}, true)}});
    for (const char *name : {"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/x"}) {
        // Each name gets a body, or a load of it would end the run with a 404.
        origin.set(name, std::string("data-") + name);
    }
    HlsArchive archive(
        plainClient, folder_, [] { return false; }, [](std::int64_t) {});
    int saves = 0;
    archive.setOnPlaylist([&](QString) -> QCoro::Task<> {
        ++saves;
        co_return;
    });
    std::exception_ptr failure;
    runCoroutine(record(archive, origin.url(QStringLiteral("/live.m3u8")), failure), 30s);
    QVERIFY2(!failure, qPrintable(failureText(failure)));
    QStringList expected;
    for (int n = 0; n < 8; ++n) {
        expected << QStringLiteral("#EXT-X-KEY:METHOD=NONE") << QStringLiteral("#EXTINF:1.0,")
                 << QStringLiteral("asset-%1.ts").arg(n);
    }
    // The jump from 16 to 20 is more than the one new segment: a discontinuity before it.
    expected.insert(3 * 8 - 3, QStringLiteral("#EXT-X-DISCONTINUITY"));
    // The discontinuity was inserted at index 3 * 8 - 3 = 21, the start of the eighth group, after
    // seven groups of three lines.
    QCOMPARE(archive.entries(), expected);
    // One save per new segment and the final one; the repeated load saved nothing.
    QCOMPARE(saves, 9);
    int segmentLoads = 0;
    for (const auto &[path, range] : origin.requests()) {
        segmentLoads += path != "/live.m3u8" ? 1 : 0;
    }
    // Segment 13 is listed in three of the loads but fetched once.
    QCOMPARE(segmentLoads, 8);
}

// The master playlist offers a variant first and an audio rendition after it. The rendition must
// win in spite of the order, and nothing below /video/ may be requested, although this origin
// would answer with a 404.
void TestHlsArchive::renditionAfterVariantIsRecorded() {
    ScriptedOrigin origin;
    origin.set("/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nvideo/v.m3u8\n"
                               "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"audio/a.m3u8\"\n");
    origin.set("/audio/a.m3u8", "#EXTM3U\n#EXTINF:2,\ns.ts\n#EXT-X-ENDLIST\n");
    origin.set("/audio/s.ts", "audio");
    HlsArchive archive(
        plainClient, folder_, [] { return false; }, [](std::int64_t) {});
    std::exception_ptr failure;
    runCoroutine(record(archive, origin.url(QStringLiteral("/master.m3u8")), failure));
    QVERIFY2(!failure, qPrintable(failureText(failure)));
    QCOMPARE(readText(folder_ + QStringLiteral("/asset-0.ts")), QStringLiteral("audio"));
    for (const auto &[path, range] : origin.requests()) {
        QVERIFY(path.find("/video/") == std::string::npos);
    }
}

// The second range has a length but no offset, so it starts where the first one ended: 0 + 1000
// gives bytes 1000 to 1999, as both ends of an HTTP range are inclusive.
void TestHlsArchive::impliedRangesFollowOn() {
    ScriptedOrigin origin;
    origin.set("/list.m3u8", "#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:1000@0\nall.ts\n"
                             "#EXTINF:1,\n#EXT-X-BYTERANGE:1000\nall.ts\n#EXT-X-ENDLIST\n");
    origin.set("/all.ts", std::string(3000, 'x'));
    HlsArchive archive(
        plainClient, folder_, [] { return false; }, [](std::int64_t) {});
    std::exception_ptr failure;
    runCoroutine(record(archive, origin.url(QStringLiteral("/list.m3u8")), failure));
    QVERIFY2(!failure, qPrintable(failureText(failure)));
    std::vector<std::string> ranges;
    for (const auto &[path, range] : origin.requests()) {
        if (path == "/all.ts") {
            ranges.push_back(range);
        }
    }
    QCOMPARE(ranges, (std::vector<std::string>{"bytes=0-999", "bytes=1000-1999"}));
    // Of the 3000 bytes on the server only the two requested parts count.
    QCOMPARE(archive.totalBytes(), 2000);
}

// Without an IV the segment's sequence number takes its place: 26 is 1a in hexadecimal, after 30
// zeros to fill the 16 bytes. The second segment states an IV, which is kept as written and not
// padded.
void TestHlsArchive::keyWithoutIvUsesTheSequence() {
    ScriptedOrigin origin;
    origin.set("/list.m3u8", "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:26\n"
                             "#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\"\n#EXTINF:1,\ns.ts\n"
                             "#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\",IV=0xAB\n#EXTINF:1,\n"
                             "s2.ts\n#EXT-X-ENDLIST\n");
    origin.set("/k.key", std::string(16, 'k'));
    origin.set("/s.ts", "one");
    origin.set("/s2.ts", "two");
    HlsArchive archive(
        plainClient, folder_, [] { return false; }, [](std::int64_t) {});
    std::exception_ptr failure;
    runCoroutine(record(archive, origin.url(QStringLiteral("/list.m3u8")), failure));
    QVERIFY2(!failure, qPrintable(failureText(failure)));
    // Both segments name the same key, yet it is saved for each of them, as asset-0.key and
    // asset-2.key.
    QCOMPARE(archive.entries(),
             (QStringList{QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"asset-0.key\",IV=0x") +
                              QString(30, QLatin1Char('0')) + QStringLiteral("1a"),
                          "#EXTINF:1,", "asset-1.ts",
                          "#EXT-X-KEY:METHOD=AES-128,URI=\"asset-2.key\",IV=0xAB", "#EXTINF:1,",
                          "asset-3.ts"}));
}

// In each row `files` alternates between a path and its body, and `archived` is the number of
// segments finished before the failure. The kind and the message are both checked, so a row fails
// when the right error is raised for a wrong reason.
void TestHlsArchive::failures_data() {
    QTest::addColumn<QString>("playlist");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("archived");

    const int format = static_cast<int>(HlsError::Kind::Format);
    const int unsupported = static_cast<int>(HlsError::Kind::Unsupported);
    const int http = static_cast<int>(HlsError::Kind::Http);
    const int sizeLimit = static_cast<int>(HlsError::Kind::SizeLimit);
    // The default for rows that are not about size, so that the limit plays no part in them.
    const qint64 big = HlsArchive::kMaxTotalBytes;
    // One good segment. Rows that begin with it show that a later error keeps what was archived
    // before it.
    const QString ok = QStringLiteral("#EXTM3U\n#EXTINF:1,\nok.ts\n");
    const QStringList okFile{QStringLiteral("/ok.ts"), QStringLiteral("0123456789")};

    QTest::newRow("no header") << "#EXTINF:1,\nok.ts\n"
                               << okFile << big << format << "Invalid HLS playlist" << 0;
    // The only variant is the playlist itself, so following it would never end without a limit on
    // the depth.
    QTest::newRow("master loop") << "#EXTM3U\n#EXT-X-STREAM-INF:B=1\nlist.m3u8\n"
                                 << okFile << big << format << "HLS nesting too deep" << 0;
    QTest::newRow("SAMPLE-AES after a segment")
        << ok + "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n"
        << okFile << big << unsupported << "HLS DRM/SAMPLE-AES recording is not supported" << 1;
    // The last range has no offset and its URI differs from the one before, so there is no end to
    // go on from. The two segments before it are kept.
    QTest::newRow("implicit range on another URI")
        << ok + "#EXTINF:1,\n#EXT-X-BYTERANGE:5@0\nok.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:5\n"
                "other.ts\n"
        << okFile << big << format << "Invalid implicit HLS range" << 2;
    // The key body has 15 characters, one less than AES-128 needs.
    QTest::newRow("short key") << "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\"\n"
                                  "#EXTINF:1,\nok.ts\n"
                               << (okFile + QStringList{"/k.key", "fifteen bytes!!"}) << big
                               << format << "Invalid AES-128 HLS key" << 0;
    // The key has its 16 bytes here, so the refusal is about the map: it has no sequence number to
    // fall back on as a segment does.
    QTest::newRow("encrypted map without IV")
        << "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\"\n#EXT-X-MAP:URI=\"i.mp4\"\n"
           "#EXTINF:1,\nok.ts\n"
        << (okFile + QStringList{"/k.key", "sixteen bytes!!!"}) << big << unsupported
        << "Encrypted HLS map needs explicit IV" << 0;
    QTest::newRow("missing segment") << ok + "#EXTINF:1,\ngone.ts\n"
                                     << okFile << big << http << "HLS HTTP 404" << 1;
    // The whole body in place of the range would put wrong audio into the segment, so a 200 is
    // refused here although it is a success elsewhere.
    QTest::newRow("range answered with 200")
        << "#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:5@0\nwhole.ts\n"
        << (okFile + QStringList{"/whole.ts", "whole"}) << big << http << "HLS HTTP 200" << 0;
    // Expected as a format error and not an HTTP one: the scheme is refused instead of being
    // requested.
    QTest::newRow("file URI") << ok + "#EXTINF:1,\nfile:///etc/passwd\n"
                              << okFile << big << format << "Unsupported HLS URI" << 1;
    // Each segment has 10 bytes, so the first fits into the limit of 15 and the second would make
    // 20. The query makes the second URI differ, while the origin looks only at the path.
    QTest::newRow("size limit") << ok + "#EXTINF:1,\nok.ts?2\n"
                                << okFile << qint64(15) << sizeLimit << "HLS recording size limit"
                                << 1;
    // Twenty nines do not fit into 64 bits, so the number must be refused and not wrapped.
    QTest::newRow("huge sequence number") << "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:99999999999999999999\n"
                                          << okFile << big << format << "Invalid HLS number" << 0;
    QTest::newRow("bad duration") << "#EXTM3U\n#EXTINF:soon,\nok.ts\n"
                                  << okFile << big << format << "Invalid HLS duration" << 0;
    // The filling alone reaches the limit, and the 8 bytes of the header line go beyond it.
    QTest::newRow("too large") << "#EXTM3U\n" + QString(kHlsMaxPlaylistBytes, QLatin1Char('#'))
                               << okFile << big << format << "HLS playlist too large" << 0;
}

void TestHlsArchive::failures() {
    QFETCH(QString, playlist);
    QFETCH(QStringList, files);
    QFETCH(qint64, maxBytes);
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(int, archived);
    ScriptedOrigin origin;
    origin.set("/list.m3u8", playlist.toStdString());
    for (qsizetype i = 0; i + 1 < files.size(); i += 2) {
        // A path containing "whole" has range support switched off, which the row about the 200
        // answer needs.
        origin.set(files[i].toStdString(), {Resource{200, files[i + 1].toStdString(),
                                                     !files[i].contains(QLatin1String("whole"))}});
    }
    HlsArchive::Settings settings;
    settings.maxTotalBytes = maxBytes;
    HlsArchive archive(
        plainClient, folder_, [] { return false; }, [](std::int64_t) {}, settings);
    std::exception_ptr failure;
    runCoroutine(record(archive, origin.url(QStringLiteral("/list.m3u8")), failure));
    QVERIFY(failure);
    try {
        // Only HlsError is caught, so an exception of another type leaves the test function and
        // does not pass for the expected failure.
        std::rethrow_exception(failure);
    } catch (const HlsError &e) {
        QCOMPARE(static_cast<int>(e.kind()), kind);
        QCOMPARE(e.message(), message);
    }
    QCOMPARE(archive.segments(), archived);
    QVERIFY(!QDir(folder_).entryList({QStringLiteral("*.part")}, QDir::Files).size());
    // Without a playlist the text is empty and cannot end in the tag, which is what rows with
    // nothing archived expect.
    const QString local = readText(folder_ + QStringLiteral("/recording.m3u8"));
    // A run that archived something ends its local playlist, failure or not.
    QCOMPARE(local.endsWith(QLatin1String("#EXT-X-ENDLIST\n")), archived > 0);
}

void TestHlsArchive::stopDuringDownloadLeavesNoPartFile() {
    ScriptedOrigin origin;
    origin.set("/list.m3u8", "#EXTM3U\n#EXTINF:1,\na.ts\n#EXTINF:1,\nslow.ts\n");
    origin.set("/a.ts", "first");
    Resource slow;
    slow.body = std::string(64 * 1024, 's');
    slow.gated = true;
    origin.set("/slow.ts", {slow});
    bool stopped = false;
    HlsArchive archive(
        plainClient, folder_, [&] { return stopped; },
        [&](std::int64_t total) {
            // The first segment has 5 bytes, so a larger total means that part of the slow one has
            // arrived. The stop is set before the gate opens, so the rest of the body meets a run
            // that is already stopped.
            if (total > 5 && !stopped) {
                stopped = true;
                origin.openGate();
            }
        });
    std::exception_ptr failure;
    runCoroutine(record(archive, origin.url(QStringLiteral("/list.m3u8")), failure));
    QVERIFY(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const HlsError &e) {
        QCOMPARE(e.kind(), HlsError::Kind::Http);
        QCOMPARE(e.message(), QStringLiteral("HLS recording stopped"));
    }
    // The half-loaded second segment leaves neither a finished nor a ".part" file, while the first
    // one and the playlist stay.
    QCOMPARE(QDir(folder_).entryList(QDir::Files), (QStringList{"asset-0.ts", "recording.m3u8"}));
    // The source has no ENDLIST; the archive adds one, so that what was saved plays as a finished
    // recording.
    QCOMPARE(readText(folder_ + QStringLiteral("/recording.m3u8")),
             header(1) + QStringLiteral("#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\nasset-0.ts\n"
                                        "#EXT-X-ENDLIST\n"));
}

// The server sends half of the body and then falls silent with the connection open, so only the
// idle limit can end the wait.
void TestHlsArchive::stalledDownloadTimesOut() {
    ScriptedOrigin origin;
    origin.set("/list.m3u8", "#EXTM3U\n#EXTINF:1,\nstall.ts\n");
    Resource stall;
    stall.body = std::string(64 * 1024, 's');
    stall.gated = true;
    origin.set("/stall.ts", {stall});
    HlsArchive::Settings settings;
    // Short enough to keep the test quick; the gate stays shut until after the checks.
    settings.idleTimeout = 300ms;
    HlsArchive archive(
        plainClient, folder_, [] { return false; }, [](std::int64_t) {}, settings);
    std::exception_ptr failure;
    runCoroutine(record(archive, origin.url(QStringLiteral("/list.m3u8")), failure));
    QVERIFY(failure);
    try {
        // A TimeoutError is the expected outcome and needs no further check; other exceptions pass
        // through and fail the test.
        std::rethrow_exception(failure);
    } catch (const TimeoutError &) {
    }
    // Nothing was archived, so there is no playlist either.
    QCOMPARE(QDir(folder_).entryList(QDir::Files), QStringList());
    origin.openGate();
}

// The segment's relative name must be joined to /deep/, where the redirect led. Joined to the
// address first asked for it would be /s.ts, which the origin does not know.
void TestHlsArchive::redirectedPlaylistResolvesAgainstItsTarget() {
    ScriptedOrigin origin;
    Resource redirect;
    redirect.status = 302;
    redirect.location = "/deep/list.m3u8";
    origin.set("/moved.m3u8", {redirect});
    origin.set("/deep/list.m3u8", "#EXTM3U\n#EXTINF:1,\ns.ts\n#EXT-X-ENDLIST\n");
    origin.set("/deep/s.ts", "deep");
    HlsArchive archive(
        plainClient, folder_, [] { return false; }, [](std::int64_t) {});
    std::exception_ptr failure;
    runCoroutine(record(archive, origin.url(QStringLiteral("/moved.m3u8")), failure));
    QVERIFY2(!failure, qPrintable(failureText(failure)));
    QCOMPARE(readText(folder_ + QStringLiteral("/asset-0.ts")), QStringLiteral("deep"));
}

// The URIs climb above the server's root, where URL resolution stops, so they become /init.mp4 and
// /etc/passwd on the origin. On disk, each file gets a number and an extension chosen by the
// archive.
void TestHlsArchive::namesNeverComeFromTheStream() {
    ScriptedOrigin origin;
    origin.set("/a/b/list.m3u8",
               "#EXTM3U\n#EXT-X-MAP:URI=\"../../../../init.mp4\"\n#EXTINF:1,\n"
               "../../../../../etc/passwd\n#EXTINF:1,\nseg?name=../../../x.m4s\n#EXT-X-ENDLIST\n");
    origin.set("/init.mp4", "init");
    origin.set("/etc/passwd", "remote");
    origin.set("/a/b/seg", "escape");
    HlsArchive archive(
        plainClient, folder_, [] { return false; }, [](std::int64_t) {});
    std::exception_ptr failure;
    runCoroutine(record(archive, origin.url(QStringLiteral("/a/b/list.m3u8")), failure));
    // A name that got out of the cache folder by one step would appear beside it here.
    QCOMPARE(QDir(temp_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"cache.hls"});
    QCOMPARE(QDir(folder_).entryList(QDir::Files),
             (QStringList{"asset-0.mp4", "asset-1.m4s", "asset-2.m4s", "recording.m3u8"}));
    // The content is the origin's own text, so the path was requested over HTTP and not read from
    // this machine.
    QCOMPARE(readText(folder_ + QStringLiteral("/asset-1.m4s")), QStringLiteral("remote"));
}

QTEST_GUILESS_MAIN(TestHlsArchive)
#include "tst_hls_archive.moc"
