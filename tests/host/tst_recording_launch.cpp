/*
 * Feeds argument lists to the launch parser, JSON payloads to the job builder, and a jobs folder
 * to the scheduler's sync. The helper launch() builds both the parser's usual input and the
 * arguments expected in a built job, so the writing and the reading side are held to one form. The
 * current time is always handed in as kNow, so which entries count as past does not depend on the
 * day of the run. The tests share no changing state, and the sync test works in a temporary folder
 * of its own.
 */
#include "host/alarm_schedule_error.h"
#include "host/recording_job_scheduler.h"
#include "host/recording_launch.h"
#include "host/user_timer_loader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kProgram = QStringLiteral("/opt/quillon/Quillon");
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1772402400000, Qt::LocalTime);

// Schedule flag first, then the time flag. The parser takes either order, but the job test
// compares whole lists, so a job written in another order fails there.
QStringList launch(const QString &id, const QString &at) {
    return {kProgram, recordinglaunch::kScheduleFlag, id, recordinglaunch::kAtFlag, at};
}

} // namespace

// The launch arguments of a recording schedule's timer job, read back as outside input, and the
// jobs kept beside the alarm jobs without touching them.
class TestRecordingLaunch : public QObject {
    Q_OBJECT

private slots:
    void readsOnlyWellFormedArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        // An empty id marks a row whose arguments must be refused; the time in such a row is never
        // compared.
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("at");

        QTest::newRow("well formed")
            << launch("news-7_a", "1772402400000") << "news-7_a" << qint64(1772402400000);
        // The leading plus sign is accepted too: "+5" reads as 5.
        QTest::newRow("flags in the other order")
            << QStringList{kProgram, recordinglaunch::kAtFlag, "+5", recordinglaunch::kScheduleFlag,
                           "x"}
            << "x" << qint64(5);
        QTest::newRow("no arguments") << QStringList{kProgram} << QString() << qint64(0);
        QTest::newRow("id missing")
            << QStringList{kProgram, recordinglaunch::kAtFlag, "5", recordinglaunch::kScheduleFlag}
            << QString() << qint64(0);
        QTest::newRow("empty id") << launch("", "5") << QString() << qint64(0);
        QTest::newRow("path in the id") << launch("../x", "5") << QString() << qint64(0);
        QTest::newRow("option-like id") << launch("a b", "5") << QString() << qint64(0);
        QTest::newRow("id of 65 characters")
            << launch(QString(65, 'a'), "5") << QString() << qint64(0);
        QTest::newRow("non-ASCII id")
            << launch(QStringLiteral("新闻"), "5") << QString() << qint64(0);
        QTest::newRow("decimal point") << launch("x", "5.0") << QString() << qint64(0);
        // The largest signed 64-bit value is 9223372036854775807, so this text must be refused
        // rather than wrapped or clamped to some other time.
        QTest::newRow("beyond 64 bits")
            << launch("x", "99999999999999999999") << QString() << qint64(0);
    }

    void readsOnlyWellFormedArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, id);
        QFETCH(qint64, at);
        const auto request = recordinglaunch::fromArguments(arguments);
        QCOMPARE(request.has_value(), !id.isEmpty());
        if (request) {
            QCOMPARE(request->scheduleId, id);
            QCOMPARE(request->at, at);
        }
    }

    void jobsStartTheProgramWithTheLaunchArguments() {
        const qint64 next = kNow.toMSecsSinceEpoch() + 3600000;
        // Five entries, of which one gives a job. "news" rings an hour after kNow and stays;
        // "past" lies 1 ms before kNow, "../x" is no valid id, 7 is a number instead of a text,
        // and "no-time" has no "at". Bad entries are dropped one by one without refusing the list.
        const QString payload =
            QStringLiteral(R"([{"id":"news","at":%1},{"id":"past","at":%2},{"id":"../x","at":%1},)"
                           R"({"id":7,"at":%1},{"id":"no-time"}])")
                .arg(next)
                .arg(kNow.toMSecsSinceEpoch() - 1);
        const QList<AlarmJob> jobs = RecordingJobScheduler::jobsFor(payload, kNow, kProgram);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].label, QStringLiteral("com.vantorel.quil.record.news"));
        QCOMPARE(jobs[0].programArguments, launch("news", QString::number(next)));
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(next, Qt::LocalTime);
        // The job holds a local wall-clock hour and minute, so the expected values are taken from
        // local time as well.
        QCOMPARE(jobs[0].hour, local.time().hour());
        QCOMPARE(jobs[0].minute, local.time().minute());
        // What the job runs is what the launch reads.
        const auto request = recordinglaunch::fromArguments(jobs[0].programArguments);
        QVERIFY(request && request->scheduleId == "news" && request->at == next);
    }

    // Here the payload as a whole has the wrong shape, which throws; a bad entry inside a list of
    // maps is only left out.
    void malformedPayloadsAreRefused_data() {
        QTest::addColumn<QString>("payload");
        QTest::newRow("a map") << R"({"id":"news"})";
        QTest::newRow("a list of texts") << R"(["news"])";
        QTest::newRow("not JSON") << "[";
    }

    void malformedPayloadsAreRefused() {
        QFETCH(QString, payload);
        QVERIFY_THROWS_EXCEPTION(AlarmScheduleError,
                                 (void)RecordingJobScheduler::jobsFor(payload, kNow, kProgram));
    }

    void syncReplacesRecordingJobsAndLeavesAlarmJobs() {
        QTemporaryDir dir;
        const QString jobs = dir.filePath("jobs");
        QVERIFY(QDir().mkpath(jobs));
        const QString alarmJob = QDir(jobs).filePath("com.vantorel.quil.alarm.wake.plist");
        const QString oldJob = QDir(jobs).filePath("com.vantorel.quil.record.old.job");
        for (const QString &path : {alarmJob, oldJob}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A tool that accepts every call stands in for systemctl.
        UserTimerLoader loader(dir.filePath("units"), QStringLiteral("true"));
        RecordingJobScheduler scheduler(jobs, kProgram, loader);
        const qint64 next = kNow.toMSecsSinceEpoch() + 60000;
        // The new list replaces what the folder held: the old recording job goes and "news" gets
        // both a job file and a timer unit. Its time is one minute after kNow, so it is not
        // dropped as past.
        QVERIFY(scheduler.sync(QStringLiteral(R"([{"id":"news","at":%1}])").arg(next), kNow));
        QVERIFY(QFile::exists(alarmJob));
        QVERIFY(!QFile::exists(oldJob));
        QVERIFY(QFile::exists(QDir(jobs).filePath("com.vantorel.quil.record.news.job")));
        QVERIFY(QFile::exists(
            QDir(dir.filePath("units")).filePath("com.vantorel.quil.record.news.timer")));
        // An empty list is valid and means no recordings are planned, so the last recording job is
        // removed while the alarm job stays.
        QVERIFY(scheduler.sync(QStringLiteral("[]"), kNow));
        QVERIFY(!QFile::exists(QDir(jobs).filePath("com.vantorel.quil.record.news.job")));
        QVERIFY(QFile::exists(alarmJob));
    }
};

QTEST_GUILESS_MAIN(TestRecordingLaunch)
#include "tst_recording_launch.moc"
