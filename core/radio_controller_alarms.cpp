#include "core/radio_controller.h"

#include "platform/detached_task.h"

// Alarms are not kept yet: there is nothing to fire, to schedule with the host or to ramp.

void RadioController::checkAlarms() {
}

QCoro::Task<> RadioController::scheduleAlarms() {
    co_return;
}

QCoro::Task<> RadioController::cancelAlarmFade() {
    co_return;
}

void RadioController::refreshAlarmSchedule() {
    if (ready_ && !disposed_) {
        runDetached(this, scheduleAlarms());
    }
}
