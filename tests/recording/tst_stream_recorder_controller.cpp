#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "core/api/radio_api.h"
#include "core/radio_controller.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "platform/testing/memory_preferences_store.h"
#include "recording/stream_recorder.h"
#include "tests/core/support/controller_test_services.h"
#include "tests/core/support/hurried_clock.h"
#include "tests/recording/support/recording_check.h"
#include "tests/support/coro_test.h"
#include "tests/support/proxy_fixture.h"
#include "tests/support/silent_mpv_player.h"
#include "tools/standin/server/catalogue.h"
#include "tools/standin/server/standin_server.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// The stand-in's MP3 and AAC streams are 64 kb/s; an HLS recording's MP3 is 128 kb/s.
constexpr double kStandinBytesPerSecond = 8000;
constexpr double kEncodedBytesPerSecond = 16000;

QCoro::Task<> playStation(RadioController &controller, const Station &station) {
    // Built outside the coroutine body: GCC 12 cannot brace-initialise a list inside one.
    return controller.play(station, QList<Station>{station});
}

} // namespace

Q_DECLARE_METATYPE(StreamKind)

// What ends a recording from the controller's side, each by its real trigger: another station,
// the sleep timer, the service disabling the station, the controller's end, the user's toggle
// and the host's quit. The controller runs on the real player against the stand-in service.
class TestStreamRecorderController : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<StandinServer> standin_;
    std::unique_ptr<QTemporaryDir> folder_;
    BinaryMessenger messenger_;
    MemoryPreferencesStore preferences_;
    std::unique_ptr<RadioController> controller_;
    HurriedClock *clock_ = nullptr;

    [[nodiscard]] QString recordings() const {
        return folder_->filePath(QStringLiteral("documents/recordings"));
    }

    void makeController(bool hurried) {
        std::unique_ptr<Clock> clock;
        if (hurried) {
            auto owned = std::make_unique<HurriedClock>();
            clock_ = owned.get();
            clock = std::move(owned);
        }
        controller_ = std::make_unique<RadioController>(
            std::make_unique<RadioApi>(standin_->url()),
            testcontroller::services(silentMpvPlayer(), preferences_, messenger_,
                                     testcontroller::foldersIn(folder_->path()), std::move(clock)));
    }

    Station station(StreamKind kind, int skip = 0) {
        for (const auto &station : standin_->catalogue().stations()) {
            if (station.kind == kind && skip-- == 0) {
                return Station::fromJson(Catalogue::toJson(station, standin_->origin()));
            }
        }
        throw std::runtime_error("no such station");
    }

    // Plays `station` and starts recording it; returns once some audio is on disk.
    void playAndRecord(const Station &station) {
        runCoroutine(playStation(*controller_, station), 30s);
        QVERIFY(controller_->player().playing());
        runCoroutine(controller_->toggleRecording(), 30s);
        QVERIFY(controller_->recorder().isRecording());
        QVERIFY(
            QTest::qWaitFor([&] { return controller_->recorder().bytesWritten() > 16000; }, 20000));
    }

    // The one recording on disk ended with `reason`, without a failure, and plays for as long
    // as the audio sent. `kept`: the recorder still reports it as its last recording.
    void checkRecording(const QString &reason, const QString &stationId, bool kept = true,
                        double bytesPerSecond = kStandinBytesPerSecond) {
        const QStringList sides = recordingcheck::sideFilesBelow(recordings());
        QCOMPARE(sides.size(), 1);
        QString problem;
        const auto info = recordingcheck::readSideFile(sides.first(), &problem);
        QVERIFY2(info, qPrintable(problem));
        QCOMPARE(info->reason, reason);
        QCOMPARE(info->stationId, stationId);
        QVERIFY(info->path.startsWith(recordings() + u'/'));
        QCOMPARE(recordingcheck::sideFileProblem(recordings(), *info), QString());
        QCOMPARE(recordingcheck::audioProblem(*info, info->format,
                                              static_cast<double>(info->bytes) / bytesPerSecond),
                 QString());
        // No HLS cache is left.
        QCOMPARE(QDir(recordings()).entryList({QStringLiteral("*.hls")}, QDir::Dirs),
                 QStringList());
        if (!controller_) {
            return;
        }
        const StreamRecorder &recorder = controller_->recorder();
        QVERIFY(!recorder.isRecording());
        QVERIFY2(!recorder.lastError(), qPrintable(recorder.lastError().value_or(QString())));
        QCOMPARE(recorder.lastRecording().has_value(), kept);
        if (kept) {
            QCOMPARE(recordingcheck::sideFileProblem(recordings(), *recorder.lastRecording()),
                     QString());
        }
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
        standin_ = std::make_unique<StandinServer>();
        standin_->start();
        MethodChannel(&messenger_, QStringLiteral("quil/ios"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(EncodableValue::array());
            });
    }

    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        standin_->clearFaults();
        clock_ = nullptr;
    }

    void cleanup() { controller_.reset(); }

    void cleanupTestCase() { standin_->stop(); }

    void toggleStopsWithStopped() {
        makeController(false);
        const Station mp3 = station(StreamKind::Mp3);
        playAndRecord(mp3);
        runCoroutine(controller_->toggleRecording(), 30s);
        QVERIFY(!controller_->recorder().isRecording());
        QVERIFY(controller_->recorder().lastRecording());
        checkRecording(QStringLiteral("stopped"), mp3.id());
        // Playing the same station again keeps its last recording.
        runCoroutine(playStation(*controller_, mp3), 30s);
        QVERIFY(controller_->recorder().lastRecording());
    }

    // An HLS station is archived and encoded by the controller's own FFmpeg runner.
    void hlsStationRecordsOneMp3() {
        makeController(false);
        const Station hls = station(StreamKind::Hls);
        playAndRecord(hls);
        runCoroutine(controller_->toggleRecording(), 60s);
        checkRecording(QStringLiteral("stopped"), hls.id(), true, kEncodedBytesPerSecond);
        QCOMPARE(controller_->recorder().lastRecording()->format, QStringLiteral("mp3"));
    }

    void nothingToRecordIsRefused() {
        makeController(false);
        QString refusal;
        runCoroutine(
            [](RadioController &controller, QString &refusal) -> QCoro::Task<> {
                try {
                    co_await controller.toggleRecording();
                } catch (const StateError &error) {
                    refusal = error.text();
                }
            }(*controller_, refusal),
            10s);
        QCOMPARE(refusal, QStringLiteral("Play a station first."));
    }

    void anotherStationStopsWithStationChanged() {
        makeController(false);
        const Station aac = station(StreamKind::Aac);
        playAndRecord(aac);
        runCoroutine(playStation(*controller_, station(StreamKind::Mp3)), 30s);
        QVERIFY(!controller_->recorder().isRecording());
        // The other station's playing forgets the last recording.
        checkRecording(QStringLiteral("station_changed"), aac.id(), false);
    }

    void sleepTimerStopsWithSleepTimer() {
        makeController(true);
        const Station mp3 = station(StreamKind::Mp3);
        playAndRecord(mp3);
        // The recorder times its limit on the controller's clock.
        QCOMPARE(clock_->delaysOf(QStringLiteral("recordingDuration")),
                 QList<std::chrono::milliseconds>{std::chrono::hours(6)});
        controller_->playback().sleep(30);
        QCOMPARE(clock_->delaysOf(QStringLiteral("sleep")),
                 QList<std::chrono::milliseconds>{std::chrono::minutes(30)});
        QVERIFY(QTest::qWaitFor([&] { return !controller_->recorder().isRecording(); }, 30000));
        QVERIFY(!controller_->playback().playbackWanted());
        checkRecording(QStringLiteral("sleep_timer"), mp3.id());
    }

    void disabledStationStopsWithStationDisabled() {
        makeController(false);
        const Station mp3 = station(StreamKind::Mp3, 1);
        playAndRecord(mp3);
        standin_->injectFault({{"kind", "disable"}, {"station", mp3.id().toStdString()}});
        runCoroutine(
            [](RadioController &controller) -> QCoro::Task<> {
                co_await controller.refreshStationVisibility(true);
            }(*controller_),
            30s);
        QVERIFY(!controller_->recorder().isRecording());
        QVERIFY(!controller_->playback().station());
        checkRecording(QStringLiteral("station_disabled"), mp3.id());
    }

    void closingTheControllerStopsWithAppClosed() {
        makeController(false);
        const Station mp3 = station(StreamKind::Mp3, 2);
        playAndRecord(mp3);
        StreamRecorder &recorder = controller_->recorder();
        controller_->dispose();
        QVERIFY(QTest::qWaitFor([&] { return !recorder.isRecording(); }, 30000));
        checkRecording(QStringLiteral("app_closed"), mp3.id());
    }

    // The app's end does not wait for the recorder: a controller destroyed at once still
    // leaves the recording under its final name with its side file.
    void destroyingTheControllerKeepsTheRecording() {
        makeController(false);
        const Station aac = station(StreamKind::Aac, 1);
        playAndRecord(aac);
        controller_.reset();
        checkRecording(QStringLiteral("app_closed"), aac.id());
    }

    void theHostsQuitFinishesTheRecording_data() {
        QTest::addColumn<StreamKind>("kind");
        QTest::addColumn<double>("bytesPerSecond");
        QTest::newRow("MP3") << StreamKind::Mp3 << kStandinBytesPerSecond;
        QTest::newRow("HLS") << StreamKind::Hls << kEncodedBytesPerSecond;
    }

    // The program's end destroyed the controller at once: an HLS recording, which FFmpeg still
    // had to finish, was left for the next start to recover.
    void theHostsQuitFinishesTheRecording() {
        QFETCH(StreamKind, kind);
        QFETCH(double, bytesPerSecond);
        makeController(false);
        const Station playing = station(kind, 4);
        playAndRecord(playing);
        runCoroutine(
            [](BinaryMessenger *host) -> QCoro::Task<> {
                co_await MethodChannel(host, QStringLiteral("quil/lifecycle"))
                    .invokeMethod(QStringLiteral("quit"));
            }(&messenger_),
            60s);
        QVERIFY(controller_->disposed());
        QVERIFY(!controller_->recorder().isRecording());
        controller_.reset();
        checkRecording(QStringLiteral("app_closed"), playing.id(), true, bytesPerSecond);
    }

    void recordsThroughTheUsersProxy_data() {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("http") << "http";
        QTest::newRow("socks5") << "socks5";
    }

    // The user's stream proxy (tinyproxy, dante) carries the recording as it carries playback.
    void recordsThroughTheUsersProxy() {
        QFETCH(QString, scheme);
        const bool http = scheme == QLatin1String("http");
        makeController(false);
        ProxyFixture proxy(http ? ProxyFixture::Kind::Http : ProxyFixture::Kind::Socks);
        proxy.start();
        runCoroutine(controller_->updateDeviceSettings(
                         {.proxy = proxy.url(scheme).toString(), .useProxy = true}),
                     10s);
        QCOMPARE(controller_->recorder().proxy(), std::optional(proxy.url(scheme)));
        const Station mp3 = station(StreamKind::Mp3, 3);
        playAndRecord(mp3);
        runCoroutine(controller_->toggleRecording(), 30s);
        checkRecording(QStringLiteral("stopped"), mp3.id());
        QVERIFY(proxy.carried(scheme, standin_->port(), QUrl(mp3.streamUrl()).path()));
        if (http) {
            // Player and recorder each made their own request through the proxy.
            const QString request = QStringLiteral("GET ") + mp3.streamUrl();
            QVERIFY(QTest::qWaitFor([&] { return proxy.log().count(request) >= 2; }, 10000));
        }
    }
};

QTEST_GUILESS_MAIN(TestStreamRecorderController)
#include "tst_stream_recorder_controller.moc"
