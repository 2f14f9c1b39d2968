/*
 * Checks an MP3 encoding that ffmpeg carries out, at three levels: the exact argument list, real
 * runs on a generated HLS playlist, and runs on a fake runner whose session ids and return codes
 * the test chooses. A run takes its arguments from one function, is started on a runner, and
 * reports its end code through a future. The real runs need the ffmpeg and ffprobe programs. In
 * these tests the runner is declared outside the coroutine that holds the encoding, so it outlives
 * the encoding.
 */
#include "recording/kit_mp3_encoding.h"

#include "base/errors/app_errors.h"
#include "platform/process_ffmpeg_session_runner.h"
#include "platform/testing/fake_ffmpeg_session_runner.h"
#include "tests/support/coro_test.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Used both to make the input and to check the length of the output.
constexpr double kInputSeconds = 6.0;

// Makes a finished HLS playlist of AAC segments with ffmpeg; without its "#EXT-X-ENDLIST"
// it stands for a live playlist that has stopped growing.
QString makePlaylist(const QString &folder, bool ended) {
    // An empty return value means that the playlist could not be made; callers check for it before
    // they start a run.
    const QString playlist = folder + QStringLiteral("/recording.m3u8");
    QProcess ffmpeg;
    // Six seconds cut at about two seconds each give a handful of segments. A list size of 0 sets
    // no limit, so the playlist names them all from the first one on.
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {"-hide_banner",
         "-loglevel",
         "error",
         "-nostdin",
         "-f",
         "lavfi",
         "-i",
         QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(kInputSeconds),
         "-ac",
         "1",
         "-c:a",
         "aac",
         "-b:a",
         "64k",
         "-f",
         "hls",
         "-hls_time",
         "2",
         "-hls_list_size",
         "0",
         "-hls_segment_filename",
         folder + "/seg-%d.ts",
         playlist});
    // The wait also returns false if the program could not be started, so a machine without ffmpeg
    // ends up here too.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        qWarning() << ffmpeg.readAllStandardError();
        return {};
    }
    if (!ended) {
        QFile file(playlist);
        if (!file.open(QIODevice::ReadWrite)) {
            return {};
        }
        // The whole text must be in memory before the resize, which discards it on disk.
        const QByteArray text = file.readAll().replace("#EXT-X-ENDLIST\n", "");
        file.resize(0);
        // The file object goes out of scope right after this, which flushes the shorter text
        // before the path is returned.
        file.write(text);
    }
    return playlist;
}

// Returns an empty object on failure, so the caller's first comparison of a stream value fails on
// an empty string.
QJsonObject probe(const QString &path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0) {
        return {};
    }
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

// Turns the future into a task. The encoding is held by reference and must live until the task has
// finished.
QCoro::Task<std::int64_t> doneOf(const Mp3Encoding &encoding) {
    co_return co_await encoding.done();
}

} // namespace

class TestKitMp3Encoding : public QObject {
    Q_OBJECT

private slots:
    void argumentsAreExact();
    void argumentsDifferOnlyInThePaths();
    void encodesThePlaylistToMp3();
    void cancelledRunEndsWithNonZeroCode();
    void runWithoutSessionFails();
    void runnerCodes_data();
    void runnerCodes();
    void failedCodeQueryLeavesDonePending();
};

void TestKitMp3Encoding::argumentsAreExact() {
    // The order is part of the contract: ffmpeg applies options before "-i" to the input and those
    // after it to the output. "-f mp3" is needed because the name ends in ".part", which tells
    // ffmpeg no format. The "-fs" limit is 512 * 1024 * 1024 bytes.
    const QStringList expected = {"-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-protocol_whitelist",
                                  "file,crypto",
                                  "-allowed_extensions",
                                  "ALL",
                                  "-live_start_index",
                                  "0",
                                  "-fflags",
                                  "+genpts",
                                  "-i",
                                  "/r/x.hls/recording.m3u8",
                                  "-map",
                                  "0:a:0",
                                  "-vn",
                                  "-c:a",
                                  "libmp3lame",
                                  "-b:a",
                                  "128k",
                                  "-ar",
                                  "44100",
                                  "-ac",
                                  "2",
                                  "-flush_packets",
                                  "1",
                                  "-fs",
                                  "536870912",
                                  "-f",
                                  "mp3",
                                  "-y",
                                  "/r/2025-03-01/a_14-05-09.mp3.part"};
    QCOMPARE(realtimeMp3Arguments("/r/x.hls/recording.m3u8", "/r/2025-03-01/a_14-05-09.mp3.part"),
             expected);
}

void TestKitMp3Encoding::argumentsDifferOnlyInThePaths() {
    const QStringList a = realtimeMp3Arguments("/a.m3u8", "/a.mp3");
    const QStringList b = realtimeMp3Arguments("/b.m3u8", "/b.mp3");
    QCOMPARE(a.size(), 32);
    QList<int> differing;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            // Positions count from 1: 13 is the value after "-i" and 32 is the last argument.
            differing.append(i + 1);
        }
    }
    QCOMPARE(differing, (QList<int>{13, 32}));
}

void TestKitMp3Encoding::encodesThePlaylistToMp3() {
    QTemporaryDir temp;
    // With its end marker the playlist is finite, so the run comes to an end by itself with code
    // 0.
    const QString playlist = makePlaylist(temp.path(), true);
    QVERIFY(!playlist.isEmpty());
    const QString output = temp.path() + QStringLiteral("/a_14-05-09.mp3.part");
    ProcessFfmpegSessionRunner runner;
    runCoroutine([&]() -> QCoro::Task<> {
        const std::unique_ptr<KitMp3Encoding> encoding =
            co_await KitMp3Encoding::start(runner, realtimeMp3Arguments(playlist, output));
        CO_COMPARE(co_await doneOf(*encoding), std::int64_t(0));
    }());
    const QJsonObject info = probe(output);
    const QJsonObject stream = info["streams"].toArray().at(0).toObject();
    QCOMPARE(stream["codec_name"].toString(), QStringLiteral("mp3"));
    // ffprobe writes the sample rate, bit rate and duration as JSON strings but the channel count
    // as a number, hence the different conversions.
    QCOMPARE(stream["sample_rate"].toString(), QStringLiteral("44100"));
    QCOMPARE(stream["channels"].toInt(), 2);
    QCOMPARE(stream["bit_rate"].toString(), QStringLiteral("128000"));
    const double seconds = info["format"].toObject()["duration"].toString().toDouble();
    // The length cannot match exactly: MP3 comes in whole frames of 1152 samples, about 26 ms at
    // 44100 Hz.
    QVERIFY2(qAbs(seconds - kInputSeconds) <= 1.0, qPrintable(QString::number(seconds)));
}

void TestKitMp3Encoding::cancelledRunEndsWithNonZeroCode() {
    QTemporaryDir temp;
    const QString playlist = makePlaylist(temp.path(), false);
    QVERIFY(!playlist.isEmpty());
    const QString output = temp.path() + QStringLiteral("/live.mp3.part");
    ProcessFfmpegSessionRunner runner;
    runCoroutine([&]() -> QCoro::Task<> {
        const std::unique_ptr<KitMp3Encoding> encoding =
            co_await KitMp3Encoding::start(runner, realtimeMp3Arguments(playlist, output));
        // The live input keeps FFmpeg waiting for more segments once it has encoded these.
        while (QFileInfo(output).size() == 0) {
            // Waits until encoded bytes are on disk, so that the cancel meets an encoder at work.
            // The QFileInfo is built anew each turn because it caches the size, and a file that
            // does not exist yet counts as size 0. The sleep is awaited so that the event loop
            // keeps running.
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        }
        // Makes sure there is still a run to cancel; otherwise the code below would say nothing
        // about cancelling.
        CO_VERIFY(!encoding->done().isFinished());
        co_await encoding->cancel();
        // The future still delivers after a cancel. Only "not zero" is required, since the exact
        // number is up to the ffmpeg process.
        const std::int64_t code = co_await doneOf(*encoding);
        CO_VERIFY(code != 0);
    }());
}

void TestKitMp3Encoding::runWithoutSessionFails() {
    FakeFfmpegSessionRunner runner;
    runner.setGivesSessionIds(false);
    QString message;
    runCoroutine([&]() -> QCoro::Task<> {
        try {
            co_await KitMp3Encoding::starter(runner)(realtimeMp3Arguments("/p", "/o"));
        } catch (const StateError &error) {
            message = error.text();
        }
    }());
    QCOMPARE(message, QStringLiteral("MP3 encoder did not create a session"));
    // The runner was asked once, so the failure comes from the missing session id and not from an
    // earlier check.
    QCOMPARE(runner.runs().size(), 1);
}

void TestKitMp3Encoding::runnerCodes_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<std::optional<std::int64_t>>("runnerCode");
    QTest::addColumn<std::int64_t>("done");
    QTest::newRow("success") << false << std::optional<std::int64_t>(0) << std::int64_t(0);
    QTest::newRow("failure") << false << std::optional<std::int64_t>(1) << std::int64_t(1);
    // A run that ended without a known code is reported as -1, which cannot be mistaken for
    // success.
    QTest::newRow("unknown code") << false << std::optional<std::int64_t>() << std::int64_t(-1);
    // The runner code is not used in this row: the test never calls finish, and the fake ends the
    // run itself with its own code.
    QTest::newRow("cancelled") << true << std::optional<std::int64_t>()
                               << FakeFfmpegSessionRunner::kCancelledCode;
}

void TestKitMp3Encoding::runnerCodes() {
    QFETCH(bool, cancel);
    QFETCH(std::optional<std::int64_t>, runnerCode);
    QFETCH(std::int64_t, done);
    FakeFfmpegSessionRunner runner;
    const QStringList arguments = realtimeMp3Arguments("/p", "/o");
    runCoroutine([&]() -> QCoro::Task<> {
        const std::unique_ptr<KitMp3Encoding> encoding =
            co_await KitMp3Encoding::start(runner, arguments);
        CO_COMPARE(std::optional<std::int64_t>(encoding->sessionId()), runner.lastSessionId());
        if (cancel) {
            co_await encoding->cancel();
            CO_COMPARE(runner.cancelled(), (QList<std::int64_t>{encoding->sessionId()}));
        } else {
            // The run ends before anything waits for it, so the encoding has to keep the code for
            // a late waiter.
            runner.finish(encoding->sessionId(), runnerCode);
        }
        CO_COMPARE(co_await doneOf(*encoding), done);
    }());
}

void TestKitMp3Encoding::failedCodeQueryLeavesDonePending() {
    FakeFfmpegSessionRunner runner;
    runner.setFailReturnCode(true);
    const QStringList arguments = realtimeMp3Arguments("/p", "/o");
    // Declared outside the coroutine so that it outlives the encoding, which is destroyed when the
    // coroutine ends.
    QFuture<std::int64_t> done;
    runCoroutine([&]() -> QCoro::Task<> {
        const std::unique_ptr<KitMp3Encoding> encoding =
            co_await KitMp3Encoding::start(runner, arguments);
        done = encoding->done();
        runner.finish(encoding->sessionId(), 0);
        // The completion is queued, and the failed query follows it at once.
        for (int turn = 0; turn < 5; ++turn) {
            // Turns the loop by hand a few times, so that a completion that was going to arrive
            // has had its chance before the future is found pending.
            QCoreApplication::processEvents();
        }
        CO_VERIFY(!done.isFinished());
    }());
    // Once nothing holds the run any more, a waiter gets a failure rather than a value.
    QVERIFY(done.isFinished());
    // Asked only after the future is known to be finished, because result() blocks on one that is
    // not.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, done.result());
}

QTEST_GUILESS_MAIN(TestKitMp3Encoding)
#include "tst_kit_mp3_encoding.moc"
