#pragma once

#include <QString>

#include <stdexcept>

/// Why the alarm jobs could not be put in place: the scheduler's own failures carry a code of
/// their own, a failure of the system (a folder, a file, the service manager) code 0, each with
/// its English description.
class AlarmScheduleError : public std::runtime_error {
public:
    static constexpr int kSystemFailure = 0;
    static constexpr int kInvalidSchedule = 1;
    static constexpr int kRegistrationFailed = 2;
    /// There is no service manager of the user's to start the program at a time (a container,
    /// a session without one, a system without systemd): no job can be put in place at all.
    static constexpr int kNoUserManager = 3;

    /// `reason`: for kRegistrationFailed, why the service manager refused the job, in its own
    /// words.
    AlarmScheduleError(int code, const QString &description, QString reason = {})
        : std::runtime_error(description.toStdString()), code_(code), description_(description),
          reason_(std::move(reason)) {}

    [[nodiscard]] int code() const { return code_; }
    [[nodiscard]] const QString &description() const { return description_; }
    /// Empty unless the service manager refused a job.
    [[nodiscard]] const QString &reason() const { return reason_; }

private:
    int code_;
    QString description_;
    QString reason_;
};
