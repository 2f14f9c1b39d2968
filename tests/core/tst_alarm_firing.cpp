/*
 * Runs alarms due at kDue through the firing rules without waiting on a real clock: the current
 * time is an argument, given as kDue plus some milliseconds. alarmPlaysWhenFound decides whether a
 * ring found late still sounds. takeDueAlarms gets the alarm document, the stations and a map from
 * alarm id to next ring time; it returns what to start and changes the map in place. The tests
 * therefore look at both the returned list and the map afterwards.
 */
#include "core/alarms/alarm_firing.h"
#include "core/alarms/china_workdays.h"

#include <QCoreApplication>
#include <QTest>

#include <ctime>

using Json = nlohmann::ordered_json;

namespace {

// Thursday 26 March 2026, Berlin.
const QDateTime kDue(QDate(2026, 3, 26), QTime(7, 0), Qt::LocalTime);

// Holds s1 alone, keyed by the id read back from the parsed station, so an alarm that names "gone"
// finds nothing.
std::map<QString, Station> stations() {
    std::map<QString, Station> byId;
    const Station station = Station::fromJson(Json::parse(
        R"({"id":"s1","name":"Eins","country_code":"DE","stream_url":"https://radio.example/s1.mp3","language":[],"tags":[]})"));
    byId.emplace(station.id(), station);
    return byId;
}

Json documentWith(const Json &alarm) {
    return Json{{"alarms", Json::array({alarm})}};
}

// The stations of `due`, each checked to come with the ring time that was due.
QStringList stationsOf(const QList<DueAlarm> &due, const QDateTime &ringTime) {
    QStringList ids;
    for (const DueAlarm &alarm : due) {
        // A wrong ring time becomes a text that matches no station id, so one comparison of the
        // list checks number, order, station and time together.
        ids.append(alarm.ringTime == ringTime ? alarm.stationId : QStringLiteral("<other time>"));
    }
    return ids;
}

// Rings on all seven weekdays, so the ring after kDue is one day later whatever weekday kDue falls
// on.
Json dailyAlarm() {
    return Json::parse(
        R"({"id":"a1","stationId":"s1","type":"weekly","weekdays":[1,2,3,4,5,6,7],"time":"07:00","enabled":true})");
}

} // namespace

class TestAlarmFiring : public QObject {
    Q_OBJECT

private slots:
    // The rows sit at the edges of the playing window: 0 and 59900 ms late play, while 60000 ms is
    // already too late and -1 ms too early.
    void lateness_data() {
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<bool>("plays");
        QTest::newRow("on time") << 0 << true;
        QTest::newRow("0.4 s late") << 400 << true;
        QTest::newRow("59.9 s late") << 59900 << true;
        QTest::newRow("60 s late") << 60000 << false;
        QTest::newRow("an hour late") << 3600000 << false;
        QTest::newRow("not yet") << -1 << false;
    }
    void lateness() {
        QFETCH(int, lateMs);
        QFETCH(bool, plays);
        QCOMPARE(alarmPlaysWhenFound(kDue, kDue.addMSecs(lateMs)), plays);
    }

    // A due entry is advanced to the next ring time, whether it plays or not.
    void tick_data() {
        QTest::addColumn<QByteArray>("alarm");
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<QStringList>("started");
        // A null time here stands for an entry that is gone from the map.
        QTest::addColumn<QDateTime>("next");
        const QByteArray daily = QByteArray::fromStdString(dailyAlarm().dump());
        const QDateTime tomorrow = kDue.addDays(1);
        QTest::newRow("due") << daily << 400 << QStringList{"s1"} << tomorrow;
        QTest::newRow("59.9 s late") << daily << 59900 << QStringList{"s1"} << tomorrow;
        QTest::newRow("60 s late only advances") << daily << 60000 << QStringList{} << tomorrow;
        QTest::newRow("not yet due") << daily << -600 << QStringList{} << kDue;
        // A disabled alarm starts nothing, yet its entry moves on; left at kDue, it would be found
        // due again on later ticks.
        QTest::newRow("disabled")
            << QByteArray(
                   R"({"id":"a1","stationId":"s1","weekdays":[1,2,3,4,5,6,7],"time":"07:00","enabled":false})")
            << 400 << QStringList{} << tomorrow;
        QTest::newRow("station not known")
            << QByteArray(
                   R"({"id":"a1","stationId":"gone","weekdays":[1,2,3,4,5,6,7],"time":"07:00","enabled":true})")
            << 400 << QStringList{} << tomorrow;
        // The map entry alone makes this alarm due: s1 starts although no weekday is listed, and
        // the entry goes because no weekday gives a next time.
        QTest::newRow("no later ring time: entry removed")
            << QByteArray(
                   R"({"id":"a1","stationId":"s1","weekdays":[],"time":"07:00","enabled":true})")
            << 400 << QStringList{"s1"} << QDateTime();
        // The number 1 matches no text key, so the entry for a1 stays at kDue although that time
        // has passed.
        QTest::newRow("id not a text: never looked up")
            << QByteArray(
                   R"({"id":1,"stationId":"s1","weekdays":[1,2,3,4,5,6,7],"time":"07:00","enabled":true})")
            << 400 << QStringList{} << kDue;
    }
    void tick() {
        QFETCH(QByteArray, alarm);
        QFETCH(int, lateMs);
        QFETCH(QStringList, started);
        QFETCH(QDateTime, next);
        std::map<QString, QDateTime> nextAlarmAt{{"a1", kDue}};
        const QList<DueAlarm> due =
            takeDueAlarms(documentWith(Json::parse(alarm.toStdString())), nextAlarmAt, stations(),
                          {}, kDue.addMSecs(lateMs));
        QCOMPARE(stationsOf(due, kDue), started);
        // at() throws on an absent key, hence the contains() check; a removed entry reads as the
        // null time its row expects.
        QCOMPARE(nextAlarmAt.contains("a1") ? nextAlarmAt.at("a1") : QDateTime(), next);
    }

    // Each due time fires once: the tick a second later finds tomorrow's time.
    void firesOnce() {
        // One map serves both calls. At 1400 ms the ring would still be within its minute, so only
        // the advanced entry keeps s1 from starting twice.
        std::map<QString, QDateTime> nextAlarmAt{{"a1", kDue}};
        const Json document = documentWith(dailyAlarm());
        QCOMPARE(
            stationsOf(takeDueAlarms(document, nextAlarmAt, stations(), {}, kDue.addMSecs(400)),
                       kDue),
            QStringList{"s1"});
        QVERIFY(
            takeDueAlarms(document, nextAlarmAt, stations(), {}, kDue.addMSecs(1400)).isEmpty());
        QCOMPARE(nextAlarmAt.at("a1"), kDue.addDays(1));
    }

    // Each row is valid JSON, since Json::parse throws on broken syntax; what is wrong is the
    // shape or the time text.
    void hostileDocuments_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("alarms not a list") << QByteArray(R"({"alarms":{"id":"a1"}})");
        QTest::newRow("alarm not an object") << QByteArray(R"({"alarms":["a1"]})");
        QTest::newRow("document a list") << QByteArray(R"([])");
        QTest::newRow("time unreadable") << QByteArray(
            R"({"alarms":[{"id":"a1","stationId":"s1","time":"7h","enabled":true}]})");
    }
    void hostileDocuments() {
        QFETCH(QByteArray, document);
        std::map<QString, QDateTime> nextAlarmAt{{"a1", kDue}};
        const QList<DueAlarm> due = takeDueAlarms(Json::parse(document.toStdString()), nextAlarmAt,
                                                  stations(), {}, kDue.addMSecs(400));
        QVERIFY(due.size() <= 1);
        // An alarm whose time cannot be read has no later ring time.
        QVERIFY(!nextAlarmAt.contains("a1") || nextAlarmAt.at("a1") == kDue);
    }
};

int main(int argc, char **argv) {
    // tzset makes the C library take up the new TZ, so both calls must come before the tests work
    // out local ring times.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QCoreApplication app(argc, argv);
    TestAlarmFiring test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alarm_firing.moc"
