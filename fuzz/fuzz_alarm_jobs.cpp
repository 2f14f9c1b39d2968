/*
 * Turns one input into alarm jobs with their property lists and unit files, then reuses the same
 * text as an alarm id and as launch arguments. Time zone and clock are fixed, so an input behaves
 * alike on each machine.
 */
#include "host/alarm_job.h"
#include "host/alarm_job_scheduler.h"
#include "host/alarm_launch.h"
#include "host/alarm_schedule_error.h"
#include "host/user_timer_loader.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>

// Called once before the first input; tzset makes the C library take up the new TZ.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    return 0;
}

// The alarm schedule arrives from App as one text; launch arguments come from whoever starts the
// program. Both become job files, unit files and commands.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1772316000000);
    try {
        for (const AlarmJob &job : AlarmJobScheduler::jobsFor(text, now, QStringLiteral("/q"))) {
            [[maybe_unused]] const QByteArray list = job.toPropertyList();
            [[maybe_unused]] const QByteArray service = UserTimerLoader::serviceUnit(job);
            [[maybe_unused]] const QByteArray timer = UserTimerLoader::timerUnit(job);
        }
    } catch (const AlarmScheduleError &) {
    }
    // Outside the try block: these two calls have to cope with any text without throwing.
    [[maybe_unused]] const QString safe = AlarmJobScheduler::safeAlarmID(text);
    [[maybe_unused]] const auto alarm =
        alarmlaunch::fromArguments(text.split(QLatin1Char('\n')), 1772316000000);
    return 0;
}
