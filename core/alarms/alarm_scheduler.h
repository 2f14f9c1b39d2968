#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>

/// The alarms: fires the due ones, keeps the host's schedule of them and ramps an alarm's
/// volume. Alarms are not kept yet, so there is nothing to fire, to schedule or to ramp; the
/// controller owns it and already calls each step where it belongs.
class AlarmScheduler : public QObject {
    Q_OBJECT

public:
    /// Starts the tick that looks for due alarms.
    explicit AlarmScheduler(QObject *parent = nullptr);
    ~AlarmScheduler() override;

    /// True while an alarm starts its station, so that the play does not end its own fade.
    [[nodiscard]] bool starting() const { return starting_; }
    /// Sends the whole alarm schedule to the host.
    QCoro::Task<> scheduleAlarms();
    /// Ends a running volume ramp.
    QCoro::Task<> cancelAlarmFade();
    /// Stops the tick for good.
    void dispose();

private:
    void checkAlarms();

    QTimer ticker_;
    bool starting_ = false;
};
