/*
 * Answers App's "sync" call by passing its text and the current time to the scheduler. The handler
 * checks the method name, then the argument's type, and only then lets the scheduler work. Each
 * AlarmScheduleError becomes an error answer whose code tells App which kind of failure it was.
 */
#include "host/alarm_channel.h"

#include "embedding/shared_names.h"
#include "host/alarm_job_scheduler.h"
#include "host/alarm_schedule_error.h"
#include "platform/clock.h"

AlarmChannel::AlarmChannel(BinaryMessenger *messenger, const AlarmJobScheduler &scheduler,
                           const Clock &clock, QObject *parent)
    : QObject(parent),
      channel_(std::make_unique<MethodChannel>(messenger, sharednames::kAlarmsChannel)) {
    // The jobs are replaced in one go inside the call: two calls never overlap.
    channel_->setMethodCallHandler(
        [&scheduler, &clock](MethodCall call) -> QCoro::Task<MethodResult> {
            if (call.method != QLatin1String("sync")) {
                co_return MethodResult::notImplemented();
            }
            if (!call.arguments.is_string()) {
                co_return MethodResult::error(QStringLiteral("payload"),
                                              QStringLiteral("无效闹钟数据"));
            }
            try {
                co_return MethodResult::success(scheduler.sync(
                    QString::fromStdString(call.arguments.get<std::string>()), clock.now()));
            } catch (const AlarmScheduleError &e) {
                // App tells its user in the user's language; the description is for the log.
                if (e.code() == AlarmScheduleError::kNoUserManager) {
                    co_return MethodResult::error(QString(sharednames::kAlarmJobsUnavailableError),
                                                  e.description());
                }
                // Only this code comes with a reason from the service manager, so reason() is sent
                // here instead of description().
                if (e.code() == AlarmScheduleError::kRegistrationFailed) {
                    co_return MethodResult::error(QString(sharednames::kAlarmJobRefusedError),
                                                  e.reason());
                }
                // Codes 0 and 1 end here: a system failure, which includes text that is not JSON,
                // and JSON that is not a list of maps.
                co_return MethodResult::error(QStringLiteral("schedule"),
                                              QStringLiteral("无法注册 macOS 原生闹钟：") +
                                                  e.description());
            }
        });
}

AlarmChannel::~AlarmChannel() {
    // The handler holds the scheduler and the clock by reference, and both are promised only for
    // the channel's lifetime, so no call may reach it afterwards.
    channel_->setMethodCallHandler(nullptr);
}
