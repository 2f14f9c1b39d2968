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

    AlarmScheduleError(int code, const QString &description)
        : std::runtime_error(description.toStdString()), code_(code), description_(description) {}

    [[nodiscard]] int code() const { return code_; }
    [[nodiscard]] const QString &description() const { return description_; }

private:
    int code_;
    QString description_;
};
