#pragma once

#include <QDate>
#include <QDateTime>
#include <QtGlobal>

#include <array>

struct AlarmTime;

/// Today and the next 365 dates of the local time zone, seen from one moment, with the zone's
/// offsets probed once so that many alarms can turn wall-clock times into moments cheaply.
/// Built from the process's local zone (TZ) at construction.
class LocalDayWindow {
public:
    static constexpr int kDays = 366;

    explicit LocalDayWindow(const QDateTime &now);

    [[nodiscard]] QDate firstDate() const { return first_; }
    [[nodiscard]] qint64 nowMsecs() const { return nowMsecs_; }

    /// The moment, in milliseconds since the epoch, of `time` on firstDate() + `index` days
    /// (0 <= index < kDays). A time that the zone skips that day keeps the offset before the
    /// change; a time that it repeats takes the earlier moment.
    [[nodiscard]] qint64 momentMsecs(int index, AlarmTime time) const;

private:
    QDate first_;
    qint64 nowMsecs_ = 0;
    qint64 firstWallSeconds_ = 0;
    // Offset in seconds at local midnight (read as UTC) of dates -1 .. kDays + 1.
    std::array<int, kDays + 3> offsets_{};
};
