/*
 * Tests the alarm scheduler from outside: which schedule text reaches the host and when it is sent
 * again, where the China workday calendar comes from, when due alarms ring in the app, and how the
 * alarm volume ramps and returns. Each case builds a Rig with its own scheduler, player, messenger
 * and steered clock, edits the document, calls the scheduler through it and compares what the rig
 * recorded. One local server, shared by the class, supplies two stations and the calendar, unless
 * a case brings its own peer. An alarm has to be scheduled before a check can ring it, since
 * scheduling fills the ring times.
 */
#include "base/l10n/l10n.h"
#include "core/alarms/alarm_fade_settings.h"
#include "core/alarms/alarm_payload.h"
#include "core/alarms/alarm_scheduler.h"
#include "core/alarms/china_workday_source.h"
#include "core/api/radio_api.h"
#include "core/settings/preference_keys.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "host/alarm_channel.h"
#include "host/alarm_job_scheduler.h"
#include "host/user_timer_loader.h"
#include "platform/detached_task.h"
#include "platform/latch.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/core/support/steered_clock.h"
#include "tests/support/cloud_api_peer.h"
#include "tests/support/coro_test.h"
#include "tests/support/silent_mpv_player.h"
#include "tools/standin/server/standin_server.h"

#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// A Monday; the stand-in's calendar reaches past a year from here.
const QDateTime kNow(QDate(2026, 3, 2), QTime(6, 0), Qt::LocalTime);
// The rig's handler has to sit on the channel the scheduler calls; under another name no send
// would be recorded.
const QString kAlarmsChannel = QStringLiteral("lumetide/alarms");
// The full path, as a fault on the local server needs it. CloudApiPeer names the same route
// without the "/api/v1/" part.
const QString kCalendarPath = QStringLiteral("/api/v1/calendar/china-workdays");

// Rings at 07:00 on all seven weekdays. With the clock at 06:00 the next ring is today, one hour
// away, and the one after it exactly a day later.
Json alarm(const std::string &id, const std::string &stationId, const std::string &type = "weekly",
           bool enabled = true) {
    return Json{{"id", id},        {"stationId", stationId},
                {"type", type},    {"enabled", enabled},
                {"time", "07:00"}, {"weekdays", Json::array({1, 2, 3, 4, 5, 6, 7})}};
}

// `alarms` may be JSON of another kind than a list; alarmsNotAListSendNothing passes an object
// here.
Json documentWith(Json alarms, Json settings = Json::object()) {
    return Json{{"favorites", Json::array()},
                {"recent", Json::array()},
                {"alarms", std::move(alarms)},
                {"settings", std::move(settings)}};
}

// NotImplemented and NoHandler differ in what is recorded: the first call reaches the rig and is
// declined, the second finds no handler and leaves no trace in `sent`.
enum class HostAnswer { Success, Error, NotImplemented, NoHandler };

} // namespace

// Lets both types be test data columns. The macro specialises a Qt template and must stand at
// global scope, so the unnamed namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(HostAnswer)

namespace {

// An AlarmScheduler on the real player, with this side playing the host on "lumetide/alarms"
// and the owner's part played the way the controller plays it: the tick checks the alarms, a
// due alarm rings (start volume, play, ramp) and a failed one goes to the scheduler's banner.
// Unless `ready` is false, the owner is ready from the start.
class Rig {
public:
    // The scheduler is made in the body, when the player, calendar source, messenger and clock it
    // takes have all been constructed.
    explicit Rig(const QUrl &apiOrigin, bool ready = true) : api(apiOrigin), clock(kNow) {
        scheduler = std::make_unique<AlarmScheduler>(*player, workdays, &messenger, clock);
        if (ready) {
            scheduler->start();
        }
        // The scheduler's tick reports itself through this signal, and the owner answers with a
        // check. Without this connection a due alarm would ring only where a test calls check()
        // itself.
        QObject::connect(scheduler.get(), &AlarmScheduler::ticked, [this] {
            ++ticks;
            check();
        });
        // The signal passes a reference, but ring() takes the station by value, because the
        // coroutine may still be suspended when the signal's argument is gone.
        QObject::connect(
            scheduler.get(), &AlarmScheduler::alarmDue,
            [this](const Station &station) { runDetached(scheduler.get(), ring(station)); });
        QObject::connect(scheduler.get(), &AlarmScheduler::bannerChanged,
                         [this](const std::optional<QString> &message) { banner = message; });
        // The rig records the request to schedule again and does not act on it, so a test counts
        // only the sends it caused.
        QObject::connect(scheduler.get(), &AlarmScheduler::changed,
                         [this](bool scheduleAgain) { notifications.append(scheduleAgain); });
        serveHost(HostAnswer::Success);
    }

    // A host call still waiting on the latch is released first, so that it can finish before the
    // objects it uses go away. The scheduler is disposed before the player it works on.
    ~Rig() {
        if (hold) {
            hold->open();
        }
        scheduler->dispose();
        player->dispose();
    }
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    // Sets how the host answers from now on. The constructor installs Success; a later call puts
    // another handler in its place.
    void serveHost(HostAnswer answer) {
        const MethodChannel channel(&messenger, kAlarmsChannel);
        if (answer == HostAnswer::NoHandler) {
            channel.setMethodCallHandler(nullptr);
            return;
        }
        channel.setMethodCallHandler([this, answer](MethodCall call) -> QCoro::Task<MethodResult> {
            // Recorded before any wait, so a test can see that a send has gone out while its
            // answer is still held back.
            sent.append(call.arguments.is_string()
                            ? QString::fromStdString(call.arguments.get<std::string>())
                            : QStringLiteral("<not a text>"));
            // After the wait the coroutine still reads `answer` from the lambda's captures, which
            // live in the handler and not in the coroutine. The handler must therefore stay
            // installed while a call is held.
            if (hold) {
                co_await hold->wait();
            }
            switch (answer) {
            case HostAnswer::Error:
                co_return MethodResult::error(QStringLiteral("schedule"),
                                              QStringLiteral("jobs refused"));
            case HostAnswer::NotImplemented:
                co_return MethodResult::notImplemented();
            // Success ends up here. NoHandler does not, because it returned before a handler was
            // set.
            default:
                co_return MethodResult::success(EncodableValue(true));
            }
        });
    }

    void addStation(const Station &station) { stations.insert_or_assign(station.id(), station); }

    // When a send is already running, scheduleAlarms only queues the request and finishes, so
    // returning from here does not mean that the text has gone out. Tests that need this wait
    // until syncRunning() is false.
    void schedule() { runCoroutine(scheduler->scheduleAlarms(document, stations), 20s); }
    void check() { scheduler->checkAlarms(document, stations); }
    // Nothing is awaited here: the refresh sends in the background, and callers poll `sent` for
    // the result.
    void refresh() { scheduler->refreshAlarmSchedule(document, stations); }

    /// The controller's alarm: the ramp's start volume, the station, then the ramp.
    QCoro::Task<> playAlarm(Station station) {
        // Read when the alarm rings, so the ramp follows the document of that moment.
        const AlarmFadeSettings fade = AlarmFadeSettings::fromDocument(document);
        ++starting;
        // The guard also counts down when the play throws. Waiting for `starting` to reach 0
        // therefore works for failed alarms too.
        const auto done = qScopeGuard([this] { --starting; });
        // Must come before the play; otherwise the station would be heard at the earlier volume
        // until the ramp set in.
        co_await scheduler->prepareAlarmVolume(fade);
        co_await play(std::move(station));
        // Reached only if the play succeeded, so a failed one leaves no ramp running.
        scheduler->startAlarmFade(fade);
    }

    /// The text the scheduler would send now.
    [[nodiscard]] QString expectedText() const {
        // Built with the same functions the scheduler's text is compared against, so it shows that
        // the current document, stations, calendar and time were used. The payload's contents are
        // tested on their own elsewhere. Moving the clock past a ring time changes the result.
        return encodeAlarmPayload(buildAlarmPayload(
            document, stations, scheduler->chinaWorkdays().workdays(), clock.now()));
    }

    [[nodiscard]] int calendarRequests(const CloudApiPeer &peer) const {
        int count = 0;
        for (const auto &request : peer.requests()) {
            // The peer records paths without a leading slash and without the API prefix, so the
            // comparison uses the short form.
            count += request.path == "calendar/china-workdays" ? 1 : 0;
        }
        return count;
    }

    // Members are initialised in the order they are declared, so anything another member is built
    // from has to stand above it.
    std::unique_ptr<MpvAudioPlayer> player = silentMpvPlayer();
    RadioApi api;
    MemoryPreferencesStore preferences;
    BinaryMessenger messenger;
    SteeredClock clock;
    // Built from the api, the preferences and the clock, and therefore declared after all three.
    ChinaWorkdaySource workdays{api, preferences, clock};
    AccountState document = documentWith(Json::array());
    std::map<QString, Station> stations;
    int ticks = 0;
    /// Alarms starting their station.
    int starting = 0;
    /// Plays on the real player; otherwise only recorded.
    bool playOnPlayer = false;
    // The station id is recorded before the failure is thrown, so a failed play still counts in
    // `played`.
    bool playFails = false;
    // Null lets the host answer at once. When set, calls wait until the latch is opened.
    std::unique_ptr<Latch> hold;
    // The texts in the order the host received them. Arguments that are not a text leave a marker,
    // which makes a comparison with the expected text fail.
    QStringList sent;
    QStringList played;
    // The last message signalled. Tests reset it by hand to tell a new message from one that was
    // already there.
    std::optional<QString> banner;
    QList<bool> notifications;
    // Declared after the other members and so destroyed before them: the player, calendar source,
    // messenger and clock outlive the scheduler.
    std::unique_ptr<AlarmScheduler> scheduler;

private:
    // Runs detached, so no caller could catch a failure. The exception is kept in a pointer,
    // carried out of the handler and given to the scheduler, which turns it into a banner.
    QCoro::Task<> ring(Station station) {
        std::exception_ptr failure;
        try {
            co_await playAlarm(std::move(station));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            scheduler->reportAlarmFailure(failure);
        }
    }

    QCoro::Task<> play(Station station) {
        played.append(station.id());
        if (playFails) {
            throw std::runtime_error("stream refused");
        }
        if (playOnPlayer) {
            co_await player->load(QUrl(station.streamUrl()));
            co_await player->play();
        }
    }
};

} // namespace

// The server and the two stations are set up once and shared by all cases; the rest of the state
// lives in each case's Rig. Faults set on the server are the one thing that could pass from case
// to case, and cleanup() removes them.
class TestAlarmScheduler : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<StandinServer> standin_;
    std::optional<Station> station_;
    std::optional<Station> other_;

    [[nodiscard]] QUrl standinOrigin() const { return standin_->url(QStringLiteral("/")); }

    // The fault stays until clearFaults() is called, so repeated requests for the calendar fail as
    // well.
    void failCalendar() {
        standin_->injectFault(Json{{"kind", "status"},
                                   {"path", kCalendarPath.toStdString()},
                                   {"status", 503},
                                   {"message", "calendar down"},
                                   {"code", "unavailable"}});
    }

private slots:
    void initTestCase() {
        // Sends QStandardPaths to test locations, away from the user's own settings and caches.
        QStandardPaths::setTestModeEnabled(true);
        // Banners are compared with English text. Cases that switch the language set it back to
        // this one through a scope guard.
        l10n::setLanguageOverride(QStringLiteral("en"));
        standin_ = std::make_unique<StandinServer>();
        standin_->start();
        QList<Station> mp3;
        // The stations are given the server's origin, so the server has to be started before they
        // are read.
        for (const auto &station : standin_->catalogue().stations()) {
            if (station.kind == StreamKind::Mp3 && mp3.size() < 2) {
                mp3.append(Station::fromJson(Catalogue::toJson(station, standin_->origin())));
            }
        }
        // Guards the two index accesses that follow.
        QCOMPARE(mp3.size(), 2);
        station_ = mp3[0];
        other_ = mp3[1];
    }

    // Runs after each test row, including a failed one, so a broken calendar does not reach the
    // next row.
    void cleanup() { standin_->clearFaults(); }

    void cleanupTestCase() { standin_.reset(); }

    void sendsOncePerChange() {
        Rig rig(standinOrigin());
        rig.addStation(*station_);
        rig.document = documentWith(Json::array({alarm("a1", station_->id().toStdString())}));

        // Two notifications in the same moment: one send.
        runDetached(this, rig.scheduler->scheduleAlarms(rig.document, rig.stations));
        rig.schedule();
        QTRY_VERIFY(!rig.scheduler->syncRunning());
        // The text is the same as the one already delivered, so this third request sends nothing.
        rig.schedule();
        QCOMPARE(rig.sent, QStringList{rig.expectedText()});
        QCOMPARE(rig.scheduler->lastAlarmJson().value_or(QString()), rig.expectedText());
        QVERIFY(!rig.banner);
        // Its own notifications never start another schedule.
        QVERIFY(!rig.notifications.isEmpty());
        QVERIFY(!rig.notifications.contains(true));
        // Today at 07:00, an hour after now.
        QCOMPARE(rig.scheduler->nextAlarmAt().at(QStringLiteral("a1")),
                 QDateTime(kNow.date(), QTime(7, 0), Qt::LocalTime));

        // A changed document is sent; so is an unchanged one after a refresh.
        rig.document["alarms"].push_back(
            alarm("a2", station_->id().toStdString(), "weekly", false));
        // The added alarm is disabled and has no ring time, but its record changes the text, and
        // that is enough for a second send.
        rig.schedule();
        QCOMPARE(rig.sent.size(), 2);
        QCOMPARE(rig.sent.last(), rig.expectedText());
        // The refresh forgets the delivered text, so the unchanged schedule goes out a third time.
        rig.refresh();
        QTRY_COMPARE(rig.sent.size(), 3);
        QCOMPARE(rig.sent.last(), rig.sent[1]);
        // A schedule asked for while that send is still out would only be queued.
        QTRY_VERIFY(!rig.scheduler->syncRunning());

        // Once a ring time passed, the shortened schedule goes out.
        rig.clock.setNow(kNow.addSecs(2 * 3600));
        // It is now 08:00. Today's 07:00 is no longer among the occurrences, so the text differs
        // although the document is the same.
        rig.schedule();
        QCOMPARE(rig.sent.size(), 4);
        QCOMPARE(rig.sent.last(), rig.expectedText());

        // Not ready: a refresh forgets the text but sends nothing.
        Rig idle(standinOrigin(), false);
        idle.addStation(*station_);
        idle.document = rig.document;
        idle.clock.setNow(rig.clock.now());
        // Scheduling works before the owner is ready. Readiness matters for the refresh below and,
        // in firingSkips, for ringing.
        idle.schedule();
        QCOMPARE(idle.sent.size(), 1);
        idle.refresh();
        QVERIFY(!idle.scheduler->lastAlarmJson());
        // Gives a send started in the background the chance to be recorded before the count is
        // taken.
        QCoreApplication::processEvents();
        QCOMPARE(idle.sent.size(), 1);
    }

    // `sends` includes the first, held send. Three requests after a change give 2: the first text
    // and one more with the new document. Without a change the queued request finds its text
    // already delivered, and the count stays at 1.
    void queuedSendsCollapse_data() {
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("changeWhileSending");
        QTest::addColumn<int>("sends");

        QTest::newRow("one request, unchanged") << 1 << false << 1;
        QTest::newRow("three requests, unchanged") << 3 << false << 1;
        QTest::newRow("three requests, changed") << 3 << true << 2;
    }

    void queuedSendsCollapse() {
        QFETCH(int, requests);
        QFETCH(bool, changeWhileSending);
        QFETCH(int, sends);

        Rig rig(standinOrigin());
        rig.addStation(*station_);
        rig.document = documentWith(Json::array({alarm("a1", station_->id().toStdString())}));
        // Set before the first schedule, so that this send stays unanswered while the requests
        // below arrive.
        rig.hold = std::make_unique<Latch>();
        runDetached(this, rig.scheduler->scheduleAlarms(rig.document, rig.stations));
        QTRY_COMPARE(rig.sent.size(), 1);
        QVERIFY(rig.scheduler->syncRunning());

        if (changeWhileSending) {
            rig.document["alarms"].push_back(alarm("a2", station_->id().toStdString()));
        }
        // Each call returns although the first send is still held, because it only leaves a mark
        // in the queue. Three calls leave the same single mark as one.
        for (int i = 0; i < requests; ++i) {
            rig.schedule();
        }
        QVERIFY(rig.scheduler->syncQueued());
        QCOMPARE(rig.sent.size(), 1);

        // Opened once for both sends: the queued one finds the latch already open and passes it.
        rig.hold->open();
        // Both flags must be clear. Looking at one alone could catch the moment between the first
        // send and the queued one.
        QTRY_VERIFY(!rig.scheduler->syncRunning() && !rig.scheduler->syncQueued());
        QCOMPARE(rig.sent.size(), sends);
        QCOMPARE(rig.sent.last(), rig.expectedText());
        QCOMPARE(rig.scheduler->lastAlarmJson().value_or(QString()), rig.expectedText());
    }

    // The last column counts what the host received after scheduling the same document twice,
    // which shows whether the first text was remembered as delivered.
    void hostAnswers_data() {
        QTest::addColumn<HostAnswer>("answer");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<int>("sendsAfterTwoSchedules");

        QTest::newRow("success") << HostAnswer::Success << QString() << 1;
        // A host that does not implement the call counts as served: no banner, and no second
        // attempt with the same text.
        QTest::newRow("not implemented") << HostAnswer::NotImplemented << QString() << 1;
        // Without a handler nothing is recorded, hence 0. The text is remembered all the same, as
        // the check on lastAlarmJson() shows.
        QTest::newRow("no handler") << HostAnswer::NoHandler << QString() << 0;
        // A refused text is not remembered, so the second schedule sends it again.
        QTest::newRow("error")
            << HostAnswer::Error
            << QStringLiteral("Alarm scheduling failed: PlatformException(schedule, jobs refused)")
            << 2;
    }

    void hostAnswers() {
        QFETCH(HostAnswer, answer);
        QFETCH(QString, banner);
        QFETCH(int, sendsAfterTwoSchedules);

        Rig rig(standinOrigin());
        rig.addStation(*station_);
        rig.document = documentWith(Json::array({alarm("a1", station_->id().toStdString())}));
        // Takes the place of the Success handler from the rig's constructor.
        rig.serveHost(answer);
        rig.schedule();
        QCOMPARE(rig.banner.value_or(QString()), banner);
        // The text is remembered exactly in the rows that show no banner.
        QCOMPARE(rig.scheduler->lastAlarmJson().has_value(), banner.isEmpty());
        QVERIFY(!rig.scheduler->syncRunning());
        rig.schedule();
        QCOMPARE(rig.sent.size(), sendsAfterTwoSchedules);
        // In-app firing does not depend on the host.
        QVERIFY(rig.scheduler->nextAlarmAt().contains(QStringLiteral("a1")));
    }

    // Without a systemd user manager every schedule failed, and the banner said at each change
    // that a "macOS" alarm could not be registered "with launchd". It says once in a run what
    // is missing, and the alarms ring from the app.
    void withoutUserManagerAlarmsRingInTheApp_data() {
        // These are whole messages, with no reason from systemd at the end, so the test can
        // compare the full banner.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("banner");

        QTest::newRow("English") << "en"
                                 << "Alarms can ring only while Quillon is open: the systemd "
                                    "user manager is not available";
        QTest::newRow("Chinese") << "zh"
                                 << QString::fromUtf8(
                                        "闹钟只在澄铃打开时响铃：systemd 用户管理器不可用");
        QTest::newRow("German") << "de"
                                << QString::fromUtf8(
                                       "Wecker können nur klingeln, solange Quillon geöffnet "
                                       "ist: Der systemd-Benutzermanager ist nicht verfügbar");
    }

    void withoutUserManagerAlarmsRingInTheApp() {
        QFETCH(QString, language);
        QFETCH(QString, banner);
        l10n::setLanguageOverride(language);
        // QVERIFY and QCOMPARE return from the function when they fail. The guard restores English
        // on that path too, so later cases do not compare against the wrong language.
        const auto english = qScopeGuard([] { l10n::setLanguageOverride(QStringLiteral("en")); });

        // The host's own jobs, with a systemctl that fails every call as one without a user
        // manager does.
        QTemporaryDir dir;
        // Names the text on which the fake systemctl fails. The host's enable calls counted below
        // contain "--user", so they are among the failing ones.
        QFile failOn(dir.filePath(QStringLiteral("fail-on")));
        QVERIFY(failOn.open(QIODevice::WriteOnly));
        failOn.write("--user");
        // Closing writes the text out, so the fake systemctl, a separate process, can read it.
        failOn.close();
        qputenv("FAKE_SYSTEMCTL_LOG", dir.filePath(QStringLiteral("calls")).toUtf8());
        qputenv("FAKE_SYSTEMCTL_FAIL_ON", failOn.fileName().toUtf8());
        // Unit files, jobs and the call log all live in the temporary directory, so the units of
        // the user running the test are not touched.
        const UserTimerLoader loader(dir.filePath(QStringLiteral("units")),
                                     QStringLiteral(QUILLON_HOST_TEST_DATA "/fake_systemctl"));
        const AlarmJobScheduler jobs(dir.filePath(QStringLiteral("jobs")),
                                     QStringLiteral("/usr/bin/Quillon"), loader);
        Rig rig(standinOrigin());
        // Made after the rig, whose constructor installs its own handler on the same channel. From
        // here on the real host code gets the calls, and `sent` stays empty.
        const AlarmChannel host(&rig.messenger, jobs, rig.clock);
        rig.addStation(*station_);
        rig.addStation(*other_);

        rig.document = documentWith(Json::array({alarm("a1", station_->id().toStdString())}));
        rig.schedule();
        QCOMPARE(rig.banner.value_or(QString()), banner);
        // Unlike a refusal, a missing user manager counts as delivered: the text is kept, and an
        // unchanged document would not be offered again.
        QVERIFY(rig.scheduler->lastAlarmJson());
        // Cleared so that a second message would be noticed below.
        rig.banner.reset();

        // Each change is offered to the host again, and the banner stays quiet.
        rig.document["alarms"].push_back(alarm("a2", other_->id().toStdString()));
        rig.schedule();
        // The fade settings are part of each payload entry, so a change to the settings alone also
        // makes a new schedule.
        rig.document["settings"]["alarmFadeEnabled"] = true;
        rig.schedule();
        QVERIFY2(!rig.banner, qPrintable(rig.banner.value_or(QString())));
        QFile calls(dir.filePath(QStringLiteral("calls")));
        QVERIFY(calls.open(QIODevice::ReadOnly));
        // One enable call for each of the three schedules, although the last two carry two alarms.
        QCOMPARE(calls.readAll().count("--user enable --now"), 3);

        // The tick rings them while the app runs.
        rig.clock.setNow(QDateTime(kNow.date(), QTime(7, 0, 0, 400), Qt::LocalTime));
        // At 07:00:00.400 both alarms are due in the same check, and both stations are played,
        // a1's first.
        rig.check();
        QTRY_COMPARE(rig.played, (QStringList{station_->id(), other_->id()}));
    }

    // A timer that systemd refused was reported as a "macOS" alarm that launchd would not take.
    // The banner says in the app language that systemd refused it, with systemd's own reason,
    // and the next change offers the schedule again.
    void refusedTimerShowsSystemdsReason_data() {
        // The expected text has two translated parts, the general failure and the refusal by
        // systemd. The reason is added in the test and stays as systemd wrote it in any language.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("banner"); // before systemd's reason

        QTest::newRow("zh") << "zh" << QString::fromUtf8("闹钟调度失败：无法注册系统闹钟：");
        QTest::newRow("en") << "en"
                            << "Alarm scheduling failed: Unable to register the alarm with "
                               "systemd: ";
        QTest::newRow("de") << "de"
                            << "Der Wecker konnte nicht geplant werden: Der Wecker konnte nicht "
                               "bei systemd registriert werden: ";
        QTest::newRow("fr") << "fr"
                            << QString::fromUtf8("Échec de la programmation de l’alarme : "
                                                 "Impossible d’enregistrer l’alarme auprès de "
                                                 "systemd : ");
        QTest::newRow("es") << "es"
                            << "No se pudo programar la alarma: No se pudo registrar la alarma "
                               "en systemd: ";
        QTest::newRow("pt") << "pt"
                            << QString::fromUtf8("Falha ao agendar o alarme: Não foi possível "
                                                 "registrar o alarme no systemd: ");
        QTest::newRow("nl") << "nl"
                            << "Wekker plannen mislukt: Kan de wekker niet registreren bij "
                               "systemd: ";
        QTest::newRow("sv") << "sv"
                            << QString::fromUtf8("Det gick inte att schemalägga larmet: Det "
                                                 "gick inte att registrera larmet hos systemd: ");
        QTest::newRow("nb") << "nb"
                            << "Kunne ikke planlegge alarmen: Kunne ikke registrere alarmen hos "
                               "systemd: ";
        QTest::newRow("da") << "da"
                            << QString::fromUtf8("Alarmen kunne ikke planlægges: Alarmen kunne "
                                                 "ikke registreres hos systemd: ");
    }

    void refusedTimerShowsSystemdsReason() {
        QFETCH(QString, language);
        QFETCH(QString, banner);
        l10n::setLanguageOverride(language);
        const auto english = qScopeGuard([] { l10n::setLanguageOverride(QStringLiteral("en")); });

        // The host's own jobs, with a systemctl whose user manager answers but refuses to
        // enable the timer.
        QTemporaryDir dir;
        const QByteArray reason = "Failed to enable unit: Unit file "
                                  "com.vantorel.quil.alarm.a1.timer is masked.";
        QFile failOn(dir.filePath(QStringLiteral("fail-on")));
        QVERIFY(failOn.open(QIODevice::WriteOnly));
        // Only the enabling fails here. In the case above, the failure on "--user" stands for a
        // user manager that cannot be reached at all.
        failOn.write("enable");
        failOn.close();
        QFile standardError(dir.filePath(QStringLiteral("stderr")));
        QVERIFY(standardError.open(QIODevice::WriteOnly));
        // Written with a line break, as a command prints it. The expected banner has none, so the
        // reason must arrive trimmed.
        standardError.write(reason + "\n");
        standardError.close();
        qputenv("FAKE_SYSTEMCTL_LOG", dir.filePath(QStringLiteral("calls")).toUtf8());
        qputenv("FAKE_SYSTEMCTL_FAIL_ON", failOn.fileName().toUtf8());
        qputenv("FAKE_SYSTEMCTL_STDERR", standardError.fileName().toUtf8());
        // Otherwise later uses of the fake systemctl would print this reason as well.
        const auto quiet = qScopeGuard([] { qunsetenv("FAKE_SYSTEMCTL_STDERR"); });
        const UserTimerLoader loader(dir.filePath(QStringLiteral("units")),
                                     QStringLiteral(QUILLON_HOST_TEST_DATA "/fake_systemctl"));
        const AlarmJobScheduler jobs(dir.filePath(QStringLiteral("jobs")),
                                     QStringLiteral("/usr/bin/Quillon"), loader);
        Rig rig(standinOrigin());
        const AlarmChannel host(&rig.messenger, jobs, rig.clock);
        rig.addStation(*station_);

        rig.document = documentWith(Json::array({alarm("a1", station_->id().toStdString())}));
        rig.schedule();
        QCOMPARE(rig.banner.value_or(QString()), banner + QString::fromUtf8(reason));
        // The refused text is not kept, in contrast to the missing user manager, where it is.
        QVERIFY(!rig.scheduler->lastAlarmJson());
    }

    void workdayCalendarGatesTheSchedule_data() {
        QTest::addColumn<Json>("alarms");
        QTest::addColumn<bool>("withheld");

        // The id "s" is replaced by a real station's id when the row runs.
        const std::string s = "s";
        QTest::newRow("weekly only") << Json::array({alarm("w", s)}) << false;
        QTest::newRow("disabled China workday")
            << Json::array({alarm("w", s), alarm("c", s, "chinaWorkday", false)}) << false;
        QTest::newRow("enabled China workday")
            << Json::array({alarm("w", s), alarm("c", s, "chinaWorkday")}) << true;
    }

    void workdayCalendarGatesTheSchedule() {
        QFETCH(Json, alarms);
        QFETCH(bool, withheld);

        Rig rig(standinOrigin());
        rig.addStation(*station_);
        for (Json &entry : alarms) {
            entry["stationId"] = station_->id().toStdString();
        }
        rig.document = documentWith(alarms);
        // The calendar fails in all three rows. Those without an enabled workday alarm must not
        // notice it.
        failCalendar();
        rig.schedule();
        // One enabled workday alarm holds back the whole schedule, including the weekly alarm
        // beside it. A schedule without workdays would tell the host that the alarm has nothing to
        // ring.
        QCOMPARE(rig.sent.isEmpty(), withheld);
        QCOMPARE(rig.scheduler->lastAlarmJson().has_value(), !withheld);
        if (!withheld) {
            QVERIFY(!rig.banner);
            return;
        }
        QVERIFY(rig.banner);
        QVERIFY2(rig.banner->startsWith(QStringLiteral("Failed to load China workday data: ")),
                 qPrintable(*rig.banner));
        // The weekly alarm has no ring time in the app either until the calendar has been loaded.
        QVERIFY(rig.scheduler->nextAlarmAt().empty());
        // A failed request must leave no cache entry, or a later run could take it for a calendar.
        QVERIFY(!rig.preferences.values.contains(preferencekeys::chinaWorkdays()));
        // A request to schedule again would make the owner ask the failing calendar over and over.
        QVERIFY(!rig.notifications.contains(true));

        // The next notification tries again.
        standin_->clearFaults();
        rig.banner.reset();
        rig.schedule();
        QCOMPARE(rig.sent.size(), 1);
        QVERIFY(!rig.banner);
        QVERIFY(!rig.scheduler->chinaWorkdays().workdays().isEmpty());
        const Json payload = Json::parse(rig.sent[0].toStdString());
        // Entry 1 is the workday alarm, which can have occurrences only with the calendar in
        // place.
        QVERIFY(!payload[1]["occurrences"].empty());
        QVERIFY(rig.scheduler->nextAlarmAt().contains(QStringLiteral("c")));
        const auto cached = rig.preferences.getString(preferencekeys::chinaWorkdays());
        QVERIFY(cached);
        // The answer is also stored, in a form that can be read back and reaches far enough from
        // today.
        QVERIFY(ChinaWorkdayCalendar::fromCacheText(*cached)->covers(kNow));
    }

    // The calendar has to cover 365 days counting today: from 2 March 2026 the last one is 1 March
    // 2027. A cache through that day is enough, and one that ends on 28 February is a day short.
    void cachedCalendar_data() {
        QTest::addColumn<QString>("through");
        QTest::addColumn<bool>("fetched");

        QTest::newRow("reaches the horizon") << QStringLiteral("2027-03-01") << false;
        QTest::newRow("ends before it") << QStringLiteral("2027-02-28") << true;
    }

    void cachedCalendar() {
        QFETCH(QString, through);
        QFETCH(bool, fetched);

        Rig rig(standinOrigin());
        rig.addStation(*station_);
        rig.document =
            documentWith(Json::array({alarm("c", station_->id().toStdString(), "chinaWorkday")}));
        // The form in which the calendar is cached: the working days as a plain list of date keys,
        // not the items with flags that the API answers with.
        const Json cache{{"through", through.toStdString()},
                         {"officialThrough", "2026-12-31"},
                         {"complete", true},
                         {"workdays", Json::array({"2026-03-03"})}};
        rig.preferences.values.insert(preferencekeys::chinaWorkdays(),
                                      QString::fromStdString(cache.dump()));
        // A request would fail: the cache alone must do.
        failCalendar();
        rig.schedule();
        // The request itself is not counted. It shows through its failure: a cache that is too
        // short leads to the failing server, so nothing is sent and a banner appears.
        QCOMPARE(rig.sent.isEmpty(), fetched);
        QCOMPARE(rig.banner.has_value(), fetched);
        if (!fetched) {
            QCOMPARE(rig.scheduler->chinaWorkdays().through(), through);
            const Json payload = Json::parse(rig.sent[0].toStdString());
            const qint64 tuesday =
                QDateTime(QDate(2026, 3, 3), QTime(7, 0), Qt::LocalTime).toMSecsSinceEpoch();
            // The cache holds one working day, so there is one occurrence, Tuesday at 07:00 local
            // time.
            QVERIFY(payload[0]["occurrences"] == Json::array({tuesday}));
        }
    }

    void calendarAnswers_data() {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<bool>("adopted");

        // One working day and one day off. Only the first may turn up among the workdays when the
        // answer is adopted.
        const Json items = Json::array({{{"date", "2026-03-03"}, {"workday", true}},
                                        {{"date", "2026-03-07"}, {"workday", false}}});
        // Lays the changes over a valid answer, so each row differs from it in one key.
        const auto answer = [&](Json changes) {
            Json body{{"items", items},
                      {"through", "2027-03-01"},
                      {"officialThrough", "2026-12-31"},
                      {"complete", true}};
            for (auto &[key, value] : changes.items()) {
                // A discarded value marks a key to be removed. Null could not serve as the mark,
                // because a key that is present but null is a case of its own below.
                if (value.is_discarded()) {
                    body.erase(key);
                } else {
                    body[key] = value;
                }
            }
            return body;
        };
        const Json gone(Json::value_t::discarded);
        QTest::newRow("whole") << answer(Json::object()) << true;
        // `complete` is the one lenient key: missing or of the wrong kind, it is read as false and
        // the answer is still adopted.
        QTest::newRow("complete missing") << answer({{"complete", gone}}) << true;
        QTest::newRow("complete a text") << answer({{"complete", "yes"}}) << true;
        QTest::newRow("through missing") << answer({{"through", gone}}) << false;
        QTest::newRow("through a number") << answer({{"through", 20270301}}) << false;
        QTest::newRow("officialThrough missing") << answer({{"officialThrough", gone}}) << false;
        QTest::newRow("officialThrough null") << answer({{"officialThrough", nullptr}}) << false;
        QTest::newRow("items missing") << answer({{"items", gone}}) << false;
        QTest::newRow("items an object") << answer({{"items", Json::object()}}) << false;
        // One unreadable item is enough to refuse the whole answer; the rest is not kept.
        QTest::newRow("working date a number")
            << answer({{"items", Json::array({{{"date", 20260303}, {"workday", true}}})}}) << false;
        QTest::newRow("item a text") << answer({{"items", Json::array({"2026-03-03"})}}) << false;
    }

    void calendarAnswers() {
        QFETCH(Json, answer);
        QFETCH(bool, adopted);

        CloudApiPeer peer;
        peer.answer("GET calendar/china-workdays", answer);
        Rig rig(peer.url());
        rig.addStation(*station_);
        rig.document =
            documentWith(Json::array({alarm("c", station_->id().toStdString(), "chinaWorkday")}));
        rig.schedule();
        // A refused answer is not requested a second time within the same schedule.
        QCOMPARE(rig.calendarRequests(peer), 1);
        QCOMPARE(rig.sent.size(), adopted ? 1 : 0);
        // Only an adopted answer is cached, so a refused one cannot come back from the
        // preferences.
        QCOMPARE(rig.preferences.values.contains(preferencekeys::chinaWorkdays()), adopted);
        if (adopted) {
            QVERIFY(!rig.banner);
            QCOMPARE(rig.scheduler->chinaWorkdays().workdays().dateKeys(),
                     QStringList{QStringLiteral("2026-03-03")});
            // A missing key compares as false here: operator[] adds it as null to this local copy,
            // after the peer has been given its answer.
            QCOMPARE(rig.scheduler->chinaWorkdays().complete(), answer["complete"] == true);
            return;
        }
        // Nothing of a refused answer is used.
        QVERIFY(rig.scheduler->chinaWorkdays().workdays().isEmpty());
        QVERIFY(rig.scheduler->chinaWorkdays().through().isEmpty());
        QVERIFY(rig.banner);
        QVERIFY2(rig.banner->startsWith(QStringLiteral("Failed to load China workday data: ")),
                 qPrintable(*rig.banner));
    }

    // A calendar that ends before the 365 days are covered is still used, so the alarm gets its
    // ring times, but it does not stop the next schedule from asking for a longer one.
    void shortCalendarIsFetchedAgain() {
        CloudApiPeer peer;
        peer.answer("GET calendar/china-workdays",
                    Json{{"items", Json::array({{{"date", "2026-03-03"}, {"workday", true}}})},
                         {"through", "2026-06-30"},
                         {"officialThrough", "2026-06-30"},
                         {"complete", false}});
        Rig rig(peer.url());
        rig.addStation(*station_);
        rig.document =
            documentWith(Json::array({alarm("c", station_->id().toStdString(), "chinaWorkday")}));
        rig.schedule();
        QCOMPARE(rig.sent.size(), 1);
        rig.schedule();
        rig.schedule();
        // Three schedules make three requests. The answer is the same each time, so the text is
        // too, and it is sent once.
        QCOMPARE(rig.calendarRequests(peer), 3);
        QCOMPARE(rig.sent.size(), 1);

        // The query asks from today for a year.
        const auto request = peer.requests().front();
        // Counting 2 March as the first day, 365 days end on 1 March 2027, the same limit that
        // cachedCalendar tests.
        QCOMPARE(request.query, std::string("from=2026-03-02&days=365"));
    }

    // The three results can differ. A record may be kept in the payload yet have no occurrences,
    // or have occurrences for the host while the app itself keeps no ring time for it.
    void hostileAlarmRecords_data() {
        QTest::addColumn<Json>("record");
        QTest::addColumn<bool>("inPayload");
        QTest::addColumn<bool>("rings");
        QTest::addColumn<bool>("firesInApp");

        // Starts from a well-formed weekly alarm, so a row fails or rings because of the keys it
        // names.
        const auto with = [](Json changes) {
            Json record = alarm("x", "s");
            for (auto &[key, value] : changes.items()) {
                record[key] = value;
            }
            return record;
        };
        QTest::newRow("well formed") << with(Json::object()) << true << true << true;
        QTest::newRow("hour 25") << with({{"time", "25:00"}}) << true << false << false;
        // Hours and minutes of one digit are accepted, whereas a third part for the seconds is
        // not.
        QTest::newRow("one-digit parts") << with({{"time", "7:5"}}) << true << true << true;
        QTest::newRow("time a number") << with({{"time", 700}}) << true << false << false;
        QTest::newRow("time with seconds")
            << with({{"time", "07:00:00"}}) << true << false << false;
        QTest::newRow("no weekdays")
            << with({{"weekdays", Json::array()}}) << true << false << false;
        QTest::newRow("weekdays texts")
            << with({{"weekdays", Json::array({"1", "2"})}}) << true << false << false;
        QTest::newRow("weekdays an object")
            << with({{"weekdays", Json::object()}}) << true << false << false;
        QTest::newRow("enabled a text") << with({{"enabled", "true"}}) << true << false << false;
        // An unreadable type does not silence the alarm; it still rings.
        QTest::newRow("type a number") << with({{"type", 3}}) << true << true << true;
        // The start lies more than a century back, and the cycle has to be carried forward to
        // today.
        QTest::newRow("cycle from far past")
            << with({{"type", "cycle"}, {"cycleStart", "1900-01-01"}, {"workDays", 2}}) << true
            << true << true;
        // The cycle begins far beyond the days that are scheduled, so no occurrence falls within
        // them.
        QTest::newRow("cycle from far future")
            << with({{"type", "cycle"}, {"cycleStart", "9999-12-31"}}) << true << false << false;
        QTest::newRow("cycle start unreadable")
            << with({{"type", "cycle"}, {"cycleStart", "soon"}}) << true << false << false;
        QTest::newRow("cycle work days a text")
            << with({{"type", "cycle"}, {"cycleStart", "2026-03-01"}, {"workDays", "2"}}) << true
            << false << false;
        // Added up, the two lengths are 4294967294, which does not fit a 32-bit int. The first
        // work stretch has begun on 1 March, so the alarm rings.
        QTest::newRow("cycle huge lengths") << with({{"type", "cycle"},
                                                     {"cycleStart", "2026-03-01"},
                                                     {"workDays", 2147483647},
                                                     {"restDays", 2147483647}})
                                            << true << true << true;
        // Without a readable station id there is nothing to play, so the record is left out of the
        // payload.
        QTest::newRow("station id a number") << with({{"stationId", 5}}) << false << false << false;
        // The host gets the record with its occurrences, but ring times in the app are kept under
        // text ids, so it has none there.
        QTest::newRow("id a number") << with({{"id", 5}}) << true << true << false;
        QTest::newRow("not an object") << Json(42) << false << false << false;
        QTest::newRow("null") << Json(nullptr) << false << false << false;
    }

    void hostileAlarmRecords() {
        QFETCH(Json, record);
        QFETCH(bool, inPayload);
        QFETCH(bool, rings);
        QFETCH(bool, firesInApp);

        Rig rig(standinOrigin());
        rig.addStation(*station_);
        // The kind is checked first: a key lookup throws on 42 and would turn null into an object.
        // The row with a numeric station id is left as it is.
        if (record.is_object() && record["stationId"] == "s") {
            record["stationId"] = station_->id().toStdString();
        }
        // A well-formed neighbour shows that one bad record spoils nothing else.
        rig.document =
            documentWith(Json::array({record, alarm("good", station_->id().toStdString())}));
        rig.schedule();
        QCOMPARE(rig.sent.size(), 1);
        const Json payload = Json::parse(rig.sent[0].toStdString());
        // The neighbour makes up the 1; the record under test adds the second entry when it is
        // kept. It comes first in the document, so back() is the neighbour in both cases.
        QCOMPARE(int(payload.size()), inPayload ? 2 : 1);
        QVERIFY(payload.back()["id"] == "good");
        QVERIFY(!payload.back()["occurrences"].empty());
        QVERIFY(rig.scheduler->nextAlarmAt().contains(QStringLiteral("good")));
        QCOMPARE(rig.scheduler->nextAlarmAt().contains(QStringLiteral("x")), firesInApp);
        if (inPayload) {
            QCOMPARE(!payload[0]["occurrences"].empty(), rings);
        }

        // A tick at each alarm's ring time handles the bad one without harm.
        rig.clock.setNow(QDateTime(kNow.date(), QTime(7, 0, 0, 500), Qt::LocalTime));
        // The check reads the document again, bad record included, so it must cope with that
        // record as scheduling did.
        rig.check();
        QTRY_VERIFY(rig.starting == 0);
        // Tests for presence and not for a count, since the record and its neighbour can share
        // both station and ring time.
        QVERIFY(rig.played.contains(station_->id()));
    }

    // The format error from building the payload ends in a banner and does not escape from
    // schedule(). Nothing is sent.
    void alarmsNotAListSendNothing() {
        Rig rig(standinOrigin());
        rig.document = documentWith(Json::object({{"a", 1}}));
        rig.schedule();
        QVERIFY(rig.sent.isEmpty());
        QVERIFY(rig.banner);
        QVERIFY(rig.banner->startsWith(QStringLiteral("Alarm scheduling failed: ")));
        // Checking the same unreadable document must also pass without an exception.
        rig.check();
        QVERIFY(rig.played.isEmpty());
    }

    // An alarm still rings when it is found less than 60 s after its time: 59900 ms plays, 60000
    // ms does not. After a longer gap it is passed over.
    void firesWhenFound_data() {
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<bool>("plays");

        QTest::newRow("at its time") << 0 << true;
        QTest::newRow("0.4 s late") << 400 << true;
        QTest::newRow("59.9 s late") << 59900 << true;
        QTest::newRow("60 s late") << 60000 << false;
        QTest::newRow("an hour late") << 3600000 << false;
    }

    void firesWhenFound() {
        QFETCH(int, lateMs);
        QFETCH(bool, plays);

        Rig rig(standinOrigin());
        rig.addStation(*station_);
        rig.document = documentWith(Json::array({alarm("a1", station_->id().toStdString())}));
        rig.schedule();
        const QDateTime due(kNow.date(), QTime(7, 0), Qt::LocalTime);
        QCOMPARE(rig.scheduler->nextAlarmAt().at(QStringLiteral("a1")), due);

        rig.clock.setNow(due.addMSecs(lateMs));
        // Called directly, so the case does not depend on when the next tick comes.
        rig.check();
        QTRY_VERIFY(rig.starting == 0);
        QCOMPARE(rig.played, plays ? QStringList{station_->id()} : QStringList());
        // Advanced before the station starts: the next tick finds nothing due.
        const QDateTime next = rig.scheduler->nextAlarmAt().at(QStringLiteral("a1"));
        // Holds in all rows: an alarm found too late is moved on to tomorrow just like one that
        // rang, so it is not found again.
        QCOMPARE(next, due.addDays(1));
        rig.clock.setNow(due.addMSecs(lateMs + 1000));
        rig.check();
        QCOMPARE(rig.played.size(), plays ? 1 : 0);
    }

    // The tick and an alarm launch the host hands over reach the same ring time; it rings for
    // whichever comes first. Another ring time or another station rings on its own.
    void aRingTimeRingsOnce_data() {
        // With tickFirst the tick claims the ring time and the handover follows; otherwise the
        // handover comes first. The last column is what claimRing() must answer.
        QTest::addColumn<bool>("tickFirst");
        QTest::addColumn<bool>("otherStation");
        QTest::addColumn<int>("dayOffset");
        QTest::addColumn<bool>("handOverRings");

        QTest::newRow("tick first: the same ring time handed over stays silent")
            << true << false << 0 << false;
        QTest::newRow("handed over first: the tick stays silent") << false << false << 0 << true;
        // A claim is tied to the ring time as well as the station: today's ring does not use up
        // tomorrow's.
        QTest::newRow("tomorrow's ring time handed over rings") << true << false << 1 << true;
        QTest::newRow("another station handed over rings") << true << true << 0 << true;
    }

    void aRingTimeRingsOnce() {
        QFETCH(bool, tickFirst);
        QFETCH(bool, otherStation);
        QFETCH(int, dayOffset);
        QFETCH(bool, handOverRings);

        Rig rig(standinOrigin());
        rig.addStation(*station_);
        rig.document = documentWith(Json::array({alarm("a1", station_->id().toStdString())}));
        rig.schedule();
        const QDateTime due(kNow.date(), QTime(7, 0), Qt::LocalTime);
        const QString handedOver = otherStation ? other_->id() : station_->id();
        // claimRing() only answers whether the caller may ring. It plays nothing, so `played`
        // shows the tick's part alone.
        const auto handOver = [&] {
            return rig.scheduler->claimRing(handedOver, due.addDays(dayOffset));
        };

        bool rang = false;
        if (!tickFirst) {
            // The host may hand over its launch a little early. The claim names the due time, not
            // the moment it is made, so the tick 600 ms later still finds it taken.
            rig.clock.setNow(due.addMSecs(-200));
            rang = handOver();
        }
        rig.clock.setNow(due.addMSecs(400));
        rig.check();
        QTRY_VERIFY(rig.starting == 0);
        if (tickFirst) {
            rig.clock.setNow(due.addMSecs(900));
            rang = handOver();
        }
        QCOMPARE(rang, handOverRings);
        // When the handover came first, the tick must play nothing.
        QCOMPARE(rig.played, tickFirst ? QStringList{station_->id()} : QStringList());
        // The tick moved on either way.
        QCOMPARE(rig.scheduler->nextAlarmAt().at(QStringLiteral("a1")), due.addDays(1));
        // Claimed once, a ring time stays claimed.
        QVERIFY(!handOver());
    }

    void tickRunsWhileAnAlarmCanRing() {
        Rig rig(standinOrigin());
        rig.addStation(*station_);
        // Nothing can ring: no tick at all.
        QVERIFY(!rig.scheduler->ticking());
        rig.schedule();
        // An empty list of alarms is still sent once, so the host learns that nothing is
        // scheduled.
        QCOMPARE(rig.sent.size(), 1);
        QVERIFY(rig.scheduler->nextAlarmAt().empty());
        QVERIFY(!rig.scheduler->ticking());

        rig.document = documentWith(Json::array({alarm("a1", station_->id().toStdString())}));
        rig.schedule();
        QVERIFY(rig.scheduler->ticking());
        // The tick alone finds the ring time on the held clock.
        const QDateTime due(kNow.date(), QTime(7, 0), Qt::LocalTime);
        rig.clock.setNow(due.addMSecs(400));
        // No check() is called here. The tick runs in real time, reads the moved clock and reaches
        // the alarm through the rig's connection.
        QTRY_COMPARE(rig.played, QStringList{station_->id()});
        QVERIFY(rig.ticks > 0);
        QCOMPARE(rig.scheduler->nextAlarmAt().at(QStringLiteral("a1")), due.addDays(1));
        QVERIFY(rig.scheduler->ticking());

        // Disabled, it has nothing left to ring.
        rig.document["alarms"][0]["enabled"] = false;
        // Scheduling takes the disabled alarm's ring time away, and with the last one gone the
        // tick stops.
        rig.schedule();
        QVERIFY(rig.scheduler->nextAlarmAt().empty());
        QVERIFY(!rig.scheduler->ticking());
    }

    void tickEndsWithTheLastRingTime() {
        Rig rig(standinOrigin());
        rig.addStation(*station_);
        // A calendar with one workday left: the alarm rings once.
        const Json cache{{"through", "2027-03-01"},
                         {"officialThrough", "2026-12-31"},
                         {"complete", true},
                         {"workdays", Json::array({"2026-03-03"})}};
        // The cache covers the full 365 days, so no calendar is requested and its single workday
        // is not replaced by the server's list.
        rig.preferences.values.insert(preferencekeys::chinaWorkdays(),
                                      QString::fromStdString(cache.dump()));
        rig.document =
            documentWith(Json::array({alarm("c", station_->id().toStdString(), "chinaWorkday")}));
        rig.schedule();
        const QDateTime due(QDate(2026, 3, 3), QTime(7, 0), Qt::LocalTime);
        QCOMPARE(rig.scheduler->nextAlarmAt().at(QStringLiteral("c")), due);
        QVERIFY(rig.scheduler->ticking());

        rig.clock.setNow(due.addMSecs(400));
        QTRY_COMPARE(rig.played, QStringList{station_->id()});
        // After 3 March the calendar has no further workday, so moving on leaves no entry at all,
        // and with it no reason to tick.
        QVERIFY(rig.scheduler->nextAlarmAt().empty());
        QVERIFY(!rig.scheduler->ticking());
    }

    void otherSchedulesKeepTheTick() {
        Rig rig(standinOrigin());
        // Keeps the tick running for schedules other than alarms. The document has none, so what
        // follows depends on this flag alone.
        rig.scheduler->setOthersWaiting(true);
        QVERIFY(rig.scheduler->ticking());
        // ticked() goes on without any alarm.
        QTRY_VERIFY_WITH_TIMEOUT(rig.ticks >= 2, 20000);

        // The tick stops by itself once the others have nothing to come.
        rig.scheduler->setOthersWaiting(false);
        // Clearing the flag need not stop the tick at once, so the test waits for it.
        QTRY_VERIFY(!rig.scheduler->ticking());
        const int ticks = rig.ticks;
        // Clearing a flag that is already clear must not start the tick or add one.
        rig.scheduler->setOthersWaiting(false);
        QVERIFY(!rig.scheduler->ticking());
        QCOMPARE(rig.ticks, ticks);

        // Disposed, it never starts again.
        rig.scheduler->dispose();
        // After dispose() the flag has no effect. The rig's destructor disposes the scheduler
        // again, so a second dispose() has to be harmless.
        rig.scheduler->setOthersWaiting(true);
        QVERIFY(!rig.scheduler->ticking());
    }

    // Three reasons not to play an alarm whose time has come. The first leaves the ring time in
    // place, while the other two use it up.
    void firingSkips_data() {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("disableFirst");
        QTest::addColumn<bool>("stationKnown");

        QTest::newRow("not ready") << false << false << true;
        QTest::newRow("disabled since") << true << true << true;
        QTest::newRow("station gone") << true << false << false;
    }

    void firingSkips() {
        QFETCH(bool, ready);
        QFETCH(bool, disableFirst);
        QFETCH(bool, stationKnown);

        Rig rig(standinOrigin(), ready);
        rig.addStation(*station_);
        rig.document = documentWith(Json::array({alarm("a1", station_->id().toStdString())}));
        rig.schedule();
        // Changed after scheduling and without a new schedule, so the ring time is still there.
        // The check has to look at the record as it is now.
        if (disableFirst) {
            rig.document["alarms"][0]["enabled"] = false;
        }
        if (!stationKnown) {
            rig.stations.clear();
        }
        rig.clock.setNow(QDateTime(kNow.date(), QTime(7, 0, 0, 400), Qt::LocalTime));
        rig.check();
        // A wrongly started station would run detached, so it gets the chance to show up before
        // `played` is examined.
        QCoreApplication::processEvents();
        QVERIFY(rig.played.isEmpty());
        // Found but not played: advanced all the same; not ready: left as it was.
        QCOMPARE(rig.scheduler->nextAlarmAt().at(QStringLiteral("a1")).date(),
                 ready ? kNow.date().addDays(1) : kNow.date());
    }

    void failedAlarmPlayShowsTheBanner() {
        Rig rig(standinOrigin());
        rig.addStation(*station_);
        rig.document = documentWith(Json::array({alarm("a1", station_->id().toStdString())}),
                                    Json{{"alarmFadeEnabled", true}});
        rig.schedule();
        rig.playFails = true;
        // From here the ramp's timers wait until a test fires them, so the volume cannot move by
        // itself between the checks.
        rig.clock.setHurried(false);
        // Differs from the ramp's default start of 10 %, which keeps the two apart in the checks
        // below.
        runCoroutine(rig.player->setVolume(0.9));
        rig.clock.setNow(QDateTime(kNow.date(), QTime(7, 0, 0, 400), Qt::LocalTime));
        rig.check();
        QTRY_COMPARE(rig.banner.value_or(QString()),
                     QStringLiteral("Alarm playback failed: stream refused"));
        QVERIFY(rig.starting == 0);
        // A failed play notifies with a request to schedule again, unlike the notifications of a
        // normal schedule.
        QVERIFY(rig.notifications.contains(true));
        // The volume stays at the ramp's start, with the earlier one kept for the next play.
        QCOMPARE(rig.player->volume(), 0.1);
        QCOMPARE(rig.scheduler->restoreVolume().value_or(-1), 0.9);
        QVERIFY(!rig.scheduler->fadeRunning());
        QCOMPARE(rig.scheduler->nextAlarmAt().at(QStringLiteral("a1")).date(),
                 kNow.date().addDays(1));
    }

    // Levels are percentages and rise by 10 up to the end level, where the last step may be
    // shorter, as from 20 to 25. The list includes the start, so the number of timers is one less
    // than its length.
    void rampRaisesTheVolume_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QList<int>>("levels");

        QTest::newRow("defaults") << 10 << 70 << 30 << QList<int>{10, 20, 30, 40, 50, 60, 70};
        QTest::newRow("start at the end") << 70 << 70 << 30 << QList<int>{70};
        QTest::newRow("one short step") << 65 << 70 << 5 << QList<int>{65, 70};
        QTest::newRow("uneven steps") << 0 << 25 << 60 << QList<int>{0, 10, 20, 25};
    }

    void rampRaisesTheVolume() {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, seconds);
        QFETCH(QList<int>, levels);

        Rig rig(standinOrigin());
        rig.playOnPlayer = true;
        rig.clock.setHurried(false);
        rig.document = documentWith(Json::array(), Json{{"alarmFadeEnabled", true},
                                                        {"alarmFadeStart", start},
                                                        {"alarmFadeEnd", end},
                                                        {"alarmFadeSeconds", seconds}});
        runCoroutine(rig.player->setVolume(0.85));
        runCoroutine(rig.playAlarm(*station_), 20s);
        QVERIFY(rig.player->playing());
        QVERIFY(rig.starting == 0);
        // The volume from before the alarm is remembered when the start level is set, even where
        // start and end are equal and no ramp follows.
        QCOMPARE(rig.scheduler->restoreVolume().value_or(-1), 0.85);

        for (qsizetype i = 0; i < levels.size(); ++i) {
            if (i > 0) {
                // fire() succeeds only if a timer is waiting, which also proves that the previous
                // step armed the next one.
                QVERIFY(rig.clock.fire(QStringLiteral("alarmFadeTimer")));
            }
            // The player holds a fraction, so it is rounded to a whole percentage; 0.7 times 100
            // need not be exactly 70. The change may arrive a moment after the timer fires, hence
            // the wait.
            QTRY_COMPARE(qRound(rig.player->volume() * 100), levels[i]);
        }
        QVERIFY(!rig.scheduler->fadeRunning());
        // At the end level no further timer is armed.
        QVERIFY(!rig.clock.fire(QStringLiteral("alarmFadeTimer")));
        const QList<std::chrono::milliseconds> delays =
            rig.clock.delaysOf(QStringLiteral("alarmFadeTimer"));
        // The defaults take six delays of 30 s for seven levels, and a ramp that starts at its end
        // level takes none.
        QCOMPARE(delays.size(), levels.size() - 1);
        for (const auto delay : delays) {
            QCOMPARE(delay, std::chrono::milliseconds(std::chrono::seconds(seconds)));
        }

        // The next manual play puts the volume back.
        runCoroutine(rig.scheduler->cancelAlarmFade());
        QCOMPARE(rig.player->volume(), 0.85);
        // Once given back, the volume is forgotten; a later manual play does not set it again.
        QVERIFY(!rig.scheduler->restoreVolume());
    }

    // The second alarm finds the volume already changed by the first ramp. It must not take that
    // 0.2 for the listener's own volume.
    void twoRampedAlarmsKeepTheFirstVolume() {
        Rig rig(standinOrigin());
        rig.playOnPlayer = true;
        rig.clock.setHurried(false);
        rig.document = documentWith(Json::array(), Json{{"alarmFadeEnabled", true}});
        runCoroutine(rig.player->setVolume(0.5));
        runCoroutine(rig.playAlarm(*station_), 20s);
        QVERIFY(rig.clock.fire(QStringLiteral("alarmFadeTimer")));
        QTRY_COMPARE(rig.player->volume(), 0.2);

        // The second starts over from its start level; the ramp runs again.
        runCoroutine(rig.playAlarm(*other_), 20s);
        QCOMPARE(rig.player->volume(), 0.1);
        QVERIFY(rig.scheduler->fadeRunning());
        // Still the volume from before the first alarm, not the 0.2 the ramp had reached.
        QCOMPARE(rig.scheduler->restoreVolume().value_or(-1), 0.5);

        // Pausing leaves the ramp alone; the next manual play ends it.
        runCoroutine(rig.player->pause());
        QVERIFY(rig.scheduler->fadeRunning());
        runCoroutine(rig.scheduler->cancelAlarmFade());
        QVERIFY(!rig.scheduler->fadeRunning());
        // The result is ignored on purpose, because after the cancel no timer need be left. If one
        // did run, it must not move the volume away from 0.5.
        rig.clock.fire(QStringLiteral("alarmFadeTimer"));
        QCoreApplication::processEvents();
        QCOMPARE(rig.player->volume(), 0.5);
    }

    // With the ramp switched off, an alarm plays at the volume in use. Nothing is remembered, so
    // the next manual play has nothing to put back.
    void withoutRampTheVolumeStays() {
        Rig rig(standinOrigin());
        rig.playOnPlayer = true;
        rig.clock.setHurried(false);
        rig.document = documentWith(Json::array(), Json{{"alarmFadeEnabled", false}});
        runCoroutine(rig.player->setVolume(0.6));
        runCoroutine(rig.playAlarm(*station_), 20s);
        QVERIFY(rig.player->playing());
        QCOMPARE(rig.player->volume(), 0.6);
        QVERIFY(!rig.scheduler->restoreVolume());
        QVERIFY(!rig.scheduler->fadeRunning());
        // Not even a first timer may have been armed.
        QVERIFY(rig.clock.delaysOf(QStringLiteral("alarmFadeTimer")).isEmpty());
    }
};

// Gives the tests a QCoreApplication without a window system; its event loop drives the ticks, the
// coroutines and the QTRY waits.
QTEST_GUILESS_MAIN(TestAlarmScheduler)
#include "tst_alarm_scheduler.moc"
