#pragma once

#include "embedding/method_channel.h"

#include <QObject>

#include <memory>

class AlarmJobScheduler;
class BinaryMessenger;
class Clock;

/// The host's end of channel "lumetide/alarms": App's "sync" hands over the whole alarm
/// schedule as one JSON text, and the scheduler replaces the alarm jobs with it. Answers true,
/// or the error "payload" (the argument is not a text), "unavailable" (there is no user service
/// manager to start the program at a time), "refused" (the service manager refused a job; the
/// message is its reason) or "schedule" (the jobs could not be put in place otherwise; the
/// message ends with the scheduler's description).
class AlarmChannel : public QObject {
    Q_OBJECT

public:
    /// `scheduler` and `clock` outlive the channel.
    AlarmChannel(BinaryMessenger *messenger, const AlarmJobScheduler &scheduler, const Clock &clock,
                 QObject *parent = nullptr);
    ~AlarmChannel() override;

private:
    std::unique_ptr<MethodChannel> channel_;
};
