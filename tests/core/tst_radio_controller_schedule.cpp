#include "base/l10n/l10n.h"
#include "core/alarms/alarm_scheduler.h"
#include "core/api/radio_api.h"
#include "core/radio_controller.h"
#include "core/schedule/recording_scheduler.h"
#include "core/settings/preference_keys.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "platform/testing/memory_preferences_store.h"
#include "recording/stream_recorder.h"
#include "tests/core/support/controller_test_services.h"
#include "tests/core/support/steered_clock.h"
#include "tests/support/coro_test.h"
#include "tests/support/silent_mpv_player.h"
#include "tools/standin/server/standin_server.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// A Monday, half a minute before the recording.
const QDateTime kStart(QDate(2026, 3, 2), QTime(6, 59, 30), Qt::LocalTime);
const QDateTime kDue(QDate(2026, 3, 2), QTime(7, 0), Qt::LocalTime);
// Name of the controller's stop timer; the tests read its delay and fire it under this name.
const QString kStop = QStringLiteral("scheduledRecordingStop");

// What the host answers when asked for a launch: nothing, a valid start, or one that is too late,
// at a wrong time or for an unknown id.
enum class Launch { None, AtStart, Late, WrongTime, UnknownSchedule };

} // namespace

// Lets the enum be a column of test data. The macro has to stand at global scope, outside the
// namespace.
Q_DECLARE_METATYPE(Launch)

// Recording schedules on the whole app, the real player and recorder against the stand-in, on
// a held clock: a schedule starts its recording from the alarms' tick while the app runs, or
// from the launch the host's timer job made, and ends it when its length has run.
class TestRadioControllerSchedule : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<StandinServer> standin_;
    // Optional because the station can be built only once the server runs; initTestCase() fills it
    // before any test.
    std::optional<Station> station_;

    // Members are destroyed in reverse order, so the controller goes before the messenger, the
    // preferences and the folder it works with.
    struct App {
        QTemporaryDir folder;
        BinaryMessenger messenger;
        MemoryPreferencesStore preferences;
        SteeredClock *clock = nullptr;
        std::unique_ptr<RadioController> controller;
        // The JSON text of each schedule list sent to the host, oldest first.
        QStringList syncs;
        int launches = 0;
    };

    /// The app on a clock held at `now`, with `schedules` stored on the device and the host
    /// answering "launch" with `launch` (null for an ordinary start).
    std::unique_ptr<App> startApp(const QList<RecordingSchedule> &schedules, const Json &launch,
                                  const QDateTime &now = kStart) {
        auto app = std::make_unique<App>();
        (void)app->preferences.setString(preferencekeys::recordingSchedules(),
                                         writeRecordingSchedules(schedules));
        MethodChannel(&app->messenger, QStringLiteral("quil/credentials"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(EncodableValue());
            });
        MethodChannel(&app->messenger, QStringLiteral("quil/ios"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(EncodableValue::array());
            });
        // The handler outlives this function, so it holds the object's address. Returning the
        // unique_ptr moves only the pointer, and the App stays where it is.
        App *raw = app.get();
        MethodChannel(&app->messenger, QStringLiteral("quil/recording-schedule"))
            .setMethodCallHandler([raw, launch](MethodCall call) -> QCoro::Task<MethodResult> {
                // `launch` is captured by value, since the controller may ask after startApp() has
                // returned and the caller's object is gone.
                if (call.method == QLatin1String("launch")) {
                    ++raw->launches;
                    co_return MethodResult::success(launch);
                }
                // Any method other than "launch" is taken as a sync, whose argument has to be a
                // string.
                raw->syncs.append(QString::fromStdString(call.arguments.get<std::string>()));
                co_return MethodResult::success(EncodableValue(true));
            });
        auto steered = std::make_unique<SteeredClock>(now);
        app->clock = steered.get();
        // With hurrying off, the stop timer waits for fire() instead of ending the recording at
        // once.
        app->clock->setHurried(false);
        app->controller = std::make_unique<RadioController>(
            std::make_unique<RadioApi>(standin_->url(QStringLiteral("/"))),
            testcontroller::services(silentMpvPlayer(), app->preferences, app->messenger,
                                     testcontroller::foldersIn(app->folder.path()),
                                     std::move(steered)));
        runCoroutine(app->controller->initialize(), 30s);
        return app;
    }

    // Weekdays 1 and 3 are Monday and Wednesday. With the default two minutes the recording runs
    // from 07:00 to 07:02 on each of them.
    RecordingSchedule weekly(const QString &id, bool silent, int minutes = 2) const {
        RecordingSchedule schedule(id, *station_);
        schedule.rule = Json{{"type", "weekly"}, {"time", "07:00"}, {"weekdays", {1, 3}}};
        schedule.minutes = minutes;
        schedule.silent = silent;
        return schedule;
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
        standin_ = std::make_unique<StandinServer>();
        standin_->start();
        for (const auto &station : standin_->catalogue().stations()) {
            if (station.kind == StreamKind::Mp3) {
                station_.emplace(Station::fromJson(Catalogue::toJson(station, standin_->origin())));
                break;
            }
        }
        // If this fails, Qt Test runs none of the tests, so weekly() never reads an empty
        // optional.
        QVERIFY(station_);
    }

    void cleanupTestCase() { standin_.reset(); }

    void startsAndStopsOnTimeWhileTheAppRuns_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("played and recorded") << false;
        QTest::newRow("silent") << true;
    }

    void startsAndStopsOnTimeWhileTheAppRuns() {
        QFETCH(bool, silent);
        auto app = startApp({}, Json());
        RadioController &controller = *app->controller;
        QVERIFY(controller.ready());
        controller.recordingSchedules().save(weekly(QStringLiteral("news"), silent));
        QCOMPARE(controller.recordingSchedules().schedules().size(), 1);
        // The host gets the next start for its timer job.
        QTRY_VERIFY(!app->syncs.isEmpty() && app->syncs.last() != QStringLiteral("[]"));
        // The last sync counts, as each one carries the whole list and earlier ones may predate
        // the save.
        const Json jobs = Json::parse(app->syncs.last().toStdString());
        QCOMPARE(jobs.size(), std::size_t(1));
        QCOMPARE(jobs[0]["id"].get<std::string>(), std::string("news"));
        QCOMPARE(jobs[0]["at"].get<qint64>(), kDue.toMSecsSinceEpoch());

        // Not before its time.
        app->clock->setNow(kDue.addMSecs(-600));
        // Longer than the one-second tick, so at least one tick sees 06:59:59.4 and must not start
        // anything.
        QTest::qWait(1200);
        QVERIFY(!controller.recorder().isRecording());

        // The tick may come a little after the due time. The 400 ms are taken off the length,
        // which leaves 119600 ms until the stop.
        app->clock->setNow(kDue.addMSecs(400));
        QTRY_VERIFY_WITH_TIMEOUT(controller.recorder().isRecording(), 20000);
        QCOMPARE(controller.recorder().stationId(), station_->id());
        QCOMPARE(controller.scheduledRecordingId(), std::optional(QStringLiteral("news")));
        QTRY_VERIFY(!app->clock->delaysOf(kStop).isEmpty());
        // The stop is set for the planned end: two minutes after the start.
        QCOMPARE(app->clock->delaysOf(kStop).last(), std::chrono::milliseconds(120000 - 400));
        // A silent schedule records without the player playing; the other kind does both.
        QCOMPARE(controller.player().playing(), !silent);
        // The next start (Wednesday) goes to the host.
        QTRY_VERIFY(Json::parse(app->syncs.last().toStdString())[0]["at"].get<qint64>() ==
                    kDue.addDays(2).toMSecsSinceEpoch());

        // The time is moved before the timer fires, so the controller's clock already reads 07:02
        // when the stop is handled.
        app->clock->setNow(kDue.addSecs(120));
        QVERIFY(app->clock->fire(kStop));
        QTRY_VERIFY_WITH_TIMEOUT(!controller.recorder().isRecording(), 20000);
        QVERIFY(controller.recorder().lastRecording());
        QCOMPARE(controller.recorder().lastRecording()->reason, QStringLiteral("completed"));
        QVERIFY(!controller.scheduledRecordingId());
        QVERIFY2(!controller.error(), qPrintable(controller.error().value_or(QString())));
        controller.dispose();
    }

    void tickRunsOnlyWithAStartToCome() {
        auto app = startApp({}, Json());
        RadioController &controller = *app->controller;
        const auto *alarms = controller.findChild<AlarmScheduler *>();
        QVERIFY(alarms);
        // No alarm and no schedule: nothing wakes the app every second.
        QVERIFY(alarms->nextAlarmAt().empty());
        QVERIFY(!alarms->ticking());

        controller.recordingSchedules().save(weekly(QStringLiteral("news"), true));
        QTRY_VERIFY(alarms->ticking());

        // The same id replaces the stored schedule. Were it added beside the first, the enabled
        // one would still have a start to come and the tick would go on.
        RecordingSchedule off = weekly(QStringLiteral("news"), true);
        off.enabled = false;
        controller.recordingSchedules().save(off);
        QTRY_VERIFY(!alarms->ticking());
        controller.dispose();
    }

    // A launch records only if its id is a stored schedule, its time is a real start of that
    // schedule, and the planned end has not passed.
    void startsThroughTheLaunchArgument_data() {
        QTest::addColumn<Launch>("launch");
        QTest::addColumn<bool>("records");
        QTest::newRow("ordinary start") << Launch::None << false;
        QTest::newRow("launched at the start") << Launch::AtStart << true;
        QTest::newRow("launched after the end") << Launch::Late << false;
        QTest::newRow("not a start of the schedule") << Launch::WrongTime << false;
        QTest::newRow("unknown schedule") << Launch::UnknownSchedule << false;
    }

    void startsThroughTheLaunchArgument() {
        QFETCH(Launch, launch);
        QFETCH(bool, records);
        // The app was closed; the timer job starts it at 07:00:05 for the 07:00 start (at 07:03,
        // after the end, when late).
        const QDateTime now = launch == Launch::Late ? kDue.addSecs(180) : kDue.addSecs(5);
        Json request;
        qint64 at = kDue.toMSecsSinceEpoch();
        QString id = QStringLiteral("news");
        if (launch == Launch::WrongTime) {
            // 07:01 lies within the recording but is not the moment it starts, so it does not
            // count.
            at += 60000;
        } else if (launch == Launch::UnknownSchedule) {
            id = QStringLiteral("other");
        }
        // For an ordinary start `request` stays null, which the host returns as its answer.
        if (launch != Launch::None) {
            request = Json{{"id", id.toStdString()}, {"at", at}};
        }
        auto app = startApp({weekly(QStringLiteral("news"), true)}, request, now);
        RadioController &controller = *app->controller;
        // The host is asked exactly once in every case, also when there is nothing to start.
        QTRY_COMPARE(app->launches, 1);
        if (records) {
            QTRY_VERIFY_WITH_TIMEOUT(controller.recorder().isRecording(), 20000);
            QTRY_VERIFY(!app->clock->delaysOf(kStop).isEmpty());
            // Stopped at the planned end, 07:02, not two minutes after the launch.
            QCOMPARE(app->clock->delaysOf(kStop).last(), std::chrono::milliseconds(115000));
            QVERIFY(!controller.player().playing());
            app->clock->setNow(kDue.addSecs(120));
            QVERIFY(app->clock->fire(kStop));
            QTRY_VERIFY_WITH_TIMEOUT(!controller.recorder().isRecording(), 20000);
            QCOMPARE(controller.recorder().lastRecording()->reason, QStringLiteral("completed"));
        } else {
            // A recording that must not happen gives no signal to wait for, so the test allows it
            // 300 ms to show. isConnecting() also catches one that has begun but receives nothing
            // yet.
            QTest::qWait(300);
            QVERIFY(!controller.recorder().isRecording());
            QVERIFY(!controller.recorder().isConnecting());
        }
        controller.dispose();
    }
};

// No window system is needed, so the tests also run on a machine without a display.
QTEST_GUILESS_MAIN(TestRadioControllerSchedule)
#include "tst_radio_controller_schedule.moc"
