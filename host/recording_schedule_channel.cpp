/*
 * Serves App's recording-schedule calls: "sync" passes the payload text and the current time to
 * the scheduler, and "launch" gives out the stored launch request. setLaunch() stores that
 * request, and the first "launch" call after it takes it.
 */
#include "host/recording_schedule_channel.h"

#include "embedding/shared_names.h"
#include "host/alarm_schedule_error.h"
#include "host/recording_job_scheduler.h"
#include "platform/clock.h"

RecordingScheduleChannel::RecordingScheduleChannel(BinaryMessenger *messenger,
                                                   const RecordingJobScheduler &scheduler,
                                                   const Clock &clock, QObject *parent)
    : QObject(parent),
      channel_(std::make_unique<MethodChannel>(messenger, sharednames::kRecordingScheduleChannel)) {
    // `scheduler` and `clock` are held by reference and must outlive the handler, which the
    // destructor removes.
    channel_->setMethodCallHandler([this, &scheduler,
                                    &clock](MethodCall call) -> QCoro::Task<MethodResult> {
        if (call.method == QLatin1String("launch")) {
            EncodableValue answer;
            if (launch_) {
                answer =
                    EncodableValue{{"id", launch_->scheduleId.toStdString()}, {"at", launch_->at}};
                // Handed out once, so a repeated call does not report the same launch again; until
                // setLaunch() stores another request the answer is a default value.
                launch_.reset();
            }
            co_return MethodResult::success(answer);
        }
        if (call.method != QLatin1String("sync")) {
            co_return MethodResult::notImplemented();
        }
        if (!call.arguments.is_string()) {
            co_return MethodResult::error(QStringLiteral("payload"),
                                          QStringLiteral("Invalid recording schedule"));
        }
        try {
            co_return MethodResult::success(scheduler.sync(
                QString::fromStdString(call.arguments.get<std::string>()), clock.now()));
        } catch (const AlarmScheduleError &e) {
            // A scheduling failure reaches App as an error answer instead of leaving the coroutine
            // as an exception.
            co_return MethodResult::error(QStringLiteral("schedule"), e.description());
        }
    });
}

RecordingScheduleChannel::~RecordingScheduleChannel() {
    channel_->setMethodCallHandler(nullptr);
}

void RecordingScheduleChannel::setLaunch(std::optional<recordinglaunch::Request> request) {
    launch_ = std::move(request);
}
