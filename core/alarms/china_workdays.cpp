#include "core/alarms/china_workdays.h"

#include "core/alarms/alarm_rules.h"

ChinaWorkdays::ChinaWorkdays(const QStringList &dateKeys) {
    for (const QString &key : dateKeys) {
        if (keySet_.contains(key)) {
            continue;
        }
        keySet_.insert(key);
        keys_.append(key);
        // Only the exact form of alarmDateKey matches a date, as a text comparison would.
        const QDate date = QDate::fromString(key, Qt::ISODate);
        if (date.isValid() && alarmDateKey(date) == key) {
            days_.insert(date.toJulianDay());
        }
    }
}

bool ChinaWorkdays::contains(QDate date) const {
    return days_.contains(date.toJulianDay());
}
