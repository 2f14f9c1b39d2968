/*
 * Measures the work of finding alarm moments for 100 generated alarms, at three levels: with one
 * shared day window, through the per-alarm call, and as the complete encoded payload. The
 * benchmarks use the same alarms, workday list and fixed current moment, so their times can be set
 * side by side. Each one sets the time zone and builds its input before the timed loop.
 */
#include "core/alarms/alarm_payload.h"
#include "core/alarms/alarm_rules.h"
#include "core/alarms/china_workdays.h"
#include "core/alarms/local_day_window.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kAlarmCount = 100;

// A zone with both daylight-saving changes inside the year.
void useBerlinTime() {
    // The last argument replaces a TZ that is already set; tzset then makes the C library read the
    // new value.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
}

// A third each of weekly, China-workday and work/rest-cycle alarms at varied times.
Json mixedAlarms() {
    Json alarms = Json::array();
    for (int i = 0; i < kAlarmCount; ++i) {
        // Hour and minute are padded to two digits: alarm 5 rings at "05:05", alarm 63 at "15:03".
        const std::string time = (i % 24 < 10 ? "0" : "") + std::to_string(i % 24) + ":" +
                                 (i % 60 < 10 ? "0" : "") + std::to_string(i % 60);
        Json alarm{{"id", std::to_string(1000 + i)},
                   {"stationId", "s"},
                   {"time", time},
                   {"enabled", true}};
        switch (i % 3) {
        case 0:
            alarm["type"] = "weekly";
            alarm["weekdays"] = {1, 2, 3, 4, 5};
            break;
        case 1:
            alarm["type"] = "chinaWorkday";
            alarm["weekdays"] = Json::array();
            break;
        default:
            alarm["type"] = "cycle";
            alarm["weekdays"] = Json::array();
            // The day must stay a single digit after the "0". In this branch i % 3 is 2, so the
            // start day is 3, 6 or 9 and the rest is 3 days; the work days vary from 1 to 4. Alarm
            // 8 starts on 2026-01-09 with 1 work day.
            alarm["cycleStart"] = "2026-01-0" + std::to_string(1 + i % 9);
            alarm["workDays"] = 1 + i % 4;
            alarm["restDays"] = 1 + i % 3;
            break;
        }
        alarms.push_back(std::move(alarm));
    }
    return alarms;
}

// Monday to Friday plus two adjusted Saturdays a month, for two years.
ChinaWorkdays workdays() {
    QStringList keys;
    for (QDate date(2026, 1, 1); date.year() < 2028; date = date.addDays(1)) {
        // Days 1 to 14 hold exactly two Saturdays, in January 2026 the 3rd and the 10th.
        if (date.dayOfWeek() <= 5 || (date.dayOfWeek() == 6 && date.day() < 15)) {
            keys.append(alarmDateKey(date));
        }
    }
    return ChinaWorkdays(keys);
}

const QDateTime kNow(QDate(2026, 3, 10), QTime(9, 15), Qt::LocalTime);

// What the schedule does on every notification: one window, 100 alarms, 366 dates each.
void occurrencesSharedWindow(benchmark::State &state) {
    useBerlinTime();
    const Json alarms = mixedAlarms();
    const ChinaWorkdays days = workdays();
    std::size_t moments = 0;
    for (auto _ : state) {
        // Built inside the loop so that its cost is measured too, once for all the alarms.
        const LocalDayWindow window(kNow);
        // Starts again in each iteration; otherwise the counter reported below would grow with the
        // number of iterations.
        moments = 0;
        for (const Json &alarm : alarms) {
            moments += alarmOccurrenceMsecs(alarm, window, days).size();
        }
        benchmark::DoNotOptimize(moments);
    }
    state.counters["moments"] = static_cast<double>(moments);
}
BENCHMARK(occurrencesSharedWindow)->Unit(benchmark::kMillisecond);

// The same through the public per-alarm call, which returns local date-times.
void occurrencesPerAlarm(benchmark::State &state) {
    useBerlinTime();
    const Json alarms = mixedAlarms();
    const ChinaWorkdays days = workdays();
    for (auto _ : state) {
        qsizetype moments = 0;
        for (const Json &alarm : alarms) {
            moments += alarmOccurrences(alarm, kNow, days).size();
        }
        // Uses the sum, so that the compiler cannot drop the calls as having no effect.
        benchmark::DoNotOptimize(moments);
    }
}
BENCHMARK(occurrencesPerAlarm)->Unit(benchmark::kMillisecond);

// The whole payload text: occurrences, copies of the records and the encoding.
void payloadText(benchmark::State &state) {
    useBerlinTime();
    const Json document{{"alarms", mixedAlarms()}, {"settings", Json::object()}};
    std::map<QString, Station> stations;
    // The id "s" is the stationId that mixedAlarms gives its alarms; change both together.
    const Station station = Station::fromJson(Json::parse(
        R"({"id":"s","name":"Eins","country_code":"DE","stream_url":"https://radio.example/s.mp3","language":[],"tags":[]})"));
    stations.emplace(station.id(), station);
    const ChinaWorkdays days = workdays();
    for (auto _ : state) {
        const QString text = encodeAlarmPayload(buildAlarmPayload(document, stations, days, kNow));
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(payloadText)->Unit(benchmark::kMillisecond);

} // namespace

// Expands to main, which must stand outside the unnamed namespace.
BENCHMARK_MAIN();
