#pragma once

#include "core/schedule/recording_schedule.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <map>
#include <optional>

class BinaryMessenger;
class ChinaWorkdaySource;
class Clock;
class PreferencesStore;

/// A scheduled recording that is due: its schedule, the start it was planned for and when it
/// ends.
struct DueRecording {
    RecordingSchedule schedule;
    QDateTime startsAt;
    QDateTime endsAt;
};

/// This device's recording schedules: kept in their own preference key, started from the
/// alarms' 1-second tick while the app runs, and handed to the host over
/// "quil/recording-schedule" so that its timer jobs start the program for them when it does not.
class RecordingScheduler : public QObject {
    Q_OBJECT

public:
    /// An in-app start found this late is not made; the launch argument has its own window.
    static constexpr qint64 kLateStartMs = 60'000;
    /// How much earlier than its start a launch may come.
    static constexpr qint64 kEarlyLaunchMs = 60'000;

    /// `preferences`, `messenger`, `clock` and `workdays` outlive the scheduler. Nothing is sent
    /// or started before start().
    RecordingScheduler(PreferencesStore &preferences, BinaryMessenger *messenger, Clock &clock,
                       ChinaWorkdaySource &workdays, QObject *parent = nullptr);
    ~RecordingScheduler() override;

    [[nodiscard]] const QList<RecordingSchedule> &schedules() const { return schedules_; }
    /// The next start of each enabled schedule that has one, by id.
    [[nodiscard]] const std::map<QString, QDateTime> &nextStarts() const { return nextStarts_; }

    /// Adds `schedule`, or replaces the one with its id, and stores the list. Throws
    /// std::invalid_argument for a schedule that would not read back, and
    /// std::filesystem::filesystem_error when the store refuses (nothing changes then).
    void save(const RecordingSchedule &schedule);
    /// Removes the schedule `id` and stores the list; the same failures as save().
    void remove(const QString &id);

    /// Rebuilds the next starts from now and sends the jobs to the host when they changed.
    /// Never fails: a host without the channel is fine; other failures go to the debug log and
    /// are retried at the next change.
    QCoro::Task<> reschedule();
    /// One tick: the schedules whose start has come less than kLateStartMs ago. Each planned
    /// start is taken once.
    [[nodiscard]] QList<DueRecording> takeDue();
    /// Asks the host whether this run was launched for a scheduled recording, and answers it
    /// when the schedule still exists, is enabled, starts at that time and `now` lies between a
    /// minute before that start and its end.
    QCoro::Task<std::optional<DueRecording>> takeLaunch();

    /// The launch request of the host's answer to "launch": a map with the schedule's "id" and
    /// the planned start "at" in milliseconds since the epoch; checked against the schedules.
    [[nodiscard]] std::optional<DueRecording> launchRecording(const nlohmann::ordered_json &request,
                                                              const QDateTime &now) const;

    /// The owner is ready: from now on the jobs are sent and due starts are taken.
    void start();
    void dispose();

signals:
    /// The schedules changed.
    void changed();
    /// nextStarts() changed.
    void nextStartsChanged();

private:
    void store(const QList<RecordingSchedule> &schedules);
    void rebuildNextStarts(const QDateTime &now);
    [[nodiscard]] bool needsWorkdays() const;
    [[nodiscard]] QString hostPayload(const QDateTime &now) const;

    PreferencesStore &preferences_;
    BinaryMessenger *messenger_;
    Clock &clock_;
    ChinaWorkdaySource &workdays_;
    QList<RecordingSchedule> schedules_;
    std::map<QString, QDateTime> nextStarts_;
    std::optional<QString> lastHostPayload_;
    bool started_ = false;
    bool disposed_ = false;
    bool sending_ = false;
    bool sendQueued_ = false;
};
