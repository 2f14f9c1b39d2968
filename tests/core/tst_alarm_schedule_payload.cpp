/*
 * Tests how an account document becomes the alarm payload text, which next ring times are read
 * from that payload, and how loud a fading alarm is after a given time. The helpers load a fixed
 * document, station list and expected text from the test data directory, and "now" is fixed at 26
 * March 2026, 12:00. The payload cases pass these through buildAlarmPayload, whose result goes on
 * to encodeAlarmPayload for a text comparison or to nextAlarmTimes. The expected timestamps hold
 * for Berlin time, which main() sets before the cases run.
 */
#include "core/alarms/alarm_fade_settings.h"
#include "core/alarms/alarm_payload.h"
#include "core/alarms/china_workdays.h"
#include "core/model/model_errors.h"

#include "build_settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <ctime>

using Json = nlohmann::ordered_json;

namespace {

// Comparing dumped text keeps JSON types apart: the text "true" dumps with its quotes, the boolean
// true without them.
QString dumped(const Json &value) {
    return QString::fromStdString(value.dump());
}

// Three days before the clocks go forward on 29 March, so the occurrences that follow cross the
// missing hour.
const QDateTime kNow = QDateTime(QDate(2026, 3, 26), QTime(12, 0), Qt::LocalTime);

// A file that cannot be opened gives empty bytes, not a failure here. Json::parse then throws on
// the empty text, and payloadText checks its expected text for emptiness itself.
QByteArray dataFile(const QString &name) {
    QFile file(qEnvironmentVariable("QUILLON_TEST_DATA") + "/alarms/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keyed by station id. emplace keeps the first entry if two stations share an id.
std::map<QString, Station> stations() {
    std::map<QString, Station> byId;
    for (const Json &object : Json::parse(dataFile("stations.json").toStdString())) {
        const Station station = Station::fromJson(object);
        byId.emplace(station.id(), station);
    }
    return byId;
}

// Because of the malformed key, 31 March is missing from the workday alarm in payloadShape, which
// goes from 30 March straight to 1 April.
ChinaWorkdays workdays() {
    // 28 March is a Saturday made a working day; "2026-3-31" is not in key form.
    return ChinaWorkdays({"2026-03-27", "2026-03-28", "2026-03-30", "2026-3-31", "2026-04-01"});
}

// Weekly, China-workday and cycle alarms, a disabled one, unknown and unreadable stations, a
// record that is not an object and one with a time that cannot be read.
Json document() {
    return Json::parse(dataFile("document.json").toStdString());
}

QString expectedPayload() {
    // The logo base is a build setting; the file names it by a placeholder.
    return QString::fromUtf8(dataFile("payload.json")).replace("@LOGO_BASE@", kStationLogoBase);
}
} // namespace

class TestAlarmSchedulePayload : public QObject {
    Q_OBJECT

private slots:
    void payloadText() {
        const QString text =
            encodeAlarmPayload(buildAlarmPayload(document(), stations(), workdays(), kNow));
        const QString expected = expectedPayload();
        // Without this check a missing payload.json would look like a difference in the payload.
        QVERIFY(!expected.isEmpty());
        if (text != expected) {
            // noquote prints the text without added quotes or escapes, so it can be held against
            // payload.json directly.
            qWarning().noquote() << "payload:" << text;
        }
        QCOMPARE(text, expected);
    }

    // What the host relies on, checked apart from the file.
    void payloadShape() {
        const Json payload = buildAlarmPayload(document(), stations(), workdays(), kNow);
        QCOMPARE(payload.size(), std::size_t{6});
        QStringList ids;
        for (const Json &entry : payload) {
            ids.append(QString::fromStdString(entry["id"].dump()));
        }
        // Ids keep their JSON type and the document's order: 1008 is a number and dumps bare, the
        // other five are texts and dump with quotes.
        QCOMPARE(ids,
                 (QStringList{"\"1001\"", "\"1002\"", "\"1003\"", "\"1004\"", "1008", "\"1009\""}));
        std::vector<std::string> keys;
        for (const auto &item : payload[0].items()) {
            keys.push_back(item.key());
        }
        // ordered_json keeps insertion order, so this compares the order as well as the names. The
        // record's own keys come first, up to "enabled", then the station's fields, the
        // occurrences and the four fade settings.
        QCOMPARE(keys,
                 (std::vector<std::string>{"label", "id", "stationId", "type", "weekdays", "time",
                                           "enabled", "name", "url", "favicon", "occurrences",
                                           "fadeEnabled", "fadeStart", "fadeEnd", "fadeSeconds"}));
        QCOMPARE(dumped(payload[0]["name"]), dumped("Morgenfunk \"Eins\""));
        QCOMPARE(dumped(payload[0]["occurrences"][0]), dumped(1774593000000)); // 27 Mar 07:30 CET
        // 27 and 28 March at 08:00 CET, 30 March and 1 April at 08:00 CEST.
        QCOMPARE(dumped(payload[1]["occurrences"]),
                 dumped({1774594800000, 1774681200000, 1774850400000, 1775023200000}));
        // The cycle's 02:30 does not exist on 29 March; it rings at 03:30 summer time.
        QCOMPARE(dumped(payload[2]["occurrences"][0]), dumped(1774661400000)); // 28 Mar 02:30 CET
        // This is 24 hours after the ring before it: 01:30 UTC on both days, shown as 02:30 before
        // the clock change and 03:30 after it.
        QCOMPARE(dumped(payload[2]["occurrences"][1]), dumped(1774747800000)); // 29 Mar 03:30 CEST
        // The cycle rests on 30 March. From 29 March 01:30 UTC to 31 March 00:30 UTC is 47 hours,
        // because 02:30 exists again and is now summer time.
        QCOMPARE(dumped(payload[2]["occurrences"][2]), dumped(1774917000000)); // 31 Mar 02:30 CEST
        // Alarms that cannot ring stay in the payload with an empty list; they are not dropped.
        for (const std::size_t i : {3, 4, 5}) {
            QCOMPARE(dumped(payload[i]["occurrences"]), "[]");
        }
        // The text "true" is passed on as text. It does not enable the alarm, whose occurrences
        // were just found empty.
        QCOMPARE(dumped(payload[5]["enabled"]), dumped("true"));
        QCOMPARE(dumped(payload[1]["favicon"]), dumped(""));
        QCOMPARE(dumped(payload[1]["fadeEnabled"]), dumped(true));
        QCOMPARE(dumped(payload[1]["fadeSeconds"]), dumped(15));
    }

    void emptyAndDefaults_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("payload");
        QTest::newRow("no alarms key") << QByteArray(R"({"settings":{}})") << "[]";
        QTest::newRow("alarms null") << QByteArray(R"({"alarms":null})") << "[]";
        QTest::newRow("signed out") << QByteArray(R"({"alarms":[]})") << "[]";
        // Keys the record lacks, such as type and time, are not filled in; the payload adds the
        // station, occurrence and fade fields behind the ones it has.
        QTest::newRow("settings missing, disabled alarm")
            << QByteArray(R"({"alarms":[{"id":"a","stationId":"s2","enabled":false}]})")
            << QString::fromUtf8("[{\"id\":\"a\",\"stationId\":\"s2\",\"enabled\":false,\"name\":"
                                 "\"晨曲电台\",\"url\":\"https://radio.example/"
                                 "s2.aac\",\"favicon\":\"\",\"occurrences\":[],\"fadeEnabled\":"
                                 "false,\"fadeStart\":10,\"fadeEnd\":70,\"fadeSeconds\":30}]");
        // Each setting falls back by itself: "yes" to false, "5" to 10, null to 70 and 12.5 to 30.
        QTest::newRow("settings of the wrong kinds")
            << QByteArray(
                   R"({"alarms":[{"id":"a","stationId":"s2"}],"settings":{"alarmFadeEnabled":"yes","alarmFadeStart":"5","alarmFadeEnd":null,"alarmFadeSeconds":12.5}})")
            << QString::fromUtf8("[{\"id\":\"a\",\"stationId\":\"s2\",\"name\":\"晨曲电台\","
                                 "\"url\":\"https://radio.example/"
                                 "s2.aac\",\"favicon\":\"\",\"occurrences\":[],\"fadeEnabled\":"
                                 "false,\"fadeStart\":10,\"fadeEnd\":70,\"fadeSeconds\":30}]");
    }
    void emptyAndDefaults() {
        QFETCH(QByteArray, document);
        QFETCH(QString, payload);
        QCOMPARE(encodeAlarmPayload(buildAlarmPayload(Json::parse(document.toStdString()),
                                                      stations(), workdays(), kNow)),
                 payload);
    }

    // An object under "alarms" is a format error, while a missing or null list gives an empty
    // payload in the rows above.
    void alarmsNotAList() {
        QVERIFY_THROWS_EXCEPTION(
            AccountStateFormatError,
            (void)buildAlarmPayload(Json::parse(R"({"alarms":{"id":"a"}})"), stations(), {}, kNow));
    }

    // The calendar is needed when one alarm has both the type chinaWorkday and a boolean true for
    // "enabled"; the text "true" does not count.
    void needsWorkdays_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("needs");
        QTest::newRow("enabled workday alarm")
            << QByteArray(
                   R"({"alarms":[{"type":"weekly"},{"type":"chinaWorkday","enabled":true}]})")
            << true;
        QTest::newRow("disabled workday alarm")
            << QByteArray(R"({"alarms":[{"type":"chinaWorkday","enabled":false}]})") << false;
        QTest::newRow("enabled as text")
            << QByteArray(R"({"alarms":[{"type":"chinaWorkday","enabled":"true"}]})") << false;
        QTest::newRow("weekly only") << QByteArray(R"({"alarms":[{"enabled":true}]})") << false;
        QTest::newRow("no alarms") << QByteArray(R"({})") << false;
    }
    void needsWorkdays() {
        QFETCH(QByteArray, document);
        QFETCH(bool, needs);
        QCOMPARE(alarmsNeedChinaWorkdays(Json::parse(document.toStdString())), needs);
    }

    void nextRingTimes() {
        const Json payload = buildAlarmPayload(document(), stations(), workdays(), kNow);
        const std::map<QString, QDateTime> next = nextAlarmTimes(payload, workdays(), kNow);
        // Disabled, unreadable and number ids are left out.
        QCOMPARE(next.size(), std::size_t{3});
        QCOMPARE(next.at("1001"), QDateTime::fromMSecsSinceEpoch(1774593000000));
        QCOMPARE(next.at("1002"), QDateTime::fromMSecsSinceEpoch(1774594800000));
        QCOMPARE(next.at("1003"), QDateTime::fromMSecsSinceEpoch(1774661400000));
        // Later, the next ring time is the first one after that moment.
        const QDateTime later = QDateTime::fromMSecsSinceEpoch(1774594800000);
        // The moment passed in is the 27 March ring time itself, so an occurrence equal to "now"
        // is already passed and 28 March is the answer.
        QCOMPARE(nextAlarmTimes(payload, workdays(), later).at("1002"),
                 QDateTime::fromMSecsSinceEpoch(1774681200000));
    }

    // The level climbs by 10 for each completed step and is capped at the end level. With 10, 70
    // and 30 s, 179999 ms hold five whole steps, 10 + 50 = 60; at 180000 ms the sixth gives 70.
    void fadeLevels_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<int>("level");
        QTest::newRow("default, at start") << 10 << 70 << 30 << 0 << 10;
        QTest::newRow("default, just before a step") << 10 << 70 << 30 << 29999 << 10;
        QTest::newRow("default, first step") << 10 << 70 << 30 << 30000 << 20;
        QTest::newRow("default, end after 180 s") << 10 << 70 << 30 << 180000 << 70;
        QTest::newRow("default, 179 s") << 10 << 70 << 30 << 179999 << 60;
        QTest::newRow("default, long after") << 10 << 70 << 30 << 86400000 << 70;
        QTest::newRow("start equals end") << 70 << 70 << 30 << 60000 << 70;
        // A full step would give 75; the cap makes it 70.
        QTest::newRow("one short step") << 65 << 70 << 10 << 10000 << 70;
    }
    void fadeLevels() {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, seconds);
        QFETCH(int, elapsedMs);
        QFETCH(int, level);
        const AlarmFadeSettings fade{true, start, end, seconds};
        QCOMPARE(fade.levelAt(std::chrono::milliseconds(elapsedMs)), level);
        // Even an enabled fade does not ramp when start and end are equal.
        QCOMPARE(fade.ramps(), start < end);
    }
};

// The expected timestamps need Berlin time: 07:30 on 27 March is 06:30 UTC there. tzset() makes
// the C library take up the new TZ before the tests convert local times.
int main(int argc, char **argv) {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QCoreApplication app(argc, argv);
    TestAlarmSchedulePayload test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alarm_schedule_payload.moc"
