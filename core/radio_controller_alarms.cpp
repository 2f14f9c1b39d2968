// An alarm as one line: the ramp's start volume, the station, then the ramp.
#include "core/radio_controller.h"

#include "core/account/account_document_store.h"
#include "core/alarms/alarm_fade_settings.h"
#include "core/alarms/alarm_scheduler.h"
#include "core/alarms/china_workday_source.h"
#include "core/catalogue/station_catalogue.h"
#include "core/schedule/recording_scheduler.h"
#include "platform/detached_task.h"

#include <QPointer>

void RadioController::refreshAlarmSchedule() {
    alarms_->refreshAlarmSchedule(documents_->state(), catalogue_->stationsById());
    // The recording schedules' next starts move on with the clock as the alarms' do.
    runDetached(this, recordingSchedules_->reschedule());
}

QCoro::Task<> RadioController::playAlarm(Station station) {
    const AlarmFadeSettings fade = AlarmFadeSettings::fromDocument(documents_->state());
    const QPointer guard(this);
    co_await alarms_->prepareAlarmVolume(fade);
    if (!guard) {
        co_return;
    }
    QList<Station> queue{station};
    co_await play(std::move(station), std::move(queue), AlarmFade::Keep);
    if (!guard) {
        co_return;
    }
    alarms_->startAlarmFade(fade);
    // The ring time has passed: the host's schedule goes out without it.
    scheduleAlarms();
}

QCoro::Task<> RadioController::ringDueAlarm(Station station) {
    const QPointer guard(this);
    std::exception_ptr failure;
    try {
        co_await playAlarm(std::move(station));
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard && failure) {
        alarms_->reportAlarmFailure(failure);
    }
}
