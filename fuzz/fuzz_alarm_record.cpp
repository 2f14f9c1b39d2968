/*
 * Runs arbitrary JSON through the alarm rules twice: directly as one record, then inside a
 * document whose payload is built, encoded and used to take due alarms. Station list, workdays,
 * zone and clock are constant, so results depend on the input alone.
 */
#include "core/alarms/alarm_firing.h"
#include "core/alarms/alarm_payload.h"
#include "core/alarms/alarm_rules.h"
#include "core/alarms/china_workdays.h"
#include "core/model/model_errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

std::map<QString, Station> stations() {
    std::map<QString, Station> byId;
    const Station station = Station::fromJson(nlohmann::ordered_json::parse(
        R"({"id":"s1","name":"Eins","country_code":"DE","stream_url":"https://r.example/1.mp3","language":[],"tags":[]})"));
    byId.emplace(station.id(), station);
    return byId;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Berlin moves its clocks forward on 29 March 2026, three days after the fixed now below, so
    // occurrences can cross the change.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return 0;
}

// Alarm records come from the synced account document: any JSON, as a record or a document.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using Json = nlohmann::ordered_json;
    // The final false makes bad JSON come back as a discarded value instead of an exception.
    const Json input = Json::parse(reinterpret_cast<const char *>(data),
                                   reinterpret_cast<const char *>(data) + size, nullptr, false);
    if (input.is_discarded()) {
        return 0;
    }
    static const std::map<QString, Station> known = stations();
    const ChinaWorkdays workdays(
        {QStringLiteral("2026-03-27"), QStringLiteral("2026-03-28"), QStringLiteral("2026-3-30")});
    const QDateTime now(QDate(2026, 3, 26), QTime(12, 0), Qt::LocalTime);

    const QList<QDateTime> moments = alarmOccurrences(input, now, workdays);
    for (qsizetype i = 1; i < moments.size(); ++i) {
        // Moments must rise strictly; two equal ones count as a failure as well.
        if (!(moments[i - 1] < moments[i])) {
            std::abort();
        }
    }
    (void)alarmRunsOnDate(input, now, workdays);
    // A bare record such as {"x":1} becomes {"alarms":[{"x":1}]}; an object that already has
    // "alarms" is used as it is.
    const Json document = input.is_object() && input.contains("alarms")
                              ? input
                              : Json{{"alarms", Json::array({input})}};
    try {
        const Json payload = buildAlarmPayload(document, known, workdays, now);
        (void)encodeAlarmPayload(payload);
        std::map<QString, QDateTime> next = nextAlarmTimes(payload, workdays, now);
        // Moves each planned time to now, so that asking one second later finds them all past.
        for (auto &entry : next) {
            entry.second = now;
        }
        (void)takeDueAlarms(document, next, known, workdays, now.addSecs(1));
    } catch (const AccountStateFormatError &) {
    }
    return 0;
}
