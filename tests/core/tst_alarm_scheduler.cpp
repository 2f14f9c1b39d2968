#include "core/alarms/alarm_scheduler.h"
#include "tests/support/coro_test.h"

#include <QTest>

// Alarms are not kept yet: the scheduler's steps finish at once and never start a station.
class TestAlarmScheduler : public QObject {
    Q_OBJECT

private slots:
    void stepsFinishWithNothingToDo() {
        AlarmScheduler scheduler;
        QVERIFY(!scheduler.starting());
        runCoroutine([&]() -> QCoro::Task<> {
            co_await scheduler.scheduleAlarms();
            co_await scheduler.cancelAlarmFade();
            CO_VERIFY(!scheduler.starting());
        }());
        scheduler.dispose();
    }
};

QTEST_GUILESS_MAIN(TestAlarmScheduler)
#include "tst_alarm_scheduler.moc"
