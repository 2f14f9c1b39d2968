/*
 * Pins down how ChinaWorkdayCalendar reads a service answer, stores itself as cache text, and
 * decides whether its data reaches far enough ahead. Malformed answers are expected to throw
 * ChinaWorkdaysFormatError, while unreadable cache text yields an empty optional. Answer and cache
 * tests share one sample answer, and the coverage checks share one fixed moment. The process time
 * zone is set in main before the tests run, because the horizon and the query date depend on local
 * time.
 */
#include "core/alarms/china_workday_calendar.h"
#include "core/alarms/china_workdays_format_error.h"

#include <QCoreApplication>
#include <QTest>

#include <ctime>

using Json = nlohmann::ordered_json;

namespace {

// A fixed moment keeps the coverage results independent of the day the tests run.
const QDateTime kNow(QDate(2026, 3, 26), QTime(12, 0), Qt::LocalTime);

// Mixes good and odd items: a numeric date is tolerated because its item is not working, and the
// text "true" does not count as the boolean true.
constexpr char kAnswer[] = R"({
  "items": [
    {"date": "2026-03-26", "workday": true},
    {"date": "2026-03-28", "workday": true, "note": "adjusted weekend"},
    {"date": "2026-03-29", "workday": false},
    {"date": 20260330, "workday": false},
    {"date": "2026-03-31", "workday": "true"},
    {"date": "2026-04-01", "workday": true}
  ],
  "through": "2027-03-25",
  "officialThrough": "2026-12-31",
  "complete": true
})";

} // namespace

// QTest runs each private slot as a test; a slot ending in _data fills the rows that its namesake
// then fetches one at a time.
class TestChinaWorkdayCalendar : public QObject {
    Q_OBJECT

private slots:
    void readsAnswer() {
        const ChinaWorkdayCalendar calendar =
            ChinaWorkdayCalendar::fromAnswer(Json::parse(kAnswer));
        // Three of the six items survive: 28 March is a Saturday but marked as working, while 29,
        // 30 and 31 March drop out.
        QCOMPARE(calendar.workdays().dateKeys(),
                 (QStringList{"2026-03-26", "2026-03-28", "2026-04-01"}));
        QVERIFY(calendar.workdays().contains(QDate(2026, 3, 28)));
        QVERIFY(!calendar.workdays().contains(QDate(2026, 3, 31)));
        QCOMPARE(calendar.through(), "2027-03-25");
        QCOMPARE(calendar.officialThrough(), "2026-12-31");
        QVERIFY(calendar.complete());
        // Coverage holds exactly at the limit: 364 days after 26 March 2026 is 25 March 2027, the
        // sample's "through".
        QVERIFY(calendar.covers(kNow));
    }

    void refusesAnswer_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("not an object") << QByteArray(R"([{"date":"2026-03-26","workday":true}])");
        QTest::newRow("items missing")
            << QByteArray(R"({"through":"2027-03-25","officialThrough":"2026-12-31"})");
        QTest::newRow("items an object")
            << QByteArray(R"({"items":{},"through":"2027-03-25","officialThrough":"2026-12-31"})");
        QTest::newRow("item not an object") << QByteArray(
            R"({"items":["2026-03-26"],"through":"2027-03-25","officialThrough":"2026-12-31"})");
        // The date matters only because the item is working; acceptsLooseParts shows a non-working
        // item passing with no date at all.
        QTest::newRow("working item without a date text") << QByteArray(
            R"({"items":[{"date":null,"workday":true}],"through":"2027-03-25","officialThrough":"2026-12-31"})");
        QTest::newRow("through missing")
            << QByteArray(R"({"items":[],"officialThrough":"2026-12-31","complete":true})");
        QTest::newRow("through a number")
            << QByteArray(R"({"items":[],"through":20270325,"officialThrough":"2026-12-31"})");
        QTest::newRow("official through null")
            << QByteArray(R"({"items":[],"through":"2027-03-25","officialThrough":null})");
        std::string many = R"({"through":"2027-03-25","officialThrough":"2026-12-31","items":[)";
        // The inclusive bound writes kMaxItems + 1 entries, one past the limit. They all repeat
        // one date, so the limit has to count items, not distinct days.
        for (int i = 0; i <= ChinaWorkdayCalendar::kMaxItems; ++i) {
            many += std::string(i == 0 ? "" : ",") + R"({"date":"2026-03-26","workday":true})";
        }
        many += "]}";
        QTest::newRow("too many items") << QByteArray::fromStdString(many);
    }
    void refusesAnswer() {
        QFETCH(QByteArray, answer);
        // Only this exception type passes, so every row must be valid JSON; a parse error from
        // Json::parse would fail the test instead.
        QVERIFY_THROWS_EXCEPTION(ChinaWorkdaysFormatError, (void)ChinaWorkdayCalendar::fromAnswer(
                                                               Json::parse(answer.toStdString())));
    }

    void acceptsLooseParts() {
        // No working item, "complete" of another kind: a usable, incomplete calendar.
        const ChinaWorkdayCalendar calendar = ChinaWorkdayCalendar::fromAnswer(Json::parse(
            R"({"items":[{"workday":false}],"through":"2026-04-30","officialThrough":"","complete":"yes"})"));
        QVERIFY(calendar.workdays().isEmpty());
        QVERIFY(!calendar.complete());
        // 30 April 2026 falls well short of the March 2027 horizon. The empty officialThrough is
        // accepted, whereas null is refused above.
        QVERIFY(!calendar.covers(kNow));
    }

    void cacheRoundTrip() {
        const ChinaWorkdayCalendar calendar =
            ChinaWorkdayCalendar::fromAnswer(Json::parse(kAnswer));
        const QString text = calendar.toCacheText();
        // Compares the exact text, so changing key order, spacing or the sorted day list breaks
        // this test.
        QCOMPARE(text, R"({"through":"2027-03-25","officialThrough":"2026-12-31","complete":true,)"
                       R"("workdays":["2026-03-26","2026-03-28","2026-04-01"]})");
        const std::optional<ChinaWorkdayCalendar> read = ChinaWorkdayCalendar::fromCacheText(text);
        // QVERIFY returns from the test on failure, which keeps the dereferences below from
        // touching an empty optional.
        QVERIFY(read.has_value());
        QCOMPARE(read->workdays().dateKeys(), calendar.workdays().dateKeys());
        QCOMPARE(read->through(), calendar.through());
        QCOMPARE(read->officialThrough(), calendar.officialThrough());
        QCOMPARE(read->complete(), true);
        QCOMPARE(read->toCacheText(), text);
    }

    void unreadableCache_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("missing") << QString();
        QTest::newRow("not JSON") << "{through";
        QTest::newRow("a list") << "[]";
        QTest::newRow("through missing")
            << R"({"officialThrough":"2026-12-31","complete":true,"workdays":[]})";
        QTest::newRow("workdays not a list")
            << R"({"through":"2027-03-25","officialThrough":"2026-12-31","workdays":"2026-03-26"})";
        // One bad entry rejects the whole cache, unlike an answer, where odd non-working items are
        // skipped.
        QTest::newRow("a workday not a text")
            << R"({"through":"2027-03-25","officialThrough":"2026-12-31","workdays":[20260326]})";
        QTest::newRow("too long") << QString(ChinaWorkdayCalendar::kMaxCacheBytes + 1, u' ');
    }
    void unreadableCache() {
        QFETCH(QString, text);
        QVERIFY(!ChinaWorkdayCalendar::fromCacheText(text).has_value());
    }

    void coversHorizon_data() {
        QTest::addColumn<QString>("through");
        QTest::addColumn<bool>("covers");
        // Seen from 26 March 2026 the horizon is the local midnight of 25 March 2027.
        QTest::newRow("horizon date") << "2027-03-25" << true;
        QTest::newRow("day before") << "2027-03-24" << false;
        QTest::newRow("later") << "2027-12-31" << true;
        QTest::newRow("date-time at the horizon") << "2027-03-25T00:00:00" << true;
        QTest::newRow("date-time before the horizon") << "2027-03-24T23:59:59" << false;
        // Berlin is at UTC+1 on that date, so 23:30Z is 00:30 on 25 March local time, half an hour
        // past the horizon.
        QTest::newRow("UTC date-time before local midnight") << "2027-03-24T23:30:00Z" << true;
        QTest::newRow("not a date") << "next year" << false;
        QTest::newRow("empty") << "" << false;
    }
    void coversHorizon() {
        QFETCH(QString, through);
        QFETCH(bool, covers);
        QCOMPARE(ChinaWorkdayCalendar::covers(through, ChinaWorkdayCalendar::horizon(kNow)),
                 covers);
    }

    void query() {
        // Half past midnight in Berlin is still 4 March in UTC, so the expected "from" proves the
        // local date is used.
        QCOMPARE(
            ChinaWorkdayCalendar::query(QDateTime(QDate(2026, 3, 5), QTime(0, 30), Qt::LocalTime)),
            (QList<std::pair<QString, QString>>{{"from", "2026-03-05"}, {"days", "365"}}));
    }
};

int main(int argc, char **argv) {
    // Must precede any test that converts local time; tzset makes the C library reread TZ. Under
    // plain UTC the 23:30Z row would fall short of the horizon.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QCoreApplication app(argc, argv);
    TestChinaWorkdayCalendar test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_china_workday_calendar.moc"
