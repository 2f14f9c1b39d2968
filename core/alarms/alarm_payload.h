#pragma once

#include "core/model/account_state.h"
#include "core/model/station.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <map>

class ChinaWorkdays;

/// Whether an enabled alarm (its "enabled" is the boolean true) of type "chinaWorkday" exists,
/// so that the schedule needs the workday calendar first.
[[nodiscard]] bool alarmsNeedChinaWorkdays(const AccountState &document);

/// The argument of "sync" on "lumetide/alarms": one object per alarm record of the document's
/// "alarms" whose "stationId" names a station of `stationsById`, in document order. Each is the
/// record with all its keys, then "name", "url", "favicon", "occurrences" (epoch milliseconds of
/// alarmOccurrences at `now` when "enabled" is true, else empty), "fadeEnabled", "fadeStart",
/// "fadeEnd" and "fadeSeconds", set or overwritten in that order. Records that are not objects
/// are left out. Throws AccountStateFormatError when "alarms" is present, not null and not a
/// list.
[[nodiscard]] nlohmann::ordered_json
buildAlarmPayload(const AccountState &document, const std::map<QString, Station> &stationsById,
                  const ChinaWorkdays &workdays, const QDateTime &now);

/// The payload as the one compact JSON text that is sent (no spaces; non-ASCII as UTF-8).
[[nodiscard]] QString encodeAlarmPayload(const nlohmann::ordered_json &payload);

/// For in-app firing: the first ring time after `now` of every payload object whose "enabled" is
/// true and whose "id" is a text, under that id. Alarms without a ring time are left out.
[[nodiscard]] std::map<QString, QDateTime> nextAlarmTimes(const nlohmann::ordered_json &payload,
                                                          const ChinaWorkdays &workdays,
                                                          const QDateTime &now);
