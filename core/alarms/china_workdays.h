#pragma once

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>

/// The set of China working days, as the date texts of the workday calendar. A text matches the
/// date whose alarmDateKey it equals; other texts are kept (so a cache round-trips) but match no
/// date.
class ChinaWorkdays {
public:
    ChinaWorkdays() = default;
    explicit ChinaWorkdays(const QStringList &dateKeys);

    [[nodiscard]] bool contains(QDate date) const;
    [[nodiscard]] bool isEmpty() const { return keys_.isEmpty(); }
    /// The texts in the order they were given, each once.
    [[nodiscard]] const QStringList &dateKeys() const { return keys_; }

private:
    QStringList keys_;
    QSet<QString> keySet_; // for de-duplication
    // Julian day numbers of the texts that are exact date keys: the rules ask per day.
    QSet<qint64> days_;
};
