#include "platform/mpv_audio_player.h"
#include "tests/support/coro_test.h"
#include "tests/support/open_files_disk_use.h"
#include "tools/standin/server/standin_server.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(StreamKind)

namespace {

// mpv's null output paced by nothing: playback runs as fast as the stand-in sends, so a
// stream's first minutes pass in seconds.
std::unique_ptr<MpvAudioPlayer> untimedPlayer(int minutes, const QString &diskFolder = {},
                                              std::chrono::milliseconds checks = 10s) {
    MpvAudioPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    options.networkTimeout = 10s;
    options.extraOptions = {{QStringLiteral("ao-null-untimed"), QStringLiteral("yes")}};
    options.bufferCheckInterval = checks;
    auto player = std::make_unique<MpvAudioPlayer>(options);
    player->setBackBuffer({minutes, diskFolder});
    return player;
}

/// The length of the file's audio as ffprobe decodes it, frame by frame (for raw AAC the
/// container's own duration is only a guess from the bit rate); -1 when it cannot.
double probedSeconds(const QString &file) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("frame=pkt_duration_time"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), file});
    if (!probe.waitForFinished(60'000) || probe.exitCode() != 0) {
        return -1;
    }
    double seconds = 0;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        seconds += line.trimmed().toDouble();
    }
    return seconds;
}

/// Every second the decoder can read in the file: a cut in the middle of a frame or a broken
/// container shows as an error line.
QString decodeErrors(const QString &file) {
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
                  QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!decode.waitForFinished(60'000)) {
        return QStringLiteral("ffmpeg did not finish");
    }
    return QString::fromUtf8(decode.readAllStandardError()).trimmed();
}

double position(const AudioPlayer &player) {
    const auto buffer = player.buffer();
    return buffer ? buffer->position : -1;
}

} // namespace

class TestMpvBackBuffer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rewindsAMinuteAndReturnsToLive();
    void rewindsAcrossAClockReset();
    void aServersFirstBurstIsNotTimeBehindLive_data();
    void aServersFirstBurstIsNotTimeBehindLive();
    void keepsTheLastTwoMinutes_data();
    void keepsTheLastTwoMinutes();
    void stationChangeAndStopDropTheBuffer();
    void noBufferWithoutMinutes();
    void longBuffersGoToDisk_data();
    void longBuffersGoToDisk();
    void holdsWhatWasChosenAndNoMore_data();
    void holdsWhatWasChosenAndNoMore();
    void aFastServerIsReadOnlyALittleAhead_data();
    void aFastServerIsReadOnlyALittleAhead();

private:
    /// A stream of the stand-in that sends its first `burst` seconds at once.
    [[nodiscard]] QUrl stream(StreamKind kind, int burst, int index = 0) const;

    std::unique_ptr<StandinServer> server_;
    QTemporaryDir dir_;
};

void TestMpvBackBuffer::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(dir_.isValid());
    server_ = std::make_unique<StandinServer>();
    server_->start();
}

void TestMpvBackBuffer::cleanupTestCase() {
    server_.reset();
}

QUrl TestMpvBackBuffer::stream(StreamKind kind, int burst, int index) const {
    for (const auto &station : server_->catalogue().stations()) {
        if (station.kind == kind && index-- == 0) {
            QUrl url = server_->url(
                QStringLiteral("/streams/%1.%2")
                    .arg(QString::fromStdString(station.id),
                         kind == StreamKind::Mp3 ? QStringLiteral("mp3") : QStringLiteral("aac")));
            url.setQuery(QStringLiteral("burst=%1").arg(burst));
            return url;
        }
    }
    return {};
}

void TestMpvBackBuffer::rewindsAMinuteAndReturnsToLive() {
    auto player = untimedPlayer(10);
    runCoroutine([&]() -> QCoro::Task<> {
        co_await player->load(stream(StreamKind::Mp3, 90));
        co_await player->play();
    }());
    QTRY_VERIFY_WITH_TIMEOUT(position(*player) > 80, 60'000);
    // Held still, so that the position read after a seek is the seek's own.
    runCoroutine(player->pause());
    const auto before = player->buffer();
    QVERIFY(before);
    QCOMPARE(before->codec, QStringLiteral("mp3"));
    QVERIFY2(before->start < 1, qPrintable(QString::number(before->start)));

    runCoroutine(player->seekTo(before->position - 60));
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(position(*player) - (before->position - 60)) < 1, 20'000);
    QVERIFY(player->buffer()->end >= before->end);

    // Back to live: the newest second the buffer holds.
    runCoroutine(player->seekTo(player->buffer()->end));
    QTRY_VERIFY_WITH_TIMEOUT(player->buffer()->end - position(*player) < 2, 20'000);
    QVERIFY(position(*player) > before->position - 2);
    runCoroutine(player->play());
    QVERIFY(player->playing());

    // Outside the buffer there is nothing to seek to.
    bool refused = false;
    runCoroutine([&]() -> QCoro::Task<> {
        try {
            co_await player->seekTo(player->buffer()->start - 30);
        } catch (const PlayerFailure &) {
            refused = true;
        }
    }());
    QVERIFY(refused);
}

// The stand-in's HLS stations loop a 20-second clip whose timestamps start over at each repeat,
// as a real station's do at a discontinuity. Each reset used to restart the position and empty
// the buffer behind it, so there was never anything to rewind to.
void TestMpvBackBuffer::rewindsAcrossAClockReset() {
    QUrl url;
    for (const auto &station : server_->catalogue().stations()) {
        if (station.kind == StreamKind::Hls) {
            url = server_->url(
                QStringLiteral("/hls/%1/live.m3u8").arg(QString::fromStdString(station.id)));
            break;
        }
    }
    QVERIFY(url.isValid());
    auto player = untimedPlayer(10);
    runCoroutine([&]() -> QCoro::Task<> {
        co_await player->load(url);
        co_await player->play();
    }());
    // More than a whole clip: at least one reset lies inside. The station adds a segment every
    // 2 s, so this takes some 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(
        player->buffer() && player->buffer()->end - player->buffer()->start > 24, 90'000);
    runCoroutine(player->pause());
    const auto before = player->buffer();
    QVERIFY(before);
    const double target = before->end - 22;
    runCoroutine(player->seekTo(target));
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(position(*player) - target) < 1, 20'000);
    QVERIFY(player->buffer()->start <= before->start + 1);

    // What was heard across the reset can be kept, whole.
    QCOMPARE(before->codec, QStringLiteral("aac"));
    const QString kept = dir_.filePath(QStringLiteral("across-reset.aac"));
    runCoroutine(player->saveBuffer(target, before->end, kept));
    const double seconds = probedSeconds(kept);
    QVERIFY2(std::abs(seconds - (before->end - target)) < 1, qPrintable(QString::number(seconds)));
    QCOMPARE(decodeErrors(kept), QString());

    runCoroutine(player->seekTo(player->buffer()->end));
    QTRY_VERIFY_WITH_TIMEOUT(player->buffer()->end - position(*player) < 2, 20'000);
}

// A server that sends its first seconds at once keeps the received audio that far ahead of
// playback; a listener who just tuned in is still live.
void TestMpvBackBuffer::aServersFirstBurstIsNotTimeBehindLive_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("onDisk");
    QTest::newRow("in memory") << 2 << false;
    QTest::newRow("on disk") << 10 << true;
}

void TestMpvBackBuffer::aServersFirstBurstIsNotTimeBehindLive() {
    QFETCH(int, minutes);
    QFETCH(bool, onDisk);
    MpvAudioPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    options.networkTimeout = 10s;
    MpvAudioPlayer player(options);
    player.setBackBuffer({minutes, dir_.filePath(QStringLiteral("rewind-cache"))});
    runCoroutine([&]() -> QCoro::Task<> {
        co_await player.load(stream(StreamKind::Mp3, 20));
        co_await player.play();
    }());
    QTRY_VERIFY_WITH_TIMEOUT(position(player) > 4, 30'000);
    QCOMPARE(player.backBufferOnDisk(), onDisk);
    const auto live = player.buffer();
    // What was heard stays behind the playing moment.
    QVERIFY2(live->position - live->start > 3,
             qPrintable(QStringLiteral("%1 held").arg(live->position - live->start)));
    QVERIFY2(live->end - live->position < 1,
             qPrintable(QStringLiteral("%1 behind").arg(live->end - live->position)));

    runCoroutine(player.seekTo(live->position - 3));
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(player.buffer()->end - position(player) - 3) < 1, 20'000);

    runCoroutine(player.seekTo(player.buffer()->end));
    QTRY_VERIFY_WITH_TIMEOUT(player.buffer()->end - position(player) < 1, 20'000);
    // Back where it would have been, not at the newest audio received.
    QVERIFY2(position(player) < live->position + 10,
             qPrintable(QStringLiteral("%1 after %2").arg(position(player)).arg(live->position)));
    player.dispose();
}

void TestMpvBackBuffer::keepsTheLastTwoMinutes_data() {
    QTest::addColumn<StreamKind>("kind");
    QTest::addColumn<QString>("extension");
    QTest::newRow("mp3") << StreamKind::Mp3 << QStringLiteral("mp3");
    QTest::newRow("aac") << StreamKind::Aac << QStringLiteral("aac");
}

void TestMpvBackBuffer::keepsTheLastTwoMinutes() {
    QFETCH(StreamKind, kind);
    QFETCH(QString, extension);
    auto player = untimedPlayer(10);
    runCoroutine([&]() -> QCoro::Task<> {
        co_await player->load(stream(kind, 150));
        co_await player->play();
    }());
    QTRY_VERIFY_WITH_TIMEOUT(position(*player) > 130, 60'000);
    const auto held = player->buffer();
    QVERIFY(held);
    QCOMPARE(held->codec, extension);
    const QString file = dir_.filePath(QStringLiteral("kept.") + extension);
    runCoroutine(player->saveBuffer(held->position - 120, held->position, file), 60s);

    const double seconds = probedSeconds(file);
    QVERIFY2(std::abs(seconds - 120) < 1, qPrintable(QString::number(seconds)));
    QCOMPARE(decodeErrors(file), QString());
}

void TestMpvBackBuffer::stationChangeAndStopDropTheBuffer() {
    auto player = untimedPlayer(10);
    runCoroutine([&]() -> QCoro::Task<> {
        co_await player->load(stream(StreamKind::Mp3, 60));
        co_await player->play();
    }());
    QTRY_VERIFY_WITH_TIMEOUT(position(*player) > 40, 60'000);
    QVERIFY(player->buffer()->end - player->buffer()->start > 40);

    // Another station starts a buffer of its own: nothing of the first is left to play.
    runCoroutine([&]() -> QCoro::Task<> {
        co_await player->load(stream(StreamKind::Mp3, 5, 1));
        co_await player->play();
    }());
    QTRY_VERIFY_WITH_TIMEOUT(player->buffer().has_value(), 20'000);
    QVERIFY2(player->buffer()->end - player->buffer()->start < 20,
             qPrintable(QString::number(player->buffer()->end - player->buffer()->start)));

    runCoroutine(player->stop());
    QVERIFY(!player->buffer());
    bool refused = false;
    runCoroutine([&]() -> QCoro::Task<> {
        try {
            co_await player->saveBuffer(0, 10, dir_.filePath(QStringLiteral("after-stop.mp3")));
        } catch (const PlayerFailure &) {
            refused = true;
        }
    }());
    QVERIFY(refused);
}

void TestMpvBackBuffer::noBufferWithoutMinutes() {
    auto player = untimedPlayer(0);
    runCoroutine([&]() -> QCoro::Task<> {
        co_await player->load(stream(StreamKind::Mp3, 20));
        co_await player->play();
    }());
    QVERIFY(!player->buffer());
    QCOMPARE(player->backBufferBytes(), std::int64_t(0));
}

void TestMpvBackBuffer::longBuffersGoToDisk_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("onDisk");
    QTest::newRow("2 minutes in memory") << 2 << false;
    QTest::newRow("4 minutes in memory") << 4 << false;
    QTest::newRow("10 minutes on disk") << 10 << true;
    QTest::newRow("30 minutes on disk") << 30 << true;
    QTest::newRow("more than 30 counts as 30") << 90 << true;
}

void TestMpvBackBuffer::longBuffersGoToDisk() {
    QFETCH(int, minutes);
    QFETCH(bool, onDisk);
    const QString folder = dir_.filePath(QStringLiteral("rewind-cache"));
    auto player = untimedPlayer(minutes, folder);
    runCoroutine([&]() -> QCoro::Task<> {
        co_await player->load(stream(StreamKind::Mp3, 30));
        co_await player->play();
    }());
    QCOMPARE(player->backBufferOnDisk(), onDisk);
    QVERIFY(player->backBufferBytes() <=
            (onDisk ? std::int64_t(1) << 30 : MpvAudioPlayer::kMemoryBufferLimit));
    // The size follows the stream's own rate once it shows: below the rate assumed at first for
    // this 64 kbit/s stream.
    const std::int64_t assumed =
        std::int64_t(std::min(minutes, 30)) * 60 * MpvAudioPlayer::kAssumedBytesPerSecond;
    QTRY_VERIFY_WITH_TIMEOUT(player->backBufferBytes() < assumed * 9 / 10, 60'000);
    QTRY_VERIFY_WITH_TIMEOUT(position(*player) > 20, 60'000);
    QVERIFY(player->buffer()->end - player->buffer()->start > 20);
}

// Four times the chosen minutes pass through the buffer: it holds those minutes and no more
// (mpv would lend it the unused read-ahead too), and on disk, where mpv's file only grows, the
// disk taken stays near what it holds, or a station played all day would fill it.
void TestMpvBackBuffer::holdsWhatWasChosenAndNoMore_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<bool>("onDisk");
    QTest::newRow("2 minutes of 64 kbit/s in memory") << 2 << 64 << false;
    QTest::newRow("5 minutes of 320 kbit/s on disk") << 5 << 320 << true;
}

void TestMpvBackBuffer::holdsWhatWasChosenAndNoMore() {
    QFETCH(int, minutes);
    QFETCH(int, kbps);
    QFETCH(bool, onDisk);
    const QString folder = dir_.filePath(QStringLiteral("rewind-held"));
    auto player = untimedPlayer(minutes, folder, 1s);
    QUrl url = stream(StreamKind::Mp3, 10);
    // 40 seconds of the station a second.
    url.setQuery(url.query() + QStringLiteral("&speed=40&kbps=%1").arg(kbps));
    runCoroutine([&]() -> QCoro::Task<> {
        co_await player->load(url);
        co_await player->play();
    }());
    QCOMPARE(player->backBufferOnDisk(), onDisk);
    const double chosen = minutes * 60.0;
    QTRY_VERIFY_WITH_TIMEOUT(position(*player) > 4 * chosen, 120'000);
    const auto span = [&player] { return player->buffer()->end - player->buffer()->start; };
    QVERIFY2(span() > 0.9 * chosen && span() < 1.1 * chosen, qPrintable(QString::number(span())));

    if (onDisk) {
        const double bytesPerSecond = kbps * 125.0;
        QTRY_VERIFY_WITH_TIMEOUT(
            openFilesDiskUse(folder).allocated < openFilesDiskUse(folder).size / 2, 30'000);
        const OpenFilesDiskUse use = openFilesDiskUse(folder);
        QVERIFY2(double(use.size) > 3 * chosen * bytesPerSecond,
                 qPrintable(QString::number(use.size)));
        // The buffer, a check's worth of stream, the trimming's margin and its steps.
        QVERIFY2(
            double(use.allocated) < (span() + 120) * bytesPerSecond,
            qPrintable(QStringLiteral("%1 bytes on disk for %2 s").arg(use.allocated).arg(span())));
    }

    // All that the buffer holds is still there to hear and to keep.
    runCoroutine(player->pause());
    const auto held = player->buffer();
    const QString file = dir_.filePath(QStringLiteral("held.mp3"));
    runCoroutine(player->saveBuffer(held->start, held->end, file), 60s);
    const double seconds = probedSeconds(file);
    QVERIFY2(std::abs(seconds - (held->end - held->start)) < 2,
             qPrintable(QStringLiteral("%1 of %2").arg(seconds).arg(held->end - held->start)));
    QCOMPARE(decodeErrors(file), QString());
    runCoroutine(player->seekTo(held->start + 1));
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(position(*player) - (held->start + 1)) < 1, 20'000);
}

// A server that sends faster than real time had mpv read ahead until 4 MiB of its bookkeeping
// filled: with the buffer on disk, minutes of audio written ahead of the playing moment. Gone
// back, the listener had mpv stop reading the station altogether; the read-ahead now follows the
// live moment, and still ends a little past it.
void TestMpvBackBuffer::aFastServerIsReadOnlyALittleAhead_data() {
    QTest::addColumn<double>("rewind");
    QTest::newRow("live") << 0.0;
    QTest::newRow("rewound") << 20.0;
}

void TestMpvBackBuffer::aFastServerIsReadOnlyALittleAhead() {
    QFETCH(double, rewind);
    const QString folder = dir_.filePath(QStringLiteral("rewind-fast"));
    MpvAudioPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    options.networkTimeout = 10s;
    MpvAudioPlayer player(options);
    player.setBackBuffer({5, folder});
    // Ten minutes at once, then 20 seconds of the station a second.
    QUrl url = stream(StreamKind::Mp3, 600);
    url.setQuery(url.query() + QStringLiteral("&speed=20&kbps=320"));
    runCoroutine([&]() -> QCoro::Task<> {
        co_await player.load(url);
        co_await player.play();
    }());
    QVERIFY(player.backBufferOnDisk());
    const double bytesPerSecond = 320 * 125.0;
    QTRY_VERIFY_WITH_TIMEOUT(position(player) > 3 + rewind, 60'000);
    if (rewind > 0) {
        const double target = position(player) - rewind;
        runCoroutine(player.seekTo(target));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(position(player) - target) < 1, 20'000);
        // The station is still read while the listener plays on behind it.
        const double received = double(openFilesDiskUse(folder).size);
        QTRY_VERIFY_WITH_TIMEOUT(
            double(openFilesDiskUse(folder).size) > received + 3 * bytesPerSecond, 15'000);
    }
    // The file holds all that was received; the live moment read after it can only be later.
    const OpenFilesDiskUse use = openFilesDiskUse(folder);
    const double live = player.buffer()->end;
    // Room for what the demuxer holds beyond the bound when it stops.
    constexpr double kSlackSeconds = 5;
    QVERIFY2(double(use.size) <
                 (live + MpvAudioPlayer::kReadAheadSeconds + kSlackSeconds) * bytesPerSecond,
             qPrintable(QStringLiteral("%1 bytes received with the live moment at %2 s")
                            .arg(use.size)
                            .arg(live)));
    player.dispose();
}

QTEST_GUILESS_MAIN(TestMpvBackBuffer)
#include "tst_mpv_back_buffer.moc"
