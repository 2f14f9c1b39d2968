/*
 * Asks a StandinServer over HTTP for runs of calendar days and checks the answers. One server and
 * client are shared by all tests, which only read, so their order does not matter. The tests cover
 * a full year inside the known data, a range that runs past its end and is cut short, and queries
 * that must be refused with 400.
 */
#include "tools/standin/server/calendar_endpoints.h"
#include "tools/standin/server/standin_server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QDate>
#include <QTest>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

// Both sides of a comparison go through this, so text is compared with its JSON quotes and a
// failed QCOMPARE prints readable values. The text "true" would thus not equal the boolean true.
QString dumped(const Json &value) {
    return QString::fromStdString(value.dump());
}

} // namespace

class TestStandinCalendar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        server_ = std::make_unique<StandinServer>();
        server_->start();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
        client_->set_read_timeout(std::chrono::seconds(10));
    }
    void cleanupTestCase() {
        client_.reset();
        server_.reset();
    }

    // The shape the app reads: items of date texts and booleans, through, officialThrough,
    // complete; holidays on weekdays and weekends made working days both occur.
    void answersAYear() {
        const auto res = client_->Get("/api/v1/calendar/china-workdays?from=2026-12-16&days=365");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        const Json answer = Json::parse(res->body);
        std::vector<std::string> keys;
        for (const auto &item : answer.items()) {
            keys.push_back(item.key());
        }
        // ordered_json keeps the keys as they stood in the reply, so this checks their order as
        // well as their names.
        QCOMPARE(keys,
                 (std::vector<std::string>{"items", "through", "officialThrough", "complete"}));
        QCOMPARE(answer["items"].size(), std::size_t{365});
        QCOMPARE(dumped(answer["items"][0]["date"]), dumped("2026-12-16"));
        // The start day counts as the first of the 365, so the last is 364 days later: 2027-12-15.
        QCOMPARE(dumped(answer["through"]), dumped("2027-12-15"));
        QVERIFY(answer["officialThrough"].is_string());
        QCOMPARE(dumped(answer["complete"]), dumped(true));
        int workingWeekends = 0;
        int weekdayHolidays = 0;
        for (const Json &item : answer["items"]) {
            QVERIFY(item["date"].is_string());
            QVERIFY(item["workday"].is_boolean());
            const QDate date = QDate::fromString(
                QString::fromStdString(item["date"].get<std::string>()), Qt::ISODate);
            // Must precede the weekday test, because an invalid date has day 0 and would pass for
            // a weekday.
            QVERIFY(date.isValid());
            // Qt counts Monday as 1 and Sunday as 7, so 6 and 7 are the weekend.
            const bool weekend = date.dayOfWeek() >= 6;
            workingWeekends += weekend && item["workday"].get<bool>() ? 1 : 0;
            weekdayHolidays += !weekend && !item["workday"].get<bool>() ? 1 : 0;
        }
        QVERIFY(workingWeekends > 0);
        QVERIFY(weekdayHolidays > 0);
    }

    void beyondTheFileIsIncomplete() {
        const auto res = client_->Get("/api/v1/calendar/china-workdays?from=2027-12-01&days=365");
        QVERIFY(res);
        const Json answer = Json::parse(res->body);
        // The data ends with 2027, so of the 365 days asked for only 1 to 31 December come back. A
        // range that runs out is shortened and marked incomplete, not refused.
        QCOMPARE(answer["items"].size(), std::size_t{31});
        QCOMPARE(dumped(answer["through"]), dumped("2027-12-31"));
        QCOMPARE(dumped(answer["complete"]), dumped(false));
    }

    void badQueries_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("no from") << "days=365";
        // Shaped like a date, but there is no month 13.
        QTest::newRow("bad from") << "from=2026-13-01&days=365";
        QTest::newRow("no days") << "from=2026-12-16";
        QTest::newRow("days zero") << "from=2026-12-16&days=0";
        QTest::newRow("days too many") << "from=2026-12-16&days=100000";
        // Starts with a digit, so a parser that stops at the first odd character would wrongly
        // read it as 1.
        QTest::newRow("days not a number") << "from=2026-12-16&days=1y";
    }
    void badQueries() {
        QFETCH(QString, query);
        const auto res = client_->Get("/api/v1/calendar/china-workdays?" + query.toStdString());
        QVERIFY(res);
        QCOMPARE(res->status, 400);
        QCOMPARE(dumped(Json::parse(res->body)["error"]["code"]), dumped("invalid_request"));
    }

private:
    std::unique_ptr<StandinServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

QTEST_GUILESS_MAIN(TestStandinCalendar)
#include "tst_standin_calendar.moc"
