#include "core/radio_controller.h"

#include "core/alarms/alarm_scheduler.h"
#include "core/schedule/recording_scheduler.h"
#include "platform/detached_task.h"

void RadioController::refreshAlarmSchedule() {
    alarms_->refreshAlarmSchedule();
    // The recording schedules' next starts move on with the clock as the alarms' do.
    runDetached(this, recordingSchedules_->reschedule());
}

QCoro::Task<> RadioController::ensureChinaWorkdays() {
    co_await alarms_->ensureChinaWorkdays();
}

QCoro::Task<> RadioController::playAlarm(Station station) {
    co_await alarms_->playAlarm(std::move(station));
}

QCoro::Task<> RadioController::playAlarmStation(Station station) {
    QList<Station> queue{station};
    co_await play(std::move(station), std::move(queue));
}
