#include "core/radio_controller.h"

#include "core/alarms/alarm_scheduler.h"
#include "platform/detached_task.h"

void RadioController::refreshAlarmSchedule() {
    if (ready_ && !disposed_) {
        runDetached(this, alarms_->scheduleAlarms());
    }
}
