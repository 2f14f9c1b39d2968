#pragma once

#include "core/model/account_state.h"
#include "core/model/station.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <map>

class ChinaWorkdays;

/// An alarm found this late after its ring time only advances; it is not played.
inline constexpr std::chrono::seconds kAlarmLateLimit{60};

/// Whether an alarm due at `due` and found at `now` plays: its time has come and less than
/// kAlarmLateLimit has passed since.
[[nodiscard]] bool alarmPlaysWhenFound(const QDateTime &due, const QDateTime &now);

/// An alarm whose ring time has come: the station it starts and the ring time that was due.
struct DueAlarm {
    QString stationId;
    QDateTime ringTime;
};

/// One tick of the in-app alarm check at `now`. For each alarm record of the document, in order,
/// whose "id" has an entry in `nextAlarmAt` that is not in the future: the entry is advanced first
/// (to the first ring time strictly after `now`, or removed when there is none); then the alarm
/// is returned when it is enabled, its station is in `stationsById`, and alarmPlaysWhenFound
/// holds for the time that was due. Returns the alarms to start, in document order; throws
/// nothing for records of the wrong kind (they are skipped).
[[nodiscard]] QList<DueAlarm> takeDueAlarms(const AccountState &document,
                                            std::map<QString, QDateTime> &nextAlarmAt,
                                            const std::map<QString, Station> &stationsById,
                                            const ChinaWorkdays &workdays, const QDateTime &now);
