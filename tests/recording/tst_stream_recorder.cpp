#include "recording/stream_recorder.h"

#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "platform/detached_task.h"
#include "platform/process_ffmpeg_session_runner.h"
#include "recording/kit_mp3_encoding.h"
#include "recording/recording_journal.h"
#include "tests/recording/support/held_clock.h"
#include "tests/recording/support/recording_check.h"
#include "tests/recording/support/small_disk.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"
#include "tests/support/paced_audio_server.h"
#include "tests/support/proxy_fixture.h"
#include "tests/support/scripted_http_peer.h"
#include "tools/standin/server/standin_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr auto kStationId = "st-1";
// Slashes stay in the side file; the file name gets underscores.
constexpr auto kStationName = "Radio a/b";
constexpr int kStandinBytesPerSecond = 8000;
// As first argument this makes main() act as the child process. The URL, the folder and the limit
// in bytes must follow, in that order.
constexpr char kChildFlag[] = "--record-under-file-size-limit";
// The side file of the info in sideFileText().
constexpr char kSideFileWhole[] = "{\"path\":\"/r/2025-03-01/Radio "
                                  "a_b_14-05-09.mp3\",\"stationId\":\"s1\",\"stationName\":\"Radio "
                                  "a/"
                                  "b\",\"format\":\"mp3\",\"reason\":\"stopped\",\"startedAt\":"
                                  "\"2025-03-01T14:05:09.123\",\"bytes\":5,\"seconds\":7}";
// The start here is 14:05:09.123 plus 456 microseconds, written as one fraction, ".123456". The
// quotes in the name are escaped, while the Chinese characters stay as plain UTF-8.
constexpr char kSideFileMicros[] =
    "{\"path\":\"/r/2025-03-01/Radio "
    "a_b_14-05-09.mp3\",\"stationId\":\"s1\",\"stationName\":\"电台 "
    "\\\"1\\\"\",\"format\":\"mp3\",\"reason\":\"stopped\",\"startedAt\":\"2025-03-01T14:05:09."
    "123456\",\"bytes\":5,\"seconds\":7}";

// The encoder starter is built around the given runner, so both callers keep the runner alive
// longer than the recorder that gets these settings.
StreamRecorderSettings defaults(FfmpegSessionRunner &runner) {
    StreamRecorderSettings settings;
    settings.createClient = StreamRecorder::defaultClientFactory();
    settings.startEncoder = KitMp3Encoding::starter(runner);
    return settings;
}

// The folder and the URL are taken by value so that the coroutine owns them across its waits. The
// recorder is only referenced and has to outlive the task.
QCoro::Task<> startRecording(StreamRecorder &recorder, QString folder, QUrl url) {
    co_await recorder.start(std::move(folder), QString::fromLatin1(kStationId),
                            QString::fromUtf8(kStationName), std::move(url));
}

// The failure text of a start that must fail; empty when it began.
QString startFailure(StreamRecorder &recorder, const QString &folder, const QUrl &url) {
    QString text;
    // The lambda captures nothing and gets everything as parameters, because a coroutine keeps its
    // parameters in its own frame but not the captures of its lambda. `text` is a reference,
    // written before this call is expected to return.
    runCoroutine(
        [](StreamRecorder &recorder, QString folder, QUrl url, QString &text) -> QCoro::Task<> {
            // The handler for AppError has to come first, since it reads the text meant for the
            // user; the general one below falls back on what(). An error with an empty text would
            // look like a successful start to the callers.
            try {
                co_await startRecording(recorder, std::move(folder), std::move(url));
            } catch (const AppError &error) {
                text = error.text();
            } catch (const std::exception &error) {
                text = QString::fromUtf8(error.what());
            }
        }(recorder, folder, url, text),
        40s);
    return text;
}

// Empty when the recorder has no recording to hand back. Nothing is caught here, so
// busyRecorderRefuses, which expects stop() to throw, runs a coroutine of its own instead.
std::optional<RecordingInfo> stopRecording(StreamRecorder &recorder, const QString &reason) {
    std::optional<RecordingInfo> info;
    runCoroutine(
        [](StreamRecorder &recorder, QString reason,
           std::optional<RecordingInfo> &info) -> QCoro::Task<> {
            info = co_await recorder.stop(std::move(reason));
        }(recorder, reason, info),
        60s);
    return info;
}

// The child of writeRefusedKeepsWhatWasWritten: records under the file-size limit given last and
// prints what the recorder reports as JSON.
int recordUnderFileSizeLimit(int argc, char **argv) {
    // main() has checked that there are exactly five arguments, so the indexes 2 to 4 used in this
    // function exist. Text that is no number would give a limit of 0.
    const auto bytes = static_cast<rlim_t>(QByteArray(argv[4]).toULongLong());
    // Soft and hard limit are set alike. The limit holds for each file the process writes, not for
    // their sum, and stays until the process ends.
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The write then fails with EFBIG instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    // initTestCase() does not run in the child, so the language has to be set here again.
    l10n::setLanguageOverride(QStringLiteral("en"));
    ProcessFfmpegSessionRunner runner;
    StreamRecorder recorder(defaults(runner));
    const QString folder = QString::fromLocal8Bit(argv[3]);
    // The exit codes tell the parent which step failed: 2 when the recording did not start, 3 when
    // it was still running after 30 seconds. The parent accepts only 0.
    if (!startFailure(recorder, folder, QUrl(QString::fromLocal8Bit(argv[2]))).isEmpty()) {
        return 2;
    }
    // qWaitFor keeps the event loop running while it polls, so the recorder can go on working on
    // this thread.
    if (!QTest::qWaitFor([&] { return !recorder.isRecording(); }, 30000)) {
        return 3;
    }
    // A missing error or recording becomes an empty string here; "hasInfo" is what tells a missing
    // recording apart from one with an empty reason.
    QJsonObject report{
        {QStringLiteral("lastError"), recorder.lastError().value_or(QString())},
        {QStringLiteral("hasInfo"), recorder.lastRecording().has_value()},
        {QStringLiteral("bytes"), static_cast<qint64>(recorder.bytesWritten())},
        {QStringLiteral("reason"),
         recorder.lastRecording() ? recorder.lastRecording()->reason : QString()},
    };
    // The parent parses the whole standard output as one JSON object, so nothing else may be
    // printed there. std::endl also flushes it before the process ends.
    std::cout << QJsonDocument(report).toJson(QJsonDocument::Compact).toStdString() << std::endl;
    return 0;
}

} // namespace

// The recorder's direct path against real origins on 127.0.0.1: a paced tone server, the
// stand-in service and real proxies; every file it leaves is checked with ffprobe and ffmpeg.
class TestStreamRecorder : public QObject {
    Q_OBJECT

private:
    // Holds the tone files for the whole run; two tests read "paced.mp3" from it directly.
    // Declared before the paced server so that the folder is destroyed after it.
    QTemporaryDir media_;
    std::unique_ptr<PacedAudioServer> paced_;
    LocalHttpServer misc_;
    std::unique_ptr<StandinServer> standin_;
    // Replaced by init() for each test row, which also deletes the folder of the row before.
    std::unique_ptr<QTemporaryDir> folder_;
    ProcessFfmpegSessionRunner runner_;
    // Number of stateChanged signals since init(), from the recorders made by recorder(). It lets
    // a test show that a refused call changed no state.
    int changes_ = 0;

    // Names a folder that init() does not create, so tests can check whether the recorder made it.
    // Valid only once init() has run.
    [[nodiscard]] QString recordings() const { return folder_->filePath(QStringLiteral("rec")); }

    // Settings are changed by `tweak` before the recorder is built, since they are handed to its
    // constructor. Tests call this as this->recorder(), because their local variable of the same
    // name hides the method.
    std::unique_ptr<StreamRecorder>
    recorder(const std::function<void(StreamRecorderSettings &)> &tweak = {}) {
        StreamRecorderSettings settings = defaults(runner_);
        if (tweak) {
            tweak(settings);
        }
        auto made = std::make_unique<StreamRecorder>(settings);
        connect(made.get(), &StreamRecorder::stateChanged, this, [this] { ++changes_; });
        return made;
    }

    // Waits until the recording has finalized; false when it still runs after `limit`.
    static bool ended(StreamRecorder &recorder, std::chrono::milliseconds limit = 30s) {
        return QTest::qWaitFor([&] { return !recorder.isRecording(); },
                               static_cast<int>(limit.count()));
    }

    // Returns the path of the first station of this kind in the catalogue. It throws when there is
    // none, so a changed catalogue shows up here and not as a puzzling HTTP error later.
    QString standinStream(StreamKind kind) {
        for (const auto &station : standin_->catalogue().stations()) {
            if (station.kind == kind) {
                return QString::fromStdString(Catalogue::streamPath(station));
            }
        }
        throw std::runtime_error("no such station");
    }

private slots:
    // Runs once before all tests. The language is pinned to English because many tests compare
    // whole error messages.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
        QVERIFY(media_.isValid());
        paced_ = std::make_unique<PacedAudioServer>(media_.path());
        // Answers with whatever status the path asks for, so "/status/206" gives 206. The content
        // type is a supported one, which leaves the status as the only ground for refusing the
        // stream.
        misc_.server().Get(R"(/status/(\d+))",
                           [](const httplib::Request &request, httplib::Response &response) {
                               response.status = std::stoi(request.matches[1]);
                               response.set_content("no", "audio/mpeg");
                           });
        // Mixed case and a charset on purpose: startFailures expects the message to name the type
        // as plain "text/html".
        misc_.server().Get("/page.html", [](const httplib::Request &, httplib::Response &response) {
            response.set_content("<html></html>", "Text/HTML; charset=utf-8");
        });
        misc_.start();
        standin_ = std::make_unique<StandinServer>();
        standin_->start();
    }

    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        changes_ = 0;
        standin_->clearFaults();
    }

    void cleanupTestCase() {
        paced_->stop();
        misc_.stop();
        standin_->stop();
    }

    // With 0 microseconds the time ends in three digits, ".123"; with 456 it ends in six,
    // ".123456".
    void sideFileText_data() {
        QTest::addColumn<int>("micros");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("whole milliseconds") << 0 << "Radio a/b" << QByteArray(kSideFileWhole);
        QTest::newRow("microseconds, quotes and Chinese")
            << 456 << "电台 \"1\"" << QByteArray(kSideFileMicros);
    }

    // Keys in their order, compact, local time with microseconds only when there are some.
    void sideFileText() {
        QFETCH(int, micros);
        QFETCH(QString, name);
        QFETCH(QByteArray, expected);
        RecordingInfo info;
        info.path = QStringLiteral("/r/2025-03-01/Radio a_b_14-05-09.mp3");
        info.stationId = QStringLiteral("s1");
        info.stationName = name;
        info.format = QStringLiteral("mp3");
        info.reason = QStringLiteral("stopped");
        // QDateTime goes no finer than milliseconds, so the microseconds below them travel in a
        // field of their own: 123 ms here and 456 in startedAtMicros together give ".123456".
        info.startedAt = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 123));
        info.startedAtMicros = micros;
        info.bytes = 5;
        info.seconds = 7;
        QCOMPARE(info.toJsonText(), expected);
        QString problem;
        // Reading the expected text back shows that the tests' reader accepts both forms.
        // sideFileReaderIsStrict relies on that, as it only checks refusals.
        const auto read = recordingcheck::parseSideFile(expected, &problem);
        QVERIFY2(read, qPrintable(problem));
        QCOMPARE(read->stationName, name);
        QCOMPARE(read->startedAt, info.startedAt);
        QCOMPARE(read->startedAtMicros, micros);
    }

    // Each row makes one change to kSideFileWhole: `from` is replaced by `to`, and an empty `to`
    // deletes the fragment. Several results are still valid JSON with the same values, and must be
    // refused all the same.
    void sideFileReaderIsStrict_data() {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("keys swapped")
            << QByteArray("\"stationId\":\"s1\",\"stationName\":\"Radio a/b\"")
            << QByteArray("\"stationName\":\"Radio a/b\",\"stationId\":\"s1\"");
        QTest::newRow("white space") << QByteArray("\"bytes\":5") << QByteArray("\"bytes\": 5");
        QTest::newRow("line feed after") << QByteArray("7}") << QByteArray("7}\n");
        QTest::newRow("zero microseconds") << QByteArray(".123\"") << QByteArray(".123000\"");
        QTest::newRow("zone designator") << QByteArray(".123\"") << QByteArray(".123Z\"");
        QTest::newRow("bytes as text")
            << QByteArray("\"bytes\":5") << QByteArray("\"bytes\":\"5\"");
        QTest::newRow("key missing") << QByteArray(",\"seconds\":7") << QByteArray();
        QTest::newRow("unknown reason") << QByteArray("stopped") << QByteArray("paused");
    }

    // The tests' side file reader refuses anything but the exact form.
    void sideFileReaderIsStrict() {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QByteArray text(kSideFileWhole);
        // If the constant changes and a row's fragment no longer occurs in it, this points at the
        // row and not at the reader.
        QVERIFY(text.contains(from));
        text.replace(from, to);
        QVERIFY(!recordingcheck::parseSideFile(text));
    }

    // The metaint rows have the server mix metadata into the audio at that interval, from after
    // every byte to every 16000 bytes. The escaped type decodes to "audio/mpeg; charset=utf-8",
    // and "audio/aacp" has to be recorded as plain "aac".
    void serverEndingTheBodyCompletesWithTheAudioSent_data() {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("seconds");
        QTest::newRow("mp3") << "/tone.mp3?seconds=3"
                             << "mp3" << 3;
        QTest::newRow("mp3 with a charset")
            << "/tone.mp3?seconds=2&type=audio/mpeg%3B%20charset%3Dutf-8"
            << "mp3" << 2;
        QTest::newRow("mp3, metadata after every byte") << "/tone.mp3?seconds=2&metaint=1"
                                                        << "mp3" << 2;
        QTest::newRow("mp3, metaint 1000") << "/tone.mp3?seconds=3&metaint=1000"
                                           << "mp3" << 3;
        QTest::newRow("mp3, metaint 8192") << "/tone.mp3?seconds=3&metaint=8192"
                                           << "mp3" << 3;
        QTest::newRow("aac, metaint 16000") << "/tone.aac?seconds=3&metaint=16000"
                                            << "aac" << 3;
        QTest::newRow("aacp") << "/tone.aac?seconds=2&type=audio/aacp"
                              << "aac" << 2;
    }

    void serverEndingTheBodyCompletesWithTheAudioSent() {
        QFETCH(QString, stream);
        QFETCH(QString, format);
        QFETCH(int, seconds);
        auto recorder = this->recorder();
        // Once the start has returned without an error, the recorder must already have left the
        // connecting state, as the next two checks demand.
        QCOMPARE(startFailure(*recorder, recordings(), paced_->url(stream)), QString());
        QVERIFY(recorder->isRecording());
        QVERIFY(!recorder->isConnecting());
        QVERIFY(ended(*recorder));

        QVERIFY(!recorder->lastError());
        QVERIFY(recorder->lastRecording());
        const RecordingInfo info = *recorder->lastRecording();
        QCOMPARE(info.reason, QStringLiteral("completed"));
        QCOMPARE(info.format, format);
        QCOMPARE(info.stationName, QString::fromUtf8(kStationName));
        // The slash of "Radio a/b" is an underscore in the file name, while the station name
        // checked above keeps it.
        QVERIFY(QFileInfo(info.path).fileName().startsWith(QStringLiteral("Radio a_b_")));
        QVERIFY(info.path.endsWith(u'.' + format));
        QFile audio(info.path);
        QVERIFY(audio.open(QIODevice::ReadOnly));
        const QByteArray recorded = audio.readAll();
        // Sizes are compared first because a mismatch then prints two numbers. The contents must
        // equal the audio without the metadata the server mixed in, so one metadata byte left in
        // the file fails the test.
        QCOMPARE(recorded.size(), paced_->sentAudio().size());
        QVERIFY(recorded == paced_->sentAudio());
        QCOMPARE(info.bytes,
                 static_cast<std::int64_t>(seconds) * PacedAudioServer::kBytesPerSecond);
        // The length is a whole number of seconds measured by the clock, not derived from the
        // bytes, hence the tolerance of one second.
        QVERIFY(qAbs(info.seconds - seconds) <= 1);
        QCOMPARE(recordingcheck::sideFileProblem(recordings(), info), QString());
        QCOMPARE(recordingcheck::audioProblem(info, format, seconds), QString());
        // Stop with nothing recording returns the last recording unchanged.
        const auto again = stopRecording(*recorder, QStringLiteral("stopped"));
        QVERIFY(again);
        QCOMPARE(again->reason, QStringLiteral("completed"));
        // Regression: returning the last recording once emptied it.
        QCOMPARE(recorder->lastRecording()->reason, QStringLiteral("completed"));
    }

    // The row's text chooses the trigger and is also the reason the finished recording has to
    // carry.
    void stopReasons_data() {
        QTest::addColumn<QString>("reason");
        QTest::newRow("user") << "stopped";
        QTest::newRow("another station") << "station_changed";
        QTest::newRow("six hours") << "duration_limit";
        QTest::newRow("closed") << "app_closed";
        QTest::newRow("size limit") << "size_limit";
    }

    // Each ends a live stream by its own trigger and keeps a playable file with its side file.
    // The six hours are the real limit, run out on a held clock.
    void stopReasons() {
        QFETCH(QString, reason);
        // Three seconds of audio, applied only in the size-limit row; the other rows keep the
        // default limit, which they do not come near.
        constexpr std::int64_t kMaxBytes = std::int64_t{3} * PacedAudioServer::kBytesPerSecond;
        // A timer on this clock runs out only when the test fires it. The settings hold a bare
        // pointer, so the clock is declared before the recorder and destroyed after it.
        const auto clock = std::make_shared<HeldClock>();
        auto recorder = this->recorder([&](StreamRecorderSettings &settings) {
            settings.clock = clock.get();
            if (reason == QLatin1String("size_limit")) {
                settings.maxBytes = kMaxBytes;
            }
        });
        QCOMPARE(startFailure(*recorder, recordings(), paced_->url(QStringLiteral("/tone.mp3"))),
                 QString());
        const QString timer = QStringLiteral("recordingDuration");
        // Exactly one duration timer has to be set, with the default six hours, before the test
        // fires it by name.
        QCOMPARE(clock->delaysOf(timer), QList<std::chrono::milliseconds>{std::chrono::hours(6)});
        // Two seconds of audio have to be written before the other triggers act, so that there is
        // something to decode. The size-limit row needs no trigger and simply runs on to its three
        // seconds.
        if (reason != QLatin1String("size_limit")) {
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return recorder->bytesWritten() >=
                           std::int64_t{2} * PacedAudioServer::kBytesPerSecond;
                },
                20000));
        }
        // Filled only in the rows that call stop(). Its text is compared further down with the
        // recording the recorder keeps, so both ways to get the result must agree.
        std::optional<RecordingInfo> returned;
        if (reason == QLatin1String("stopped") || reason == QLatin1String("station_changed")) {
            returned = stopRecording(*recorder, reason);
            QVERIFY(returned);
            // When stop() returns, finalizing has to be over already, without another turn of the
            // event loop.
            QVERIFY(!recorder->isFinalizing());
        } else if (reason == QLatin1String("duration_limit")) {
            QVERIFY(clock->fire(timer));
        } else if (reason == QLatin1String("app_closed")) {
            runCoroutine(recorder->close(), 60s);
        }
        QVERIFY(ended(*recorder));
        QVERIFY(!recorder->isFinalizing());
        QVERIFY(!recorder->isConnecting());
        QVERIFY2(!recorder->lastError(), qPrintable(recorder->lastError().value_or(QString())));
        QVERIFY(recorder->lastRecording());
        const RecordingInfo info = *recorder->lastRecording();
        QCOMPARE(info.reason, reason);
        QCOMPARE(recorder->bytesWritten(), info.bytes);
        if (returned) {
            QCOMPARE(returned->toJsonText(), info.toJsonText());
        }
        if (reason == QLatin1String("size_limit")) {
            // The file may not pass the limit by a single byte, but it may fall short of it by
            // less than four of the server's chunks.
            QVERIFY(info.bytes <= kMaxBytes);
            QVERIFY(info.bytes > kMaxBytes - std::int64_t{4} * PacedAudioServer::kChunkBytes);
        }
        // What was sent before the end is on disk, byte for byte.
        QFile audio(info.path);
        QVERIFY(audio.open(QIODevice::ReadOnly));
        // Only a prefix is asked for, since the server may have sent audio that the recorder had
        // not written when the trigger came.
        QVERIFY(paced_->sentAudio().startsWith(audio.readAll()));
        QCOMPARE(recordingcheck::sideFileProblem(recordings(), info), QString());
        // The expected audio length comes from the bytes on disk, so a slow machine does not
        // disturb the check.
        const double audioSeconds =
            static_cast<double>(info.bytes) / PacedAudioServer::kBytesPerSecond;
        QCOMPARE(recordingcheck::audioProblem(info, QStringLiteral("mp3"), audioSeconds),
                 QString());
        // info.seconds counts whole seconds while the audio length has a fraction, so nearly a
        // second can be lost to rounding; the rest of the 1.2 is slack.
        QVERIFY(qAbs(audioSeconds - static_cast<double>(info.seconds)) <= 1.2);
    }

    // The start of a recording, its day folder and its length come from the clock it is given.
    void timesComeFromTheGivenClock() {
        // Only now() is replaced and always gives the same moment; the timers stay those of
        // HeldClock. It is declared before the recorder, which keeps a pointer to it.
        class StoppedClock : public HeldClock {
        public:
            [[nodiscard]] QDateTime now() const override {
                return QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 123));
            }
        } clock;
        auto recorder =
            this->recorder([&clock](StreamRecorderSettings &settings) { settings.clock = &clock; });
        QCOMPARE(startFailure(*recorder, recordings(), paced_->url(QStringLiteral("/tone.mp3"))),
                 QString());
        QVERIFY(QTest::qWaitFor([&] { return recorder->bytesWritten() > 0; }, 20000));
        const auto info = stopRecording(*recorder, QStringLiteral("stopped"));
        QVERIFY(info);
        QCOMPARE(info->startedAt, clock.now());
        // Start and end read the same moment, so the length is 0 although audio was written. A
        // recorder that asked the system clock would give today's folder and start time.
        QCOMPARE(info->seconds, std::int64_t(0));
        QVERIFY2(info->path.startsWith(recordings() + QStringLiteral("/2025-03-01/")),
                 qPrintable(info->path));
        QVERIFY(info->toJsonText().contains("\"startedAt\":\"2025-03-01T14:05:09.123\""));
    }

    // While it runs, a recording is named in the recordings folder's journal, so one that a kill
    // cuts off can be told from the files a failed recording keeps on purpose.
    void journalNamesTheRecordingWhileItRuns() {
        auto recorder = this->recorder();
        QCOMPARE(startFailure(*recorder, recordings(), paced_->url(QStringLiteral("/tone.mp3"))),
                 QString());
        // A second journal object on the same folder stands in for the next run of the app. It is
        // read right after the start, before the test waits for any audio.
        const QList<JournalEntry> entries = RecordingJournal(recordings()).entries();
        QCOMPARE(entries.size(), 1);
        const JournalEntry &entry = entries.first();
        // The journal holds the final path, relative to the recordings folder. While the recording
        // runs, the file bears that name with ".part" added.
        QVERIFY(QFileInfo::exists(recordings() + QLatin1Char('/') + entry.path +
                                  QStringLiteral(".part")));
        QCOMPARE(entry.stationId, QString::fromLatin1(kStationId));
        QCOMPARE(entry.stationName, QString::fromUtf8(kStationName));
        QCOMPARE(entry.format, QStringLiteral("mp3"));
        // Empty for a stream that is written straight to its file, as here.
        QCOMPARE(entry.cacheFolder, QString());
        QVERIFY(QTest::qWaitFor([&] { return recorder->bytesWritten() > 0; }, 20000));

        const std::optional<RecordingInfo> info =
            stopRecording(*recorder, QStringLiteral("stopped"));
        QVERIFY(info);
        // The name noted at the start has to be the name the file ends up with, otherwise recovery
        // would look for the wrong file.
        QCOMPARE(recordings() + QLatin1Char('/') + entry.path, info->path);
        QCOMPARE(entry.startedAt, info->startedAt);
        QCOMPARE(entry.startedAtMicros, info->startedAtMicros);
        // Once its last entry is gone the journal file itself is removed, not left behind empty.
        QVERIFY(!QFileInfo::exists(RecordingJournal(recordings()).filePath()));
    }

    // Recovery run while a recording was going released the recording's own path once too often.
    void recoveryDuringARecordingKeepsItsPath() {
        auto recorder = this->recorder();
        QCOMPARE(startFailure(*recorder, recordings(), paced_->url(QStringLiteral("/tone.mp3"))),
                 QString());
        const QList<JournalEntry> entries = RecordingJournal(recordings()).entries();
        QCOMPARE(entries.size(), 1);
        // Noted before recovery runs, to compare with the path the finished recording gets.
        const QString path = recordings() + QLatin1Char('/') + entries.first().path;
        QVERIFY(QTest::qWaitFor([&] { return recorder->bytesWritten() > 0; }, 20000));

        // The journal names the running recording just as it would name one that was cut off, so
        // recovery has to tell them apart and leave this one running.
        runCoroutine(recorder->recoverInterrupted(recordings()));
        QVERIFY(recorder->isRecording());
        const std::optional<RecordingInfo> info =
            stopRecording(*recorder, QStringLiteral("stopped"));
        QVERIFY(info);
        QCOMPARE(info->path, path);
        QVERIFY(QFileInfo::exists(path));
    }

    // A stream that stops sending (the stand-in's stall fault) ends as "interrupted" once the
    // lowered without-data limit has passed; what came before is kept.
    void stallInterrupts() {
        const QString stream = standinStream(StreamKind::Mp3);
        // The server sends 24000 bytes and then stays silent for 60 seconds. That is longer than
        // the 1.5 seconds without data allowed below and longer than ended() waits, so only the
        // recorder's own limit can end this in time.
        standin_->injectFault({{"kind", "stall"},
                               {"path", stream.toStdString()},
                               {"afterBytes", 24000},
                               {"ms", 60000}});
        auto recorder =
            this->recorder([](StreamRecorderSettings &settings) { settings.idleTimeout = 1500ms; });
        QCOMPARE(startFailure(*recorder, recordings(), standin_->url(stream)), QString());
        QVERIFY(ended(*recorder));
        QVERIFY(recorder->lastRecording());
        const RecordingInfo info = *recorder->lastRecording();
        QCOMPARE(info.reason, QStringLiteral("interrupted"));
        QVERIFY(recorder->lastError());
        // Every byte sent before the stall is kept, 24000 in all, which is 3 seconds at 8000 bytes
        // a second.
        QCOMPARE(info.bytes, 24000);
        QCOMPARE(recordingcheck::sideFileProblem(recordings(), info), QString());
        QCOMPARE(
            recordingcheck::audioProblem(info, QStringLiteral("mp3"),
                                         static_cast<double>(info.bytes) / kStandinBytesPerSecond),
            QString());
    }

    // A body cut short (chunked, closed without its last chunk) is a read failure: the
    // recording ends as "interrupted" and keeps what came before.
    void truncatedBodyInterrupts() {
        QFile tone(media_.filePath(QStringLiteral("paced.mp3")));
        QVERIFY(tone.open(QIODevice::ReadOnly));
        const QByteArray audio = tone.read(qint64{3} * PacedAudioServer::kBytesPerSecond);
        // One chunk: its size in hexadecimal, a line break, the data, a line break. The closing
        // chunk of size 0 is left out, so the close counts as an error here and not as the normal
        // end that gives "completed".
        ScriptedHttpPeer peer("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n" +
                                  QByteArray::number(audio.size(), 16) + "\r\n" + audio + "\r\n",
                              ScriptedHttpPeer::After::Close);
        auto recorder = this->recorder();
        QCOMPARE(startFailure(*recorder, recordings(), peer.url(QStringLiteral("/cut.mp3"))),
                 QString());
        QVERIFY(ended(*recorder));
        QVERIFY(recorder->lastRecording());
        const RecordingInfo info = *recorder->lastRecording();
        QCOMPARE(info.reason, QStringLiteral("interrupted"));
        QVERIFY(recorder->lastError());
        // The chunk itself arrived whole, so none of its audio may be lost to the read failure.
        QCOMPARE(info.bytes, audio.size());
        QCOMPARE(recordingcheck::sideFileProblem(recordings(), info), QString());
        QCOMPARE(recordingcheck::audioProblem(info, QStringLiteral("mp3"), 3.0), QString());
    }

    // A total of exactly the size limit is still written (the stream then stalls).
    void exactlyTheSizeLimitIsWritten() {
        QFile tone(media_.filePath(QStringLiteral("paced.mp3")));
        QVERIFY(tone.open(QIODevice::ReadOnly));
        const QByteArray audio = tone.read(PacedAudioServer::kBytesPerSecond);
        // The promised length has to stay larger than the audio sent. With the connection held
        // open, the recorder then goes on waiting for more and does not see a finished body.
        ScriptedHttpPeer peer("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n"
                              "Content-Length: 100000\r\n\r\n" +
                                  audio,
                              ScriptedHttpPeer::After::Hold);
        // The limit equals the audio to the byte. The short limit without data then ends the
        // recording after a second of silence.
        auto recorder = this->recorder([&](StreamRecorderSettings &settings) {
            settings.maxBytes = audio.size();
            settings.idleTimeout = 1s;
        });
        QCOMPARE(startFailure(*recorder, recordings(), peer.url(QStringLiteral("/s.mp3"))),
                 QString());
        QVERIFY(ended(*recorder));
        QVERIFY(recorder->lastRecording());
        const RecordingInfo info = *recorder->lastRecording();
        QCOMPARE(info.bytes, audio.size());
        // The reason shows that reaching the limit exactly does not yet end a recording:
        // "size_limit" here would mean that the comparison is off by one.
        QCOMPARE(info.reason, QStringLiteral("interrupted"));
        QCOMPARE(recordingcheck::sideFileProblem(recordings(), info), QString());
        QCOMPARE(recordingcheck::audioProblem(info, QStringLiteral("mp3"), 1.0), QString());
    }

    // The day folder vanishes while recording: the part file cannot take its final name, so
    // the recording ends with the save failure and without info.
    void failedSaveIsReported() {
        auto recorder = this->recorder();
        QCOMPARE(startFailure(*recorder, recordings(), paced_->url(QStringLiteral("/tone.mp3"))),
                 QString());
        QVERIFY(QTest::qWaitFor(
            [&] { return recorder->bytesWritten() >= PacedAudioServer::kBytesPerSecond; }, 20000));
        // The day folder is looked up and not computed from today's date, so the test does not
        // depend on the time it runs.
        const QStringList days = QDir(recordings()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(days.size(), 1);
        // On Unix an open file can still be written after it is deleted, so the trouble shows up
        // only when the file is to be renamed.
        QVERIFY(QDir(recordings() + u'/' + days.first()).removeRecursively());
        // stop() reports the failed save by returning nothing; it does not throw. The cause is
        // found in lastError().
        QVERIFY(!stopRecording(*recorder, QStringLiteral("stopped")));
        QVERIFY(!recorder->isRecording());
        QVERIFY(!recorder->lastRecording());
        const QString error = recorder->lastError().value_or(QString());
        // The prefix is 31 characters long, so a longer text means that a reason follows it.
        QVERIFY2(error.startsWith(QLatin1String("Failed to save recording file: ")) &&
                     error.size() > 31,
                 qPrintable(error));
        QCOMPARE(recordingcheck::filesBelow(recordings()), QStringList());
    }

    // The limits a recorder has unless a test lowers them.
    void defaultLimits() {
        // 536870912 bytes are 512 * 1024 * 1024, or 512 MiB, and 30000 milliseconds are 30
        // seconds. The tests that lower a limit set it on their own copy of the settings.
        const StreamRecorderSettings settings;
        QCOMPARE(settings.maxBytes, std::int64_t{536870912});
        QCOMPARE(settings.maxDuration, std::chrono::milliseconds(std::chrono::hours(6)));
        QCOMPARE(settings.idleTimeout, std::chrono::milliseconds(30000));
    }

    // The start succeeds because the response itself is fine. A body without audio is then no
    // error, yet it yields no recording and no file, and a later stop() returns nothing.
    void streamWithoutAudioLeavesNothing() {
        auto recorder = this->recorder();
        QCOMPARE(startFailure(*recorder, recordings(), paced_->url(QStringLiteral("/empty.mp3"))),
                 QString());
        QVERIFY(ended(*recorder));
        QVERIFY(!recorder->lastRecording());
        QVERIFY(!recorder->lastError());
        QCOMPARE(recordingcheck::filesBelow(recordings()), QStringList());
        QVERIFY(!stopRecording(*recorder, QStringLiteral("stopped")));
    }

    void startFailures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << "/status/404"
                             << "Recording HTTP 404";
        // 206 is a success status in HTTP, but the recorder still refuses it.
        QTest::newRow("206") << "/status/206"
                             << "Recording HTTP 206";
        QTest::newRow("html") << "/page.html"
                              << "Unsupported recording type text/html; MP3/AAC/HLS are "
                                 "supported";
    }

    void startFailures() {
        QFETCH(QString, path);
        QFETCH(QString, message);
        auto recorder = this->recorder();
        // The same message has to reach the caller as the error thrown and stay readable
        // afterwards through lastError().
        QCOMPARE(startFailure(*recorder, recordings(), misc_.url(path)), message);
        QCOMPARE(recorder->lastError().value_or(QString()), message);
        QVERIFY(!recorder->isConnecting());
        QVERIFY(!recorder->isRecording());
        // A refused stream does not even create the recordings folder.
        QVERIFY(!QFileInfo::exists(recordings()));
    }

    // Each start forgets the last recording and its failure, even a start that then fails.
    void startForgetsTheLastRecording() {
        auto recorder = this->recorder();
        QCOMPARE(startFailure(*recorder, recordings(),
                              paced_->url(QStringLiteral("/tone.mp3?seconds=1"))),
                 QString());
        QVERIFY(ended(*recorder));
        QVERIFY(recorder->lastRecording());
        // A recording exists at this point, so the empty lastRecording() below shows that the
        // failing start dropped it. Its files on disk are untouched.
        QCOMPARE(startFailure(*recorder, recordings(), misc_.url(QStringLiteral("/status/404"))),
                 QStringLiteral("Recording HTTP 404"));
        QVERIFY(!recorder->lastRecording());
        QCOMPARE(recorder->lastError().value_or(QString()), QStringLiteral("Recording HTTP 404"));
        QCOMPARE(startFailure(*recorder, recordings(),
                              paced_->url(QStringLiteral("/tone.mp3?seconds=1"))),
                 QString());
        // Checked while the third recording may still be running: the error of the failed start is
        // cleared by the new start, not by its end.
        QVERIFY(!recorder->lastError());
        QVERIFY(ended(*recorder));
        // The first and the third start each left a recording, and the failed one between them
        // added nothing.
        const QStringList sides = recordingcheck::sideFilesBelow(recordings());
        QCOMPARE(sides.size(), 2);
        for (const QString &side : sides) {
            const auto info = recordingcheck::readSideFile(side);
            QVERIFY(info);
            QCOMPARE(recordingcheck::sideFileProblem(recordings(), *info), QString());
            QCOMPARE(recordingcheck::audioProblem(*info, QStringLiteral("mp3"), 1.0), QString());
        }
    }

    void responseWithoutContentTypeIsRefused() {
        // Without a Content-Type header the message names the type as "null", and the body is not
        // examined to guess a format.
        ScriptedHttpPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd",
                              ScriptedHttpPeer::After::Close);
        auto recorder = this->recorder();
        QCOMPARE(startFailure(*recorder, recordings(), peer.url(QStringLiteral("/stream"))),
                 QStringLiteral("Unsupported recording type null; MP3/AAC/HLS are supported"));
        QVERIFY(!QFileInfo::exists(recordings()));
    }

    // Each address is turned down for one thing alone: its scheme, the user name in front of the
    // host, or the missing host.
    void refusedUrlsChangeNothing_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("ftp") << "ftp://127.0.0.1/a.mp3";
        QTest::newRow("user information") << "http://me@127.0.0.1/a.mp3";
        QTest::newRow("no host") << "http:///a.mp3";
    }

    void refusedUrlsChangeNothing() {
        QFETCH(QString, url);
        auto recorder = this->recorder();
        QCOMPARE(startFailure(*recorder, recordings(), QUrl(url)),
                 QStringLiteral("Unsupported stream URL"));
        // In contrast to a refused response in startFailures, a refused URL is not remembered as
        // the last error and sends no stateChanged signal. Only the caller learns of it.
        QVERIFY(!recorder->lastError());
        QCOMPARE(changes_, 0);
    }

    void busyRecorderRefuses() {
        // Takes the connection and never answers, which keeps the recorder connecting for as long
        // as the test needs.
        ScriptedHttpPeer silent("", ScriptedHttpPeer::After::Hold);
        auto recorder = this->recorder();
        // "pending" means that the start is still waiting, empty that it began, and other text
        // that it failed. The detached start holds a reference to this variable.
        QString failure = QStringLiteral("pending");
        runDetachedStart(*recorder, silent.url(QStringLiteral("/x.mp3")), failure);
        QVERIFY(recorder->isConnecting());
        QCOMPARE(startFailure(*recorder, recordings(), paced_->url(QStringLiteral("/tone.mp3"))),
                 QStringLiteral("A recording is already in progress"));
        QString stopFailure;
        // Needs its own coroutine because stop() throws while the recorder is connecting; it
        // neither waits for the connection nor cancels it.
        runCoroutine(
            [](StreamRecorder &recorder, QString &text) -> QCoro::Task<> {
                try {
                    co_await recorder.stop();
                } catch (const StateError &error) {
                    text = error.text();
                }
            }(*recorder, stopFailure),
            5s);
        QCOMPARE(stopFailure, QStringLiteral("Recorder is connecting. Please wait."));
        // Closing aborts the connection; the pending start fails with it.
        runCoroutine(recorder->close(), 5s);
        // Lets the detached start run to its end, after which it no longer writes to `failure`.
        // The next check rules out the empty text that would mean the recording had begun.
        QVERIFY(QTest::qWaitFor([&] { return failure != QLatin1String("pending"); }, 5000));
        QVERIFY(!failure.isEmpty());
        QVERIFY(!recorder->isConnecting());
        QCOMPARE(recorder->lastError().value_or(QString()), failure);
    }

    // A refused write left a hidden ".part" file that nothing listed, recovered or removed.
    // Now what was written is kept like an interrupted recording, cut after its last whole
    // frame, or nothing is left when no whole frame was written.
    void writeRefusedKeepsWhatWasWritten_data() {
        // Limits in bytes. 20000 leaves room for many whole frames, while 300 ends before the
        // first one is complete.
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("kept");
        QTest::newRow("audio written") << 20000 << true;
        QTest::newRow("nothing playable written") << 300 << false;
    }

    void writeRefusedKeepsWhatWasWritten() {
        QFETCH(int, limit);
        QFETCH(bool, kept);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kChildFlag),
                     paced_->url(QStringLiteral("/tone.mp3")).toString(), recordings(),
                     QString::number(limit)});
        // Blocks without running the event loop, so the paced server has to answer the child from
        // a thread of its own.
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QJsonObject report =
            QJsonDocument::fromJson(child.readAllStandardOutput().trimmed()).object();
        // The system's reason reaches the user.
        QVERIFY2(report.value(QStringLiteral("lastError"))
                     .toString()
                     .contains(QLatin1String("File too large")),
                 qPrintable(report.value(QStringLiteral("lastError")).toString()));
        QCOMPARE(report.value(QStringLiteral("hasInfo")).toBool(), kept);
        const QStringList files = recordingcheck::filesBelow(recordings());
        if (!kept) {
            QCOMPARE(files, QStringList());
            return;
        }
        QCOMPARE(report.value(QStringLiteral("reason")).toString(), QStringLiteral("interrupted"));
        QCOMPARE(recordingcheck::sideFilesBelow(recordings()).size(), 1);
        // A side file is named after its audio file with ".json" added. Cutting those 5 characters
        // turns "x.mp3.json" into "x.mp3".
        const QString audio = recordingcheck::sideFilesBelow(recordings()).first().chopped(5);
        // The audio and its side file, and no ".part" file besides.
        QCOMPARE(files.size(), 2);
        QVERIFY(QFileInfo(audio).size() <= limit);
        // The count the recorder reports has to follow the cut after the last whole frame, and so
        // does the count in the side file below. A count of the bytes once written would be too
        // large.
        QCOMPARE(QFileInfo(audio).size(), report.value(QStringLiteral("bytes")).toInteger());
        QCOMPARE(recordingcheck::readSideFile(audio + QStringLiteral(".json"))->bytes,
                 QFileInfo(audio).size());
        // Decoding without errors shows that the cut fell on a frame boundary; half a frame at the
        // end would be reported here.
        const recordingcheck::Probe probe = recordingcheck::probe(audio);
        QCOMPARE(probe.codec, QStringLiteral("mp3"));
        QVERIFY(probe.decodedSeconds > 0.5);
        QCOMPARE(probe.errors, QString());
    }

    // A full disk left a hidden ".part" file, and the error did not say the disk was full.
    // On a real small file system (mounting one needs root).
    void fullDiskKeepsWhatWasWritten() {
        const QString disk = folder_->filePath(QStringLiteral("disk"));
        // Room for a few seconds of the stream.
        SmallDisk small(disk, 3 * 1024 * 1024, 96 * 1024);
        if (small.skipReason()) {
            QSKIP(small.skipReason());
        }
        const QString folder = disk + QStringLiteral("/recordings");
        auto recorder = this->recorder();
        QCOMPARE(startFailure(*recorder, folder, paced_->url(QStringLiteral("/tone.mp3"))),
                 QString());
        QVERIFY(ended(*recorder, 60s));
        const QString error = recorder->lastError().value_or(QString());
        QVERIFY2(error.startsWith(QLatin1String("The disk is full; the recording stopped: ")),
                 qPrintable(error));

        // Space returns, and the app starts again.
        QVERIFY(small.makeRoom());
        // The same recorder plays the part of the restarted app. The checks after this hold
        // whether the file was finished when the disk filled up or only now by recovery.
        runCoroutine(recorder->recoverInterrupted(folder), 60s);
        const QString audio = recordingcheck::onlyRecordingBelow(folder);
        QVERIFY2(!audio.isEmpty(), qPrintable(recordingcheck::filesBelow(folder).join(u' ')));
        QCOMPARE(recordingcheck::readSideFile(audio + QStringLiteral(".json"))->reason,
                 QStringLiteral("interrupted"));
        const recordingcheck::Probe probe = recordingcheck::probe(audio);
        QCOMPARE(probe.codec, QStringLiteral("mp3"));
        QVERIFY(probe.decodedSeconds > 1);
        QCOMPARE(probe.errors, QString());
    }

    void recordsThroughTheProxy_data() {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("http") << "http";
        QTest::newRow("socks4") << "socks4";
        QTest::newRow("socks5") << "socks5";
    }

    void recordsThroughTheProxy() {
        QFETCH(QString, scheme);
        // One fixture serves both SOCKS versions; the scheme in the proxy's URL decides which of
        // them the recorder speaks.
        ProxyFixture proxy(scheme == QLatin1String("http") ? ProxyFixture::Kind::Http
                                                           : ProxyFixture::Kind::Socks);
        proxy.start();
        auto recorder = this->recorder();
        recorder->setProxy(proxy.url(scheme));
        QCOMPARE(startFailure(*recorder, recordings(),
                              paced_->url(QStringLiteral("/tone.mp3?seconds=2"))),
                 QString());
        QVERIFY(ended(*recorder));
        // Needed because the server could also be reached directly: a recorder that ignored its
        // proxy would pass all the other checks.
        QVERIFY(proxy.carried(scheme, paced_->port(), QStringLiteral("/tone.mp3")));
        QVERIFY(recorder->lastRecording());
        const RecordingInfo info = *recorder->lastRecording();
        QCOMPARE(info.reason, QStringLiteral("completed"));
        QCOMPARE(recordingcheck::sideFileProblem(recordings(), info), QString());
        QCOMPARE(recordingcheck::audioProblem(info, QStringLiteral("mp3"), 2.0), QString());
    }

private:
    // Defined after the class because it needs startAndNote(), which follows the class too.
    static void runDetachedStart(StreamRecorder &recorder, const QUrl &url, QString &failure);
};

namespace {

// Like startFailure(), but for a start that nobody waits for. The folder and the URL are owned by
// the coroutine, while the recorder and `failure` belong to the caller and have to live until it
// ends.
QCoro::Task<> startAndNote(StreamRecorder &recorder, QString folder, QUrl url, QString &failure) {
    try {
        co_await startRecording(recorder, std::move(folder), std::move(url));
        failure.clear();
    } catch (const std::exception &error) {
        // The test compares this with lastError(), so what() has to carry the same text the
        // recorder reports.
        failure = QString::fromUtf8(error.what());
    }
}

} // namespace

// Starts a recording without waiting for its outcome, which arrives later in `failure`. The folder
// name is only a placeholder, as the start is meant to fail before a stream is accepted.
void TestStreamRecorder::runDetachedStart(StreamRecorder &recorder, const QUrl &url,
                                          QString &failure) {
    // Tasks start eagerly: this returns at the first wait, with the recorder connecting.
    runDetached(&recorder,
                startAndNote(recorder, QDir::tempPath() + QStringLiteral("/unused-recordings"), url,
                             failure));
}

int main(int argc, char **argv) {
    // Decided before the application object is made, because the child makes its own and a process
    // may have only one. Other arguments go on to Qt Test, so a single test can still be chosen by
    // name.
    if (argc == 5 && qstrcmp(argv[1], kChildFlag) == 0) {
        return recordUnderFileSizeLimit(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestStreamRecorder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stream_recorder.moc"
