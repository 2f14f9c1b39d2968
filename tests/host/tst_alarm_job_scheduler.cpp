// The alarm jobs: what a schedule from App turns into (property lists and systemd user units,
// compared with expected files), the calls to a stand-in systemctl that records them, the
// replacement of earlier jobs, and the channel's answers.
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "embedding/missing_plugin_exception.h"
#include "embedding/platform_exception.h"
#include "host/alarm_channel.h"
#include "host/alarm_job_scheduler.h"
#include "host/alarm_schedule_error.h"
#include "host/user_timer_loader.h"
#include "platform/clock.h"
#include "tests/support/coro_test.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtCore/qfloat16.h>

#include <ctime>
#include <memory>

namespace {

const QString kProgram = QStringLiteral("/usr/bin/Quillon");
// 2026-03-01 06:00 in Shanghai, the time zone of this test.
// In UTC: a local time made before the test sets its time zone would move with it.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1772316000000, Qt::UTC);

// The macro is a string literal, so it joins the folder name at compile time, and a name may climb
// out with "..", as init() does.
QString dataPath(const QString &name) {
    return QStringLiteral(QUILLON_HOST_TEST_DATA "/alarm_jobs/") + name;
}

// A file that cannot be opened yields a marker with its own path instead of empty bytes. A
// comparison with an expected file then fails and names the missing one, even if both are missing,
// since their paths differ.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll()
                                          : QByteArray("<missing " + path.toUtf8() + ">");
}

// Returns bare names in name order, without subfolders or hidden files. A folder that does not
// exist gives an empty list too, so an empty result does not show that the folder was made.
QStringList filesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Gives the channel the same moment that the other tests pass to sync() by hand, so both paths
// judge a schedule against 06:00 in Shanghai.
class FixedClock : public Clock {
public:
    [[nodiscard]] QDateTime now() const override { return kNow; }
};

} // namespace

class TestAlarmJobScheduler : public QObject {
    Q_OBJECT

private slots:
    // The C library keeps the zone it has read, so tzset() must follow the change of TZ. Child
    // processes inherit the variable as well.
    void initTestCase() {
        qputenv("TZ", "Asia/Shanghai");
        tzset();
    }

    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("FAKE_SYSTEMCTL_LOG", callsPath().toUtf8());
        qputenv("FAKE_SYSTEMCTL_FAIL_ON", dir_->filePath("fail-on").toUtf8());
        qputenv("FAKE_SYSTEMCTL_STDERR", dir_->filePath("stderr").toUtf8());
        tool_ = dataPath("../fake_systemctl");
        loader_ = std::make_unique<UserTimerLoader>(unitsFolder(), tool_);
        scheduler_ = std::make_unique<AlarmJobScheduler>(jobsFolder(), kProgram, *loader_);
    }

    // Goes in the reverse order of init(): the loader must outlive the scheduler that was given
    // it, and the folder goes last because both work inside it.
    void cleanup() {
        scheduler_.reset();
        loader_.reset();
        dir_.reset();
    }

    // For a fixed schedule and time, the job files and units are the expected ones, byte for byte.
    void jobsAndUnitsEqualTheExpectedFiles() {
        // The fixed time matters as much as the payload here: the expected files belong to kNow
        // and the Shanghai zone, so a change of either needs new files.
        QVERIFY(scheduler_->sync(QString::fromUtf8(readAll(dataPath("payload.json"))), kNow));
        const QStringList jobs{"com.vantorel.quil.alarm.1740787200000000.plist",
                               "com.vantorel.quil.alarm.a-b-c.plist",
                               QString::fromUtf8("com.vantorel.quil.alarm.闹钟一.plist")};
        // Joined into one text, a mismatch prints both whole lists and not just the first entry
        // that differs.
        QCOMPARE(filesIn(jobsFolder()).join(" "), jobs.join(" "));
        for (const QString &job : jobs) {
            QCOMPARE(readAll(QDir(jobsFolder()).filePath(job)), readAll(dataPath(job)));
        }
        const QStringList units = filesIn(unitsFolder());
        // Job files keep the Chinese letters, while unit names hold them as the escaped bytes of
        // their UTF-8: the first letter is the bytes e9 97 b9 and becomes \xe9\x97\xb9. The
        // backslash sorts before "a", so these units come ahead of a-b-c here, though their job
        // file comes last above.
        const QStringList expectedUnits{
            "com.vantorel.quil.alarm.1740787200000000.service",
            "com.vantorel.quil.alarm.1740787200000000.timer",
            "com.vantorel.quil.alarm.\\xe9\\x97\\xb9\\xe9\\x92\\x9f\\xe4\\xb8\\x80.service",
            "com.vantorel.quil.alarm.\\xe9\\x97\\xb9\\xe9\\x92\\x9f\\xe4\\xb8\\x80.timer",
            "com.vantorel.quil.alarm.a-b-c.service",
            "com.vantorel.quil.alarm.a-b-c.timer"};
        QCOMPARE(units.join(" "), expectedUnits.join(" "));
        for (const QString &unit : units) {
            QCOMPARE(readAll(QDir(unitsFolder()).filePath(unit)), readAll(dataPath(unit)));
        }
        // The calls stand in the order they were made, where a-b-c precedes the escaped name,
        // unlike in the sorted list of files. Just the timers are enabled, because a timer starts
        // the service of the same name when it elapses.
        QCOMPARE(calls(), QStringList({
                              "--user enable --now com.vantorel.quil.alarm.1740787200000000.timer",
                              "--user enable --now com.vantorel.quil.alarm.a-b-c.timer",
                              "--user enable --now com.vantorel.quil.alarm."
                              "\\xe9\\x97\\xb9\\xe9\\x92\\x9f\\xe4\\xb8\\x80.timer",
                          }));
    }

    // The units are ones systemd itself accepts, hostile station id included.
    void systemdAcceptsTheUnits() {
        const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
        if (analyze.isEmpty()) {
            QSKIP("systemd-analyze is not installed");
        }
        // A program that exists: systemd checks it.
        AlarmJobScheduler scheduler(jobsFolder(), QCoreApplication::applicationFilePath(),
                                    *loader_);
        QVERIFY(scheduler.sync(QString::fromUtf8(readAll(dataPath("payload.json"))), kNow));
        // XDG_RUNTIME_DIR has to be a folder that belongs to the user with access for nobody else.
        // One made here lets the check run without a login session.
        const QString runtime = dir_->filePath("run");
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        QStringList arguments{"--user", "verify"};
        for (const QString &unit : filesIn(unitsFolder())) {
            arguments << QDir(unitsFolder()).filePath(unit);
        }
        QProcess verify;
        // Starts from the current environment, so that the tool keeps PATH and the rest and sees
        // one variable changed.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime);
        verify.setProcessEnvironment(environment);
        verify.start(analyze, arguments);
        QVERIFY(verify.waitForFinished(60000));
        // The exit code decides. What the tool wrote to its standard error is shown on failure,
        // since it names the unit and the line it objects to.
        QVERIFY2(verify.exitCode() == 0, verify.readAllStandardError().constData());
    }

    // On a machine with a systemd user manager: the timer is loaded, then gone after an empty
    // schedule. The user's own unit folder is used; the test's job has a label of its own.
    void realUserManager() {
        QProcess state;
        state.start(QStringLiteral("systemctl"), {"--user", "is-system-running"});
        // False also when systemctl is missing and could not start, which leads to the skip below.
        const bool finished = state.waitForFinished(30000);
        const QByteArray answer = state.readAllStandardOutput().trimmed();
        // "degraded" means that some unit of the user has failed while the manager itself still
        // works. The command exits with an error status in that state, so its printed answer is
        // read and not its exit code.
        if (!finished || (answer != "running" && answer != "degraded")) {
            QSKIP(qPrintable("no systemd user manager here (systemctl --user is-system-running: " +
                             QString::fromUtf8(answer + state.readAllStandardError().trimmed()) +
                             ")"));
        }
        // This is the folder where the user manager looks for units, commonly
        // ~/.config/systemd/user. The job files still go to the temporary folder.
        const QString units =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                .filePath("systemd/user");
        const UserTimerLoader loader(units);
        const AlarmJobScheduler scheduler(jobsFolder(), QCoreApplication::applicationFilePath(),
                                          loader);
        // The process id keeps two runs at the same time apart. The id has just letters, digits
        // and hyphens, which labels and unit names keep as they are, so the timer's name below can
        // be put together by hand.
        const QString id =
            QStringLiteral("quillon-test-%1").arg(QCoreApplication::applicationPid());
        // A day ahead of the real clock, because the manager arms the timer by that clock and must
        // not fire it while the test runs.
        const qint64 at = QDateTime::currentMSecsSinceEpoch() + 86400000;
        QVERIFY(scheduler.sync(QStringLiteral("[%1]").arg(alarm(qPrintable(id), "st-1", at)),
                               QDateTime::currentDateTimeUtc()));
        const QString timer = "com.vantorel.quil.alarm." + id + ".timer";
        QVERIFY2(timerActive(timer), qPrintable(timer));
        // The empty schedule is the thing under test and the cleanup as well: it stops the timer
        // and takes its unit file out of the user's folder.
        QVERIFY(scheduler.sync(QStringLiteral("[]"), QDateTime::currentDateTimeUtc()));
        QVERIFY(!timerActive(timer));
        QVERIFY(!QFile::exists(QDir(units).filePath(timer)));
    }

    // Every sync first unloads and deletes the jobs of earlier ones, also of alarms now gone.
    void earlierJobsAreReplaced() {
        // A sync has not made the folders yet, and touch() cannot create a file in a folder that
        // is missing.
        QVERIFY(QDir().mkpath(jobsFolder()));
        QVERIFY(QDir().mkpath(unitsFolder()));
        // The three names show that a job is known by its prefix and its ending together: the
        // first has both and goes, the second lacks the prefix, the third lacks the ending .plist.
        for (const QString &name : {QStringLiteral("com.vantorel.quil.alarm.old.plist"),
                                    QStringLiteral("unrelated.plist"),
                                    QStringLiteral("com.vantorel.quil.alarm.notes.txt")}) {
            touch(QDir(jobsFolder()).filePath(name));
        }
        touch(QDir(unitsFolder()).filePath("com.vantorel.quil.alarm.old.timer"));
        touch(QDir(unitsFolder()).filePath("com.vantorel.quil.alarm.old.service"));
        touch(QDir(unitsFolder()).filePath("other.timer"));

        QVERIFY(scheduler_->sync(QStringLiteral("[]"), kNow));
        QCOMPARE(filesIn(jobsFolder()),
                 QStringList({"com.vantorel.quil.alarm.notes.txt", "unrelated.plist"}));
        QCOMPARE(filesIn(unitsFolder()), QStringList({"other.timer"}));
        // The old timer and service make one call between them: the timer is disabled, and the
        // service file is just deleted.
        QCOMPARE(calls(), QStringList({"--user disable --now com.vantorel.quil.alarm.old.timer"}));

        // A second sync replaces the first one's jobs.
        const QString one = payload("one", "st-1", 1772321400000);
        QVERIFY(scheduler_->sync(one, kNow));
        QVERIFY(scheduler_->sync(payload("two", "st-2", 1772321400000), kNow));
        QCOMPARE(filesIn(jobsFolder()),
                 QStringList({"com.vantorel.quil.alarm.notes.txt",
                              "com.vantorel.quil.alarm.two.plist", "unrelated.plist"}));
        // mid(1) leaves out the call for the old timer checked above. In the rest, "one" is
        // disabled before "two" is enabled, so the two schedules are not loaded side by side.
        QCOMPARE(calls().mid(1), QStringList({
                                     "--user enable --now com.vantorel.quil.alarm.one.timer",
                                     "--user disable --now com.vantorel.quil.alarm.one.timer",
                                     "--user enable --now com.vantorel.quil.alarm.two.timer",
                                 }));
    }

    // A schedule that cannot be read is refused before anything of the earlier one goes.
    void unreadablePayloadKeepsEarlierJobs() {
        // The alarm is due at 1772321400000, which is 5,400,000 ms or 90 minutes after kNow: 07:30
        // in Shanghai.
        QVERIFY(scheduler_->sync(payload("one", "st-1", 1772321400000), kNow));
        // The payload is valid JSON and a list, but its entries are numbers and not alarms, so it
        // passes the parser and has to be refused by the check of the entries.
        QVERIFY_THROWS_EXCEPTION(AlarmScheduleError,
                                 scheduler_->sync(QStringLiteral("[1,2]"), kNow));
        QCOMPARE(filesIn(jobsFolder()), QStringList({"com.vantorel.quil.alarm.one.plist"}));
        QCOMPARE(filesIn(unitsFolder()), QStringList({"com.vantorel.quil.alarm.one.service",
                                                      "com.vantorel.quil.alarm.one.timer"}));
        // No disable call is logged, which shows that the payload is read before the earlier timer
        // is touched. Unloading first would lose the alarm to a bad payload.
        QCOMPARE(calls(), QStringList({"--user enable --now com.vantorel.quil.alarm.one.timer"}));
    }

    // A job systemd refuses: its files go, the jobs before it stay, the ones after get none.
    void refusedRegistrationStopsTheSync() {
        // The text matches the call for the second timer alone. The calls for the first timer and
        // for show-environment succeed.
        failOn("alarm.second.timer");
        refuseWith("Failed to enable unit: Unit file com.vantorel.quil.alarm.second.timer is "
                   "masked.\n");
        const QString schedule =
            QStringLiteral("[%1,%2,%3]")
                .arg(alarm("first", "st-1", 1772321400000), alarm("second", "st-2", 1772321400000),
                     alarm("third", "st-3", 1772321400000));
        // QFAIL records the failure and returns from the test. It is there because a sync that
        // does not throw would otherwise pass unseen.
        try {
            scheduler_->sync(schedule, kNow);
            QFAIL("the sync succeeded");
        } catch (const AlarmScheduleError &e) {
            QCOMPARE(e.code(), AlarmScheduleError::kRegistrationFailed);
            QCOMPARE(e.description(), QStringLiteral("Unable to register alarm with launchd"));
            QCOMPARE(e.reason(), QStringLiteral("Failed to enable unit: Unit file "
                                                "com.vantorel.quil.alarm.second.timer is masked."));
        }
        QCOMPARE(filesIn(jobsFolder()), QStringList({"com.vantorel.quil.alarm.first.plist"}));
        QCOMPARE(filesIn(unitsFolder()), QStringList({"com.vantorel.quil.alarm.first.service",
                                                      "com.vantorel.quil.alarm.first.timer"}));
        // The manager answers: the refusal is the job's own.
        QCOMPARE(calls(), QStringList({"--user enable --now com.vantorel.quil.alarm.first.timer",
                                       "--user enable --now com.vantorel.quil.alarm.second.timer",
                                       "--user show-environment"}));
    }

    // What systemd said when it refused a job was thrown away, and the banner blamed launchd:
    // its last line on the standard error is the reason, as one clean, bounded line.
    void refusalReasonIsSystemdsLastLine_data() {
        // The first column holds raw bytes and not text, since a row must be able to carry output
        // that is not valid UTF-8.
        QTest::addColumn<QByteArray>("standardError");
        QTest::addColumn<QString>("reason");

        QTest::newRow("one line") << QByteArray("Failed to enable unit: Access denied\n")
                                  << "Failed to enable unit: Access denied";
        // The last line that is not blank counts: the message about the symlink comes before it
        // and the empty line after it is passed over.
        QTest::newRow("what it did before the refusal")
            << QByteArray(
                   "Created symlink /u/timers.target.wants/a.timer \xe2\x86\x92 /u/a.timer.\n"
                   "Job for a.timer failed.\n\n")
            << "Job for a.timer failed.";
        // Escape, U+009B written in UTF-8, bell and delete leave no trace, and the tab ends up as
        // a single space. The literal is split after \x9b because a hex escape takes in all hex
        // digits that follow, and "F" and "a" are two of them.
        QTest::newRow("control characters") << QByteArray("\x1b\xc2\x9b"
                                                          "Failed\x07 to\tenable\x7f unit\r\n")
                                            << "Failed to enable unit";
        // The lone byte e9 is not valid UTF-8. It comes out as the letter it stands for in Latin-1
        // instead of a replacement character.
        QTest::newRow("not UTF-8") << QByteArray("Unit file caf\xe9.timer is masked.")
                                   << QString::fromUtf8("Unit file café.timer is masked.");
        // The bound is 1024 characters, counted from the start of the line: 8 for "Failed: " and
        // 1016 of the 5000 that follow.
        QTest::newRow("past the bound")
            << QByteArray("Failed: " + QByteArray(5000, 'x')) << "Failed: " + QString(1016, 'x');
        // With no output to quote, the exit status stands in, so the reason is not left empty.
        QTest::newRow("nothing said") << QByteArray() << "systemctl exited with status 1";
    }

    void refusalReasonIsSystemdsLastLine() {
        QFETCH(QByteArray, standardError);
        QFETCH(QString, reason);
        // "enable" occurs in the call that loads the timer but not in "--user show-environment".
        // The manager therefore seems to be there, and the error is kRegistrationFailed and not
        // kNoUserManager.
        failOn("enable");
        refuseWith(standardError);
        try {
            scheduler_->sync(payload("one", "st-1", 1772321400000), kNow);
            QFAIL("the sync succeeded");
        } catch (const AlarmScheduleError &e) {
            QCOMPARE(e.code(), AlarmScheduleError::kRegistrationFailed);
            QCOMPARE(e.reason(), reason);
        }
    }

    // Without a user manager (a container, a session without one) every job was refused as if
    // by launchd; the sync now says what is missing, and leaves no job behind.
    void withoutUserManagerNoJobCanBeLoaded() {
        QFile fail(dir_->filePath("fail-on"));
        QVERIFY(fail.open(QIODevice::WriteOnly));
        // Both calls of the scheduler carry "--user", so the question whether the manager answers
        // fails along with the enabling. That second failure is what turns a refused job into a
        // missing manager.
        fail.write("--user");
        fail.close();
        try {
            scheduler_->sync(payload("one", "st-1", 1772321400000), kNow);
            QFAIL("the sync succeeded");
        } catch (const AlarmScheduleError &e) {
            QCOMPARE(e.code(), AlarmScheduleError::kNoUserManager);
            QCOMPARE(e.description(), QStringLiteral("The systemd user manager is not available"));
        }
        QCOMPARE(filesIn(jobsFolder()), QStringList());
        QCOMPARE(filesIn(unitsFolder()), QStringList());
        // The manager is asked after a refusal and not before each sync, so a sync that succeeds
        // makes no extra call.
        QCOMPARE(calls(), QStringList({"--user enable --now com.vantorel.quil.alarm.one.timer",
                                       "--user show-environment"}));
    }

    // The same with the system's own systemctl, where no user manager runs (as in a container).
    void realSystemctlWithoutUserManager() {
        if (QStandardPaths::findExecutable("systemctl").isEmpty()) {
            QSKIP("systemctl is not installed");
        }
        QProcess probe;
        probe.start(QStringLiteral("systemctl"), {"--user", "show-environment"});
        if (!probe.waitForFinished(30000) || probe.exitCode() == 0) {
            QSKIP("a systemd user manager runs here");
        }
        const UserTimerLoader loader(unitsFolder());
        const AlarmJobScheduler scheduler(jobsFolder(), kProgram, loader);
        try {
            scheduler.sync(payload("one", "st-1", 1772321400000), kNow);
            QFAIL("the sync succeeded");
        } catch (const AlarmScheduleError &e) {
            QCOMPARE(e.code(), AlarmScheduleError::kNoUserManager);
        }
        QCOMPARE(filesIn(jobsFolder()), QStringList());
    }

    // No systemctl at all (a system without systemd) is no user manager either.
    void missingSystemctlMeansNoUserManager() {
        // The path lies in the fresh folder and nothing creates it, so the process cannot even
        // start. In withoutUserManagerNoJobCanBeLoaded() the tool runs and reports a failure.
        UserTimerLoader loader(unitsFolder(), dir_->filePath("no-such-systemctl"));
        AlarmJobScheduler scheduler(jobsFolder(), kProgram, loader);
        try {
            scheduler.sync(payload("one", "st-1", 1772321400000), kNow);
            QFAIL("the sync succeeded");
        } catch (const AlarmScheduleError &e) {
            QCOMPARE(e.code(), AlarmScheduleError::kNoUserManager);
        }
        // The job file stays for the next sync to clean up; its units never loaded go.
        QCOMPARE(filesIn(jobsFolder()), QStringList({"com.vantorel.quil.alarm.one.plist"}));
        QCOMPARE(filesIn(unitsFolder()), QStringList());
    }

    // "blocked" is a plain file, so no folder can be made beneath it. This holds for root too,
    // whom missing write permission would not stop. The failure must come before the first call to
    // systemctl.
    void unusableJobsFolderChangesNothing() {
        touch(dir_->filePath("blocked"));
        AlarmJobScheduler scheduler(dir_->filePath("blocked/jobs"), kProgram, *loader_);
        try {
            scheduler.sync(payload("one", "st-1", 1772321400000), kNow);
            QFAIL("the sync succeeded");
        } catch (const AlarmScheduleError &e) {
            QCOMPARE(e.code(), AlarmScheduleError::kSystemFailure);
        }
        QVERIFY(calls().isEmpty());
    }

    // The payload is JSON inside a JSON string, so the argument is parsed twice: by the test into
    // the value sent over the channel, and then by the scheduler. Rows with the code "payload"
    // fail because the value is no string, rows with "schedule" because its text is no usable
    // schedule.
    void channelAnswers_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("argument"); // JSON of the argument
        QTest::addColumn<QString>("code");        // "" for success, "-" for not implemented
        QTest::addColumn<QString>("message");     // the message's beginning
        QTest::newRow("schedule") << "sync" << QByteArray(R"("[]")") << ""
                                  << "";
        QTest::newRow("argument not a text")
            << "sync" << QByteArray("[]") << "payload" << QString::fromUtf8("无效闹钟数据");
        QTest::newRow("no argument")
            << "sync" << QByteArray("null") << "payload" << QString::fromUtf8("无效闹钟数据");
        // \x7b is an opening brace. After the first parse the scheduler gets {"id":"1"}, an object
        // where a list is needed.
        QTest::newRow("a map instead of a list")
            << "sync" << QByteArray("\"\x7b\\\"id\\\":\\\"1\\\"}\"") << "schedule"
            << QString::fromUtf8("无法注册 macOS 原生闹钟：Invalid alarm schedule");
        QTest::newRow("a list of numbers")
            << "sync" << QByteArray(R"("[1,2]")") << "schedule"
            << QString::fromUtf8("无法注册 macOS 原生闹钟：Invalid alarm schedule");
        // The text is cut off after its two opening brackets. Just the beginning of the JSON
        // library's message is compared, as the rest gives details of the position.
        QTest::newRow("not JSON") << "sync" << QByteArray("\"[\x7b\"") << "schedule"
                                  << QString::fromUtf8("无法注册 macOS 原生闹钟：[json.exception");
        // 100,000 open brackets must end in the same ordinary answer as other broken JSON, and not
        // in an exhausted stack.
        QTest::newRow("nested past any bound")
            << "sync" << QByteArray("\"" + QByteArray(100000, '[') + "\"") << "schedule"
            << QString::fromUtf8("无法注册 macOS 原生闹钟：[json.exception");
        QTest::newRow("other method") << "cancel" << QByteArray(R"("[]")") << "-"
                                      << "";
        // App words these itself, in the user's language.
        QTest::newRow("refused by systemd")
            << "sync"
            << QByteArray::fromStdString(
                   EncodableValue(payload("1", "s", 1772321400000).toStdString()).dump())
            << "refused"
            << "Failed to enable unit: Unit file com.vantorel.quil.alarm.1.timer is masked.";
        QTest::newRow("no user manager")
            << "sync"
            << QByteArray::fromStdString(
                   EncodableValue(payload("1", "s", 1772321400000).toStdString()).dump())
            << "unavailable"
            << "The systemd user manager is not available";
    }

    void channelAnswers() {
        QFETCH(QString, method);
        QFETCH(QByteArray, argument);
        QFETCH(QString, code);
        QFETCH(QString, message);
        if (code == QLatin1String("unavailable")) {
            failOn("--user");
        }
        if (code == QLatin1String("refused")) {
            failOn("enable");
            refuseWith(message.toUtf8() + "\n");
        }
        // The two ends are declared before the channel, which holds a pointer to the first, so
        // they are destroyed after it.
        BinaryMessenger hostEnd;
        BinaryMessenger appEnd;
        BinaryMessenger::pair(hostEnd, appEnd);
        const FixedClock clock;
        AlarmChannel channel(&hostEnd, *scheduler_, clock);
        // The lambda captures nothing and takes its values as parameters. Parameters are kept in
        // the coroutine's own frame, whereas captures would live in the temporary lambda object.
        runCoroutine([](BinaryMessenger *app, QString name, EncodableValue value, QString code,
                        QString message) -> QCoro::Task<> {
            const MethodChannel alarms(app, QStringLiteral("lumetide/alarms"));
            try {
                const EncodableValue answer = co_await alarms.invokeMethod(name, value);
                // Reached on success alone, so a row that expects an error fails here when none
                // comes.
                CO_COMPARE(code, QString());
                CO_COMPARE(answer, EncodableValue(true));
            } catch (const PlatformException &e) {
                CO_COMPARE(e.code(), code);
                if (!e.message().startsWith(message)) {
                    CO_FAIL(qPrintable(e.message()));
                }
                CO_VERIFY(e.details().is_null());
            } catch (const MissingPluginException &) {
                // A method that the channel does not implement arrives as this exception and not
                // as a PlatformException, and "-" marks it in the table.
                CO_COMPARE(code, QStringLiteral("-"));
            }
        }(&appEnd, method, EncodableValue::parse(argument.toStdString()), code, message));
    }

    void safeAlarmID_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("safe");
        QTest::newRow("digits") << "1740787200000000"
                                << "1740787200000000";
        QTest::newRow("slash and dot") << "a/b.c"
                                       << "a-b-c";
        QTest::newRow("hyphen and underscore") << "a-b_c"
                                               << "a-b_c";
        QTest::newRow("space and colon") << "a b:c"
                                         << "a-b-c";
        QTest::newRow("Chinese letters")
            << QString::fromUtf8("闹钟一") << QString::fromUtf8("闹钟一");
        QTest::newRow("combining mark")
            << QString::fromUtf8("e\u0301") << QString::fromUtf8("e\u0301");
        // The emoji is two UTF-16 units but one character, so it becomes one hyphen and not two.
        QTest::newRow("emoji") << QString::fromUtf8("a😀") << "a-";
        QTest::newRow("200 letters") << QString(200, 'x') << QString(96, 'x');
        // Each letter with its mark is two UTF-16 units, so the result has 192 units for 96
        // characters. A cut by units would keep half as many.
        QTest::newRow("96 letters with marks: cut by characters")
            << QString::fromUtf8("e\u0301").repeated(100)
            << QString::fromUtf8("e\u0301").repeated(96);
        QTest::newRow("empty") << ""
                               << "";
    }

    void safeAlarmID() {
        QFETCH(QString, id);
        QFETCH(QString, safe);
        QCOMPARE(AlarmJobScheduler::safeAlarmID(id), safe);
    }

    // The long label must be shortened: its prefix has 24 characters, and 96 letters of three
    // bytes, each escaped in four characters, would add 1152.
    void unitNamesStayWithinSystemdsLimits_data() {
        QTest::addColumn<QString>("label");
        QTest::newRow("ASCII") << "com.vantorel.quil.alarm.1";
        QTest::newRow("96 Chinese letters")
            << "com.vantorel.quil.alarm." + QString::fromUtf8("闹").repeated(96);
        QTest::newRow("leading dot") << ".hidden";
    }

    // The name is checked with ".service", the longer of the two endings, which leaves 247
    // characters for the rest. The label with "x" added matters most for the long row: the
    // difference lies at the far end, so merely cutting the name would make both equal.
    void unitNamesStayWithinSystemdsLimits() {
        QFETCH(QString, label);
        const QString name = UserTimerLoader::unitName(label);
        QVERIFY(name.size() + QStringLiteral(".service").size() <= 255);
        QVERIFY(!name.startsWith('.'));
        // Doubled for C++ and again for the expression, the four backslashes allow one. "@" is not
        // in the set, since it marks template units in systemd.
        static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9:_.\\\\-]+$"));
        QVERIFY2(allowed.match(name).hasMatch(), qPrintable(name));
        // Two labels that differ get two names.
        QVERIFY(UserTimerLoader::unitName(label + "x") != name);
    }

private:
    // init() creates neither this folder nor the units folder. They appear with a sync or when a
    // test makes them.
    QString jobsFolder() const { return dir_->filePath("jobs"); }
    QString unitsFolder() const { return dir_->filePath("units"); }
    QString callsPath() const { return dir_->filePath("calls.log"); }

    QStringList calls() const {
        QFile file(callsPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // The stand-in systemctl fails every call whose arguments hold `text`.
    void failOn(const QByteArray &text) const {
        // The file is closed at the end of the function, so the text is on disk before the next
        // sync. A failed QVERIFY returns from this helper alone, and the test goes on, marked as
        // failed.
        QFile file(dir_->filePath("fail-on"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // What the stand-in systemctl writes to its standard error when it fails.
    void refuseWith(const QByteArray &standardError) const {
        QFile file(dir_->filePath("stderr"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(standardError);
    }

    static bool timerActive(const QString &timer) {
        QProcess state;
        state.start(QStringLiteral("systemctl"), {"--user", "is-active", timer});
        state.waitForFinished(30000);
        return state.exitCode() == 0;
    }

    // Creates an empty file, or empties one that exists. The parent folder must be there.
    static void touch(const QString &path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // The id and station go into the JSON unescaped, so they must not hold quotes or backslashes.
    // All three values are filled in by one call, so a "%1" inside an id would not be replaced
    // again.
    static QString alarm(const char *id, const char *station, qint64 at) {
        return QStringLiteral(R"({"id":"%1","stationId":"%2","enabled":true,"occurrences":[%3]})")
            .arg(QLatin1String(id), QLatin1String(station), QString::number(at));
    }

    static QString payload(const char *id, const char *station, qint64 at) {
        return "[" + alarm(id, station, at) + "]";
    }

    // Declared first and so destroyed last, in line with cleanup().
    std::unique_ptr<QTemporaryDir> dir_;
    QString tool_;
    std::unique_ptr<UserTimerLoader> loader_;
    std::unique_ptr<AlarmJobScheduler> scheduler_;
};

// Needs no display: the tests use files, processes and the event loop, for which a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestAlarmJobScheduler)
#include "tst_alarm_job_scheduler.moc"
