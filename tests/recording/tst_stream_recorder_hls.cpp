#include "recording/stream_recorder.h"

#include "base/l10n/l10n.h"
#include "platform/process_ffmpeg_session_runner.h"
#include "platform/testing/fake_ffmpeg_session_runner.h"
#include "recording/kit_mp3_encoding.h"
#include "recording/recording_journal.h"
#include "tests/recording/support/held_clock.h"
#include "tests/recording/support/recording_check.h"
#include "tests/recording/support/small_disk.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"
#include "tests/support/proxy_fixture.h"
#include "tests/support/test_audio.h"
#include "tools/standin/server/standin_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <unistd.h>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<> startRecording(StreamRecorder &recorder, QString folder, QUrl url, QString &failure) {
    try {
        co_await recorder.start(std::move(folder), QStringLiteral("hls-1"),
                                QStringLiteral("HLS station"), std::move(url));
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
}

QCoro::Task<> stopRecording(StreamRecorder &recorder, QString reason) {
    co_await recorder.stop(std::move(reason));
}

// Seconds of audio a local playlist lists.
double listedSeconds(const QString &playlist) {
    static const QRegularExpression extinf(QStringLiteral(R"(^#EXTINF:([0-9.]+),)"),
                                           QRegularExpression::MultilineOption);
    double total = 0;
    auto it = extinf.globalMatch(playlist);
    while (it.hasNext()) {
        total += it.next().captured(1).toDouble();
    }
    return total;
}

// An encoder that, once it has ended, keeps the local playlist it read (the recorder may
// delete the cache folder right after).
class PlaylistKeepingEncoding : public Mp3Encoding {
public:
    PlaylistKeepingEncoding(std::unique_ptr<Mp3Encoding> inner, const QString &playlist,
                            QString &kept, QObject *context)
        : inner_(std::move(inner)) {
        done_ = inner_->done().then(context, [playlist, &kept](std::int64_t code) {
            QFile file(playlist);
            if (file.open(QIODevice::ReadOnly)) {
                kept = QString::fromUtf8(file.readAll());
            }
            return code;
        });
    }

    [[nodiscard]] QFuture<std::int64_t> done() const override { return done_; }
    QCoro::Task<> cancel() override { co_await inner_->cancel(); }

private:
    std::unique_ptr<Mp3Encoding> inner_;
    QFuture<std::int64_t> done_;
};

Mp3EncoderStarter playlistKeeping(Mp3EncoderStarter inner, QString &kept, QObject *context) {
    return [inner = std::move(inner), &kept,
            context](QStringList arguments) -> QCoro::Task<std::unique_ptr<Mp3Encoding>> {
        const QString playlist = arguments.at(arguments.indexOf(QStringLiteral("-i")) + 1);
        auto encoding = co_await inner(std::move(arguments));
        co_return std::make_unique<PlaylistKeepingEncoding>(std::move(encoding), playlist, kept,
                                                            context);
    };
}

// The real encoder with its output cap lowered to `maxBytes`.
Mp3EncoderStarter cappedEncoder(FfmpegSessionRunner &runner, qint64 maxBytes) {
    return [&runner, maxBytes](QStringList arguments) -> QCoro::Task<std::unique_ptr<Mp3Encoding>> {
        const qsizetype cap = arguments.indexOf(QStringLiteral("-fs")) + 1;
        arguments[cap] = QString::number(maxBytes);
        co_return co_await KitMp3Encoding::start(runner, std::move(arguments));
    };
}

// The real encoder; `session` gets its session id.
Mp3EncoderStarter notedEncoder(FfmpegSessionRunner &runner, std::int64_t &session) {
    return [&runner, &session](QStringList arguments) -> QCoro::Task<std::unique_ptr<Mp3Encoding>> {
        auto encoding = co_await KitMp3Encoding::start(runner, std::move(arguments));
        session = encoding->sessionId();
        co_return encoding;
    };
}

// An encoder whose output folder does not exist: the real ffmpeg fails at once.
Mp3EncoderStarter failingEncoder(FfmpegSessionRunner &runner) {
    return [&runner](QStringList arguments) -> QCoro::Task<std::unique_ptr<Mp3Encoding>> {
        arguments.last() = QStringLiteral("/nonexistent-folder/out.mp3");
        co_return co_await KitMp3Encoding::start(runner, std::move(arguments));
    };
}

} // namespace

// The recorder's HLS path against the stand-in's HLS stations, with the real ffmpeg encoding
// the growing local playlist into one MP3.
class TestStreamRecorderHls : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<StandinServer> standin_;
    std::unique_ptr<QTemporaryDir> folder_;
    ProcessFfmpegSessionRunner runner_;
    FakeFfmpegSessionRunner fakeRunner_;
    /// The local playlist as the encoder last read it.
    QString playlist_;

    [[nodiscard]] QString recordings() const { return folder_->filePath(QStringLiteral("rec")); }

    [[nodiscard]] QStringList cacheFolders() const {
        return QDir(recordings()).entryList({QStringLiteral("*.hls")}, QDir::Dirs);
    }

    std::unique_ptr<StreamRecorder>
    recorder(const std::function<void(StreamRecorderSettings &)> &tweak = {}) {
        StreamRecorderSettings settings;
        settings.createClient = StreamRecorder::defaultClientFactory();
        settings.startEncoder = KitMp3Encoding::starter(runner_);
        if (tweak) {
            tweak(settings);
        }
        settings.startEncoder = playlistKeeping(std::move(settings.startEncoder), playlist_, this);
        return std::make_unique<StreamRecorder>(settings);
    }

    void begin(StreamRecorder &recorder, const QString &path) {
        QString failure;
        runCoroutine(startRecording(recorder, recordings(), standin_->url(path), failure), 30s);
        QCOMPARE(failure, QString());
        QVERIFY(recorder.isRecording());
    }

    static bool ended(StreamRecorder &recorder) {
        return QTest::qWaitFor([&] { return !recorder.isRecording(); }, 90000);
    }

    QString station(bool encrypted) {
        for (const auto &station : standin_->catalogue().stations()) {
            if (station.kind == (encrypted ? StreamKind::HlsEncrypted : StreamKind::Hls)) {
                return QString::fromStdString(station.id);
            }
        }
        throw std::runtime_error("no HLS station");
    }

    // The MP3 and its side file are there, the cache is gone, the MP3 lasts what was archived.
    void checkKeptMp3(StreamRecorder &recorder, const QString &reason) {
        QVERIFY(recorder.lastRecording());
        const RecordingInfo info = *recorder.lastRecording();
        QCOMPARE(info.reason, reason);
        QCOMPARE(info.format, QStringLiteral("mp3"));
        QVERIFY(info.path.endsWith(QLatin1String(".mp3")));
        QCOMPARE(info.bytes, QFileInfo(info.path).size());
        QCOMPARE(cacheFolders(), QStringList());
        QCOMPARE(recordingcheck::sideFileProblem(recordings(), info), QString());
        QVERIFY(playlist_.endsWith(QLatin1String("#EXT-X-ENDLIST\n")));
        QCOMPARE(
            recordingcheck::audioProblem(info, QStringLiteral("mp3"), listedSeconds(playlist_)),
            QString());
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
        standin_ = std::make_unique<StandinServer>();
        standin_->start();
    }

    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        playlist_.clear();
        standin_->clearFaults();
    }

    void cleanupTestCase() { standin_->stop(); }

    void endListCompletes_data() {
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QString>("playlist");
        QTest::newRow("MPEG-TS") << false << "vod.m3u8";
        QTest::newRow("AES-128") << true << "vod.m3u8";
        QTest::newRow("fMP4 with an init section") << false << "fmp4.m3u8";
        QTest::newRow("byte ranges") << false << "ranges.m3u8";
    }

    void endListCompletes() {
        QFETCH(bool, encrypted);
        QFETCH(QString, playlist);
        auto recorder = this->recorder();
        begin(*recorder, QStringLiteral("/hls/%1/%2").arg(station(encrypted), playlist));
        QVERIFY(ended(*recorder));
        QVERIFY2(!recorder->lastError(), qPrintable(recorder->lastError().value_or(QString())));
        checkKeptMp3(*recorder, QStringLiteral("completed"));
        QVERIFY(listedSeconds(playlist_) > 4);
    }

    void liveStopped_data() {
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QString>("playlist");
        QTest::addColumn<QString>("reason");
        QTest::newRow("live") << false << "live.m3u8"
                              << "stopped";
        QTest::newRow("live AES-128") << true << "live.m3u8"
                                      << "stopped";
        QTest::newRow("behind a master playlist") << false << "master.m3u8"
                                                  << "stopped";
        QTest::newRow("six hours") << false << "live.m3u8"
                                   << "duration_limit";
        QTest::newRow("closed") << true << "live.m3u8"
                                << "app_closed";
        QTest::newRow("sleep timer") << false << "master.m3u8"
                                     << "sleep_timer";
    }

    // A live playlist grows while it is recorded; a stop ends it with a final playlist that
    // the encoder reads to its end. The six hours are the real limit, run out on a held clock.
    void liveStopped() {
        QFETCH(bool, encrypted);
        QFETCH(QString, playlist);
        QFETCH(QString, reason);
        const auto clock = std::make_shared<HeldClock>();
        auto recorder =
            this->recorder([&](StreamRecorderSettings &settings) { settings.clock = clock.get(); });
        begin(*recorder, QStringLiteral("/hls/%1/%2").arg(station(encrypted), playlist));
        const QString timer = QStringLiteral("recordingDuration");
        QCOMPARE(clock->delaysOf(timer), QList<std::chrono::milliseconds>{std::chrono::hours(6)});
        QVERIFY(QTest::qWaitFor([&] { return recorder->bytesWritten() > 0; }, 30000));
        if (reason == QLatin1String("duration_limit")) {
            QVERIFY(clock->fire(timer));
            QVERIFY(ended(*recorder));
        } else if (reason == QLatin1String("app_closed")) {
            runCoroutine(recorder->close(), 60s);
        } else {
            runCoroutine(stopRecording(*recorder, reason), 60s);
        }
        QVERIFY(!recorder->isRecording());
        QVERIFY(!recorder->isFinalizing());
        QVERIFY2(!recorder->lastError(), qPrintable(recorder->lastError().value_or(QString())));
        checkKeptMp3(*recorder, reason);
    }

    // While it runs, an HLS recording is named in the journal with its cache folder, and the
    // encoder has begun the part file the journal leads to.
    void journalNamesTheRecordingAndItsCache() {
        auto recorder = this->recorder();
        begin(*recorder, QStringLiteral("/hls/%1/live.m3u8").arg(station(false)));
        QVERIFY(QTest::qWaitFor([&] { return recorder->bytesWritten() > 0; }, 30000));
        const QList<JournalEntry> entries = RecordingJournal(recordings()).entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(QStringList{entries.first().cacheFolder}, cacheFolders());
        QCOMPARE(entries.first().format, QStringLiteral("mp3"));
        QVERIFY(QFileInfo(recordings() + QLatin1Char('/') + entries.first().path +
                          QStringLiteral(".part"))
                    .size() > 0);
        runCoroutine(stopRecording(*recorder, QStringLiteral("stopped")), 60s);
        QVERIFY(recorder->lastRecording());
        QCOMPARE(recorder->lastRecording()->path,
                 recordings() + QLatin1Char('/') + entries.first().path);
        QVERIFY(!QFileInfo::exists(RecordingJournal(recordings()).filePath()));
    }

    // The encoder reaches its output cap (lowered) and ends by itself with code 0 while the
    // archive still runs: "size_limit", the MP3 is kept and the cache deleted.
    void encoderOutputCapIsTheSizeLimit() {
        constexpr qint64 kCap = 40000;
        auto recorder = this->recorder([this](StreamRecorderSettings &settings) {
            settings.startEncoder = cappedEncoder(runner_, kCap);
        });
        begin(*recorder, QStringLiteral("/hls/%1/live.m3u8").arg(station(false)));
        QVERIFY(ended(*recorder));
        QVERIFY2(!recorder->lastError(), qPrintable(recorder->lastError().value_or(QString())));
        QVERIFY(recorder->lastRecording());
        const RecordingInfo info = *recorder->lastRecording();
        QCOMPARE(info.reason, QStringLiteral("size_limit"));
        QVERIFY(info.bytes > 0);
        QVERIFY(info.bytes <= kCap + 4096);
        QCOMPARE(cacheFolders(), QStringList());
        QCOMPARE(recordingcheck::sideFileProblem(recordings(), info), QString());
        // 128 kb/s: 16,000 bytes a second.
        QCOMPARE(recordingcheck::audioProblem(info, QStringLiteral("mp3"),
                                              static_cast<double>(info.bytes) / 16000),
                 QString());
    }

    // The encoder ends with an error after some MP3 (its run is cancelled under it) while
    // the archive runs: "encoding_error"; the partial MP3, its side file and the cache stay.
    void encoderEndingWithAnErrorKeepsTheMp3() {
        std::int64_t session = -1;
        auto recorder = this->recorder([&](StreamRecorderSettings &settings) {
            settings.startEncoder = notedEncoder(runner_, session);
        });
        begin(*recorder, QStringLiteral("/hls/%1/live.m3u8").arg(station(true)));
        QVERIFY(QTest::qWaitFor([&] { return recorder->bytesWritten() > 0; }, 30000));
        QVERIFY(session >= 0);
        runCoroutine(runner_.cancel(session), 10s);
        QVERIFY(ended(*recorder));
        static const QRegularExpression message(
            QStringLiteral(R"(^MP3 encoding ended abnormally \((-?\d+)\); partial MP3 and HLS )"
                           R"(cache were kept$)"));
        const auto match = message.match(recorder->lastError().value_or(QString()));
        QVERIFY2(match.hasMatch(), qPrintable(recorder->lastError().value_or(QString())));
        QVERIFY(match.captured(1).toLongLong() != 0);
        QVERIFY(recorder->lastRecording());
        const RecordingInfo info = *recorder->lastRecording();
        QCOMPARE(info.reason, QStringLiteral("encoding_error"));
        QCOMPARE(cacheFolders().size(), 1);
        QCOMPARE(recordingcheck::sideFileProblem(recordings(), info), QString());
        const recordingcheck::Probe probe = recordingcheck::probe(info.path);
        QCOMPARE(probe.codec, QStringLiteral("mp3"));
        QVERIFY(qAbs(probe.decodedSeconds - static_cast<double>(info.bytes) / 16000) <= 1.0);
    }

    // A segment load that fails ends the recording as "interrupted" with the archive's text;
    // what was archived before is encoded to its end.
    void segmentFailureInterrupts() {
        auto recorder = this->recorder();
        const QString id = station(false);
        begin(*recorder, QStringLiteral("/hls/%1/live.m3u8").arg(id));
        QVERIFY(QTest::qWaitFor([&] { return recorder->bytesWritten() > 0; }, 30000));
        standin_->injectFault(
            {{"kind", "status"}, {"path", "/hls/" + id.toStdString() + "/seg-*"}, {"status", 404}});
        QVERIFY(ended(*recorder));
        QCOMPARE(recorder->lastError().value_or(QString()), QStringLiteral("HLS HTTP 404"));
        checkKeptMp3(*recorder, QStringLiteral("interrupted"));
    }

    void recordsThroughTheProxy_data() {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("http") << "http";
        QTest::newRow("socks4") << "socks4";
        QTest::newRow("socks5") << "socks5";
    }

    // Every load of the archive goes through the recorder's proxy: tinyproxy for HTTP, dante
    // for SOCKS.
    void recordsThroughTheProxy() {
        QFETCH(QString, scheme);
        const bool http = scheme == QLatin1String("http");
        ProxyFixture proxy(http ? ProxyFixture::Kind::Http : ProxyFixture::Kind::Socks);
        proxy.start();
        auto recorder = this->recorder();
        recorder->setProxy(proxy.url(scheme));
        const QString stream = QStringLiteral("/hls/%1/fmp4.m3u8").arg(station(false));
        begin(*recorder, stream);
        QVERIFY(ended(*recorder));
        QVERIFY(proxy.carried(scheme, standin_->port(), stream));
        // The first load and at least the init section and one fragment.
        const QString hop =
            http ? QStringLiteral("GET http://127.0.0.1:") : QStringLiteral("-> 127.0.0.1.");
        QVERIFY(proxy.log().count(hop + QString::number(standin_->port())) >= 3);
        QVERIFY(!recorder->lastError());
        checkKeptMp3(*recorder, QStringLiteral("completed"));
    }

    // The path decides before the content type: an upper-case ".M3U8" answered as audio/mpeg
    // is still recorded as HLS.
    void upperCasePlaylistPathIsHls() {
        QTemporaryDir media;
        testaudio::makeHls(media.path(), 6, 2);
        QFile index(media.filePath(QStringLiteral("index.m3u8")));
        QVERIFY(index.open(QIODevice::ReadOnly));
        const std::string playlist = index.readAll().toStdString();
        LocalHttpServer origin;
        origin.server().set_mount_point("/", media.path().toStdString());
        origin.server().Get("/STREAM.M3U8",
                            [playlist](const httplib::Request &, httplib::Response &response) {
                                response.set_content(playlist, "audio/mpeg");
                            });
        origin.start();
        auto recorder = this->recorder();
        QString failure;
        runCoroutine(startRecording(*recorder, recordings(),
                                    origin.url(QStringLiteral("/STREAM.M3U8")), failure),
                     30s);
        QCOMPARE(failure, QString());
        QVERIFY(ended(*recorder));
        checkKeptMp3(*recorder, QStringLiteral("completed"));
        QVERIFY(qAbs(listedSeconds(playlist_) - 6.0) < 0.5);
    }

    // The archive's 512 MiB total, lowered: the recording ends as "size_limit" and keeps the
    // MP3 of what was archived.
    void archiveSizeLimit() {
        auto recorder =
            this->recorder([](StreamRecorderSettings &settings) { settings.maxBytes = 50000; });
        begin(*recorder, QStringLiteral("/hls/%1/vod.m3u8").arg(station(false)));
        QVERIFY(ended(*recorder));
        QCOMPARE(recorder->lastError().value_or(QString()),
                 QStringLiteral("HLS recording size limit"));
        checkKeptMp3(*recorder, QStringLiteral("size_limit"));
    }

    // Segments that stop coming (the stand-in's stall fault) end the recording as
    // "interrupted" after the lowered without-data limit; the MP3 so far is kept.
    void stallInterrupts() {
        auto recorder =
            this->recorder([](StreamRecorderSettings &settings) { settings.idleTimeout = 1500ms; });
        const QString id = station(false);
        begin(*recorder, QStringLiteral("/hls/%1/live.m3u8").arg(id));
        QVERIFY(QTest::qWaitFor([&] { return recorder->bytesWritten() > 0; }, 30000));
        standin_->injectFault({{"kind", "stall"},
                               {"path", "/hls/" + id.toStdString() + "/*"},
                               {"afterBytes", 10},
                               {"ms", 60000}});
        QVERIFY(ended(*recorder));
        QVERIFY(recorder->lastError());
        checkKeptMp3(*recorder, QStringLiteral("interrupted"));
    }

    // The encoder ends by itself with an error while the archive runs: "encoding_error"; no
    // MP3 was made, so there is no info and the cache stays.
    void encoderFailure() {
        auto recorder = this->recorder([this](StreamRecorderSettings &settings) {
            settings.startEncoder = failingEncoder(runner_);
        });
        begin(*recorder, QStringLiteral("/hls/%1/live.m3u8").arg(station(false)));
        QVERIFY(ended(*recorder));
        QCOMPARE(recorder->lastError().value_or(QString()),
                 QStringLiteral("No MP3 was generated; HLS cache was kept"));
        QVERIFY(!recorder->lastRecording());
        QCOMPARE(cacheFolders().size(), 1);
        for (const QString &file : recordingcheck::filesBelow(recordings())) {
            QVERIFY2(file.contains(QLatin1String(".hls/")), qPrintable(file));
        }
    }

    // An encoder whose return code never comes, not even after its cancel: the save fails
    // once the (shortened) waits have run out; no info, the cache stays and its path is named.
    void encoderThatNeverEndsFailsTheSave() {
        fakeRunner_.setFailReturnCode(true);
        auto recorder = this->recorder([this](StreamRecorderSettings &settings) {
            settings.startEncoder = KitMp3Encoding::starter(fakeRunner_);
            settings.encoderWait = 300ms;
            settings.encoderCancelWait = 300ms;
        });
        begin(*recorder, QStringLiteral("/hls/%1/vod.m3u8").arg(station(false)));
        QVERIFY(ended(*recorder));
        fakeRunner_.setFailReturnCode(false);
        QCOMPARE(cacheFolders().size(), 1);
        const QString error = recorder->lastError().value_or(QString());
        QVERIFY2(error.startsWith(QLatin1String("Failed to save recording: ")) &&
                     error.endsWith(QStringLiteral("; HLS cache is at ") + recordings() + u'/' +
                                    cacheFolders().first()),
                 qPrintable(error));
        QVERIFY(!recorder->lastRecording());
        QVERIFY(fakeRunner_.lastSessionId());
        QVERIFY(fakeRunner_.cancelled().contains(*fakeRunner_.lastSessionId()));
        QVERIFY(recordingcheck::sideFilesBelow(recordings()).isEmpty());
    }

    // A full disk left a hidden cache folder that nothing listed, and the error did not say the
    // disk was full. After room returns, the next start leaves one listed recording and nothing
    // hidden. On a real small file system (mounting one needs root).
    void fullDiskLeavesOnlyARecording() {
        const QString disk = folder_->filePath(QStringLiteral("disk"));
        SmallDisk small(disk, 3 * 1024 * 1024, 160 * 1024);
        if (small.skipReason()) {
            QSKIP(small.skipReason());
        }
        const QString folder = disk + QStringLiteral("/recordings");
        auto recorder = this->recorder();
        QString failure;
        runCoroutine(
            startRecording(*recorder, folder,
                           standin_->url(QStringLiteral("/hls/%1/live.m3u8").arg(station(false))),
                           failure),
            30s);
        QCOMPARE(failure, QString());
        QVERIFY(ended(*recorder));
        const QString error = recorder->lastError().value_or(QString());
        QVERIFY2(error.startsWith(QLatin1String("The disk is full; the recording stopped: ")),
                 qPrintable(error));

        QVERIFY(small.makeRoom());
        runCoroutine(recorder->recoverInterrupted(folder), 90s);
        const QString audio = recordingcheck::onlyRecordingBelow(folder);
        QVERIFY2(!audio.isEmpty(), qPrintable(recordingcheck::filesBelow(folder).join(u' ')));
        QCOMPARE(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        QCOMPARE(recordingcheck::readSideFile(audio + QStringLiteral(".json"))->reason,
                 QStringLiteral("interrupted"));
        const recordingcheck::Probe probe = recordingcheck::probe(audio);
        QCOMPARE(probe.codec, QStringLiteral("mp3"));
        QVERIFY(probe.decodedSeconds > 0);
        QCOMPARE(probe.errors, QString());
    }

    // A runner that gives no session: the archive's save fails with the encoder's text and
    // the recording ends without info, keeping the cache.
    void encoderWithoutSession() {
        fakeRunner_.setGivesSessionIds(false);
        auto recorder = this->recorder([this](StreamRecorderSettings &settings) {
            settings.startEncoder = KitMp3Encoding::starter(fakeRunner_);
        });
        begin(*recorder, QStringLiteral("/hls/%1/vod.m3u8").arg(station(false)));
        QVERIFY(ended(*recorder));
        QCOMPARE(recorder->lastError().value_or(QString()),
                 QStringLiteral("MP3 encoder did not create a session"));
        QVERIFY(!recorder->lastRecording());
        QCOMPARE(cacheFolders().size(), 1);
        QVERIFY(cacheFolders().first().contains(
            QRegularExpression(QStringLiteral(R"(^\d+-[0-9a-f]+\.hls$)"))));
    }
};

QTEST_GUILESS_MAIN(TestStreamRecorderHls)
#include "tst_stream_recorder_hls.moc"
