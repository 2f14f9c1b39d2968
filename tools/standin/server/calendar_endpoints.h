#pragma once

#include "tools/standin/server/router.h"

#include <nlohmann/json.hpp>

#include <QDate>

#include <string>

/// The China workday calendar under "/api/v1/calendar/china-workdays": "from" (a date, required)
/// and "days" (1..1000, required) pick the days of the calendar file china_workdays.json (invented
/// data for two years: holidays, and weekends made working days). Days outside the file are
/// left out; "through" is the last day answered and "complete" says whether all asked days were.
class CalendarEndpoints {
public:
    static constexpr int kMaxDays = 1000;

    /// Reads the calendar file and registers the route. Throws std::runtime_error when the file
    /// cannot be read.
    static void install(Router &router);

    /// The answer to `from` and `days` from the file's object.
    [[nodiscard]] static nlohmann::ordered_json answer(const nlohmann::ordered_json &calendar,
                                                       QDate from, int days);

    [[nodiscard]] static nlohmann::ordered_json readCalendarFile(const std::string &path);
};
