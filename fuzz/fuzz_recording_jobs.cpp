#include "host/alarm_job.h"
#include "host/alarm_schedule_error.h"
#include "host/recording_job_scheduler.h"
#include "host/recording_launch.h"
#include "host/user_timer_loader.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The recording schedule's next starts arrive from App as one text; launch arguments come from
// whoever starts the program. Both become unit files and commands.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1772316000000);
    try {
        for (const AlarmJob &job :
             RecordingJobScheduler::jobsFor(text, now, QStringLiteral("/q"))) {
            [[maybe_unused]] const QByteArray service = UserTimerLoader::serviceUnit(job);
            [[maybe_unused]] const QByteArray timer = UserTimerLoader::timerUnit(job);
        }
    } catch (const AlarmScheduleError &) {
    }
    [[maybe_unused]] const auto request =
        recordinglaunch::fromArguments(text.split(QLatin1Char('\n')));
    return 0;
}
