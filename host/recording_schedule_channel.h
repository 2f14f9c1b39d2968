#pragma once

#include "embedding/method_channel.h"
#include "host/recording_launch.h"

#include <QObject>

#include <memory>
#include <optional>

class BinaryMessenger;
class Clock;
class RecordingJobScheduler;

/// The host's end of channel "quil/recording-schedule". "sync" takes the recording schedules'
/// next starts as one JSON text and replaces the recording timer jobs with them (true, or the
/// error "payload" or "schedule"); "launch" answers, once, the scheduled recording this program
/// was launched for as a map {"id", "at"}, or null.
class RecordingScheduleChannel : public QObject {
    Q_OBJECT

public:
    /// `scheduler` and `clock` outlive the channel.
    RecordingScheduleChannel(BinaryMessenger *messenger, const RecordingJobScheduler &scheduler,
                             const Clock &clock, QObject *parent = nullptr);
    ~RecordingScheduleChannel() override;

    /// The launch that App's next "launch" gets; replaces an earlier one.
    void setLaunch(std::optional<recordinglaunch::Request> request);

private:
    std::unique_ptr<MethodChannel> channel_;
    std::optional<recordinglaunch::Request> launch_;
};
