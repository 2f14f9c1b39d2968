/*
 * Answers which days are workdays from a calendar file read once, when the route is installed. A
 * request gives a start date and a number of days; the reply lists the matching items and says how
 * far they reach and whether the range is complete.
 */
#include "tools/standin/server/calendar_endpoints.h"

#include <charconv>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

QDate isoDate(const std::string &text) {
    return QDate::fromString(QString::fromStdString(text), Qt::ISODate);
}

std::string dateText(QDate date) {
    return date.toString(Qt::ISODate).toStdString();
}

} // namespace

Json CalendarEndpoints::readCalendarFile(const std::string &path) {
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot read the workday calendar " + path);
    }
    // A syntax error gives a discarded value, which is not an object and so fails the next check.
    Json calendar = Json::parse(file, nullptr, false);
    if (!calendar.is_object() || !calendar.contains("items") || !calendar["items"].is_array()) {
        throw std::runtime_error("the workday calendar " + path + " is not a calendar");
    }
    return calendar;
}

void CalendarEndpoints::install(Router &router) {
    // An unreadable file throws here, before the route exists. The handler shares ownership, so
    // the calendar outlives install(); it is const because requests only read it.
    const auto calendar =
        std::make_shared<const Json>(readCalendarFile(QUILLON_STANDIN_CALENDAR_FILE));
    router.get("/api/v1/calendar/china-workdays",
               [calendar](const httplib::Request &req, httplib::Response &res) {
                   const QDate from = isoDate(req.get_param_value("from"));
                   const std::string daysText = req.get_param_value("days");
                   int days = 0;
                   // from_chars stops at the first character that does not fit: "7x" gives 7 with
                   // end before the x, so end is checked as well. Empty or overflowing text sets
                   // error.
                   const auto [end, error] =
                       std::from_chars(daysText.data(), daysText.data() + daysText.size(), days);
                   if (!from.isValid()) {
                       Router::replyError(res, 400, "Invalid from", "invalid_request");
                   } else if (error != std::errc() || end != daysText.data() + daysText.size() ||
                              days < 1 || days > kMaxDays) {
                       Router::replyError(res, 400, "Invalid days", "invalid_request");
                   } else {
                       Router::replyJson(res, answer(*calendar, from, days));
                   }
               });
}

Json CalendarEndpoints::answer(const Json &calendar, QDate from, int days) {
    // Both ends count: 7 days from the 1st end on the 7th.
    const QDate last = from.addDays(days - 1);
    Json items = Json::array();
    QDate covered;
    QDate fileFirst;
    for (const Json &item : calendar["items"]) {
        const QDate date = isoDate(item.value("date", std::string()));
        if (!fileFirst.isValid()) {
            fileFirst = date;
        }
        if (date < from || date > last) {
            continue;
        }
        items.push_back({{"date", dateText(date)}, {"workday", item.value("workday", false)}});
        // Keeps the last match in file order, so the items must be sorted by date.
        covered = date;
    }
    const QDate fileThrough = isoDate(calendar.value("through", std::string()));
    // Nothing answered: the day before, so that no day counts as covered.
    const QDate through = covered.isValid() ? covered : std::min(fileThrough, from.addDays(-1));
    // With a file from the 1st to the 10th, 7 days from the 8th list three items, through is the
    // 10th and complete is false, because the 14th is not covered.
    return {{"items", std::move(items)},
            {"through", dateText(through)},
            {"officialThrough", calendar.value("officialThrough", dateText(fileThrough))},
            {"complete", fileFirst.isValid() && fileFirst <= from && covered == last}};
}
