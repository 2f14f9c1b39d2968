/*
 * Checks the rules that turn an alarm record into ring moments, and two helpers for fading and for
 * weekday names. Records are JSON text parsed in each test, so wrongly typed and absent fields can
 * be tried as easily as good ones. The tests build up from the type of a record, through whether
 * it rings on a given date, to the full list of moments over the coming year. Expected moments are
 * written as local wall times or, where the clock changes, as UTC. They hold only in the Berlin
 * zone, which main sets before any test runs.
 */
#include "core/alarms/alarm_rules.h"
#include "core/alarms/alarm_weekdays.h"
#include "core/alarms/china_workdays.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <limits>

using Json = nlohmann::ordered_json;

namespace {

// Berlin springs forward on 29 March 2026 (02:00 -> 03:00) and falls back on 25 October 2026
// (03:00 -> 02:00).
constexpr char kZone[] = "Europe/Berlin";

// A text without an offset is read as local time. The format takes milliseconds, which the tests
// need to place "now" just before or after a ring.
QDateTime local(const QString &text) {
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// The text is first read as local time; setTimeSpec then keeps its digits and only relabels them,
// so "2026-03-29T01:30:00" means 01:30 UTC. Converting with toUTC() instead would shift it by the
// Berlin offset.
QDateTime utc(const QString &text) {
    QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    moment.setTimeSpec(Qt::UTC);
    return moment;
}

Json record(const char *json) {
    return Json::parse(json);
}

// Dropping empty parts makes "" an empty set; otherwise it would be a set that holds one empty
// text.
ChinaWorkdays workdaysOf(const QString &commaSeparated) {
    return ChinaWorkdays(commaSeparated.split(u',', Qt::SkipEmptyParts));
}

// With all seven days listed, the weekday never decides the outcome, which leaves the time of day
// as the only thing under test.
Json everyDayAt(const QString &time) {
    return {{"type", "weekly"}, {"weekdays", {1, 2, 3, 4, 5, 6, 7}}, {"time", time.toStdString()}};
}

QList<qint64> msecs(const QList<QDateTime> &moments) {
    QList<qint64> result;
    for (const QDateTime &moment : moments) {
        result.append(moment.toMSecsSinceEpoch());
    }
    return result;
}

} // namespace

class TestAlarmRules : public QObject {
    Q_OBJECT

private slots:
    // A type that is absent or not a text falls back to weekly, but an unknown text such as
    // "daily" is passed on unchanged; runsOnDate shows that it is then treated as weekly.
    void typeOfRecord_data() {
        QTest::addColumn<QByteArray>("alarm");
        QTest::addColumn<QString>("type");
        QTest::newRow("absent") << QByteArray(R"({"time":"07:00"})") << "weekly";
        QTest::newRow("null") << QByteArray(R"({"type":null})") << "weekly";
        QTest::newRow("cycle") << QByteArray(R"({"type":"cycle"})") << "cycle";
        QTest::newRow("workday") << QByteArray(R"({"type":"chinaWorkday"})") << "chinaWorkday";
        QTest::newRow("other text kept") << QByteArray(R"({"type":"daily"})") << "daily";
        QTest::newRow("number") << QByteArray(R"({"type":5})") << "weekly";
        QTest::newRow("not an object") << QByteArray(R"([1,2])") << "weekly";
    }
    void typeOfRecord() {
        QFETCH(QByteArray, alarm);
        QFETCH(QString, type);
        QCOMPARE(alarmType(record(alarm.constData())), type);
    }

    // The UTC case would expose a conversion: 23:30 UTC on 5 March is 00:30 on 6 March in Berlin,
    // which would give the key 2026-03-06.
    void dateKey() {
        QCOMPARE(alarmDateKey(QDateTime(QDate(2026, 3, 5), QTime(23, 59), Qt::LocalTime)),
                 "2026-03-05");
        // The date in the moment's own zone, not in the local one.
        QCOMPARE(alarmDateKey(utc("2026-03-05T23:30:00")), "2026-03-05");
        // Years are padded to four digits, so keys keep one length and 33 becomes 0033.
        QCOMPARE(alarmDateKey(QDate(33, 1, 2)), "0033-01-02");
    }

    void runsOnDate_data() {
        QTest::addColumn<QByteArray>("alarm");
        QTest::addColumn<QDate>("date");
        // Comma-separated keys for workdaysOf; an empty text gives an empty set.
        QTest::addColumn<QString>("workdays");
        QTest::addColumn<bool>("rings");

        // 5 January 2026 is a Monday, day 1 in the numbering of the weekday lists.
        const QDate monday(2026, 1, 5);
        QTest::newRow("weekly day listed")
            << QByteArray(R"({"weekdays":[1,5]})") << monday << "" << true;
        QTest::newRow("weekly day not listed")
            << QByteArray(R"({"weekdays":[2,5]})") << monday << "" << false;
        QTest::newRow("unknown type is weekly")
            << QByteArray(R"({"type":"daily","weekdays":[1]})") << monday << "" << true;
        QTest::newRow("weekly empty list")
            << QByteArray(R"({"weekdays":[]})") << monday << "" << false;
        QTest::newRow("weekly list absent")
            << QByteArray(R"({"type":"weekly"})") << monday << "" << false;
        QTest::newRow("weekly list not a list")
            << QByteArray(R"({"weekdays":"1,2"})") << monday << "" << false;
        // None of these is converted or rounded to a weekday: neither "1" nor 1.5 counts as
        // Monday, and 0 and 8 lie outside 1 to 7.
        QTest::newRow("weekday as text, real, out of range")
            << QByteArray(R"({"weekdays":["1",1.5,0,8]})") << monday << "" << false;
        QTest::newRow("record not an object") << QByteArray("[1]") << monday << "" << false;

        // 14 February 2026 is a Saturday, so membership in the set decides, not the weekday. The
        // next row is the reverse: a Monday that is not in the set stays silent.
        QTest::newRow("workday in set") << QByteArray(R"({"type":"chinaWorkday"})")
                                        << QDate(2026, 2, 14) << "2026-02-13,2026-02-14" << true;
        QTest::newRow("workday not in set")
            << QByteArray(R"({"type":"chinaWorkday"})") << monday << "2026-02-14" << false;
        QTest::newRow("workday empty set")
            << QByteArray(R"({"type":"chinaWorkday"})") << monday << "" << false;
        // The text names the tested Monday, but without zero padding it does not equal the key
        // 2026-01-05.
        QTest::newRow("workday text not in key form")
            << QByteArray(R"({"type":"chinaWorkday"})") << monday << "2026-1-5" << false;

        // Two days on and one off repeat every 3 days from 2 January. A date rings when its day
        // offset modulo 3 is below 2: 3 January has offset 1 and rings, 4 January has 2 and rests,
        // 5 January has 3, which wraps to 0 and rings.
        const QByteArray cycle =
            R"({"type":"cycle","cycleStart":"2026-01-02","workDays":2,"restDays":1})";
        QTest::newRow("cycle before start") << cycle << QDate(2026, 1, 1) << "" << false;
        QTest::newRow("cycle start day") << cycle << QDate(2026, 1, 2) << "" << true;
        QTest::newRow("cycle second day") << cycle << QDate(2026, 1, 3) << "" << true;
        QTest::newRow("cycle rest day") << cycle << QDate(2026, 1, 4) << "" << false;
        QTest::newRow("cycle again") << cycle << QDate(2026, 1, 5) << "" << true;
        QTest::newRow("cycle again 2") << cycle << QDate(2026, 1, 6) << "" << true;
        QTest::newRow("cycle a year on") << cycle << QDate(2027, 1, 1) << "" << true; // 364 % 3 = 1
        // Both null and absent lengths count as 1, giving a period of 2; 4 January has offset 2,
        // which wraps to 0, a work day.
        QTest::newRow("cycle lengths default to 1")
            << QByteArray(R"({"type":"cycle","cycleStart":"2026-01-02","workDays":null})")
            << QDate(2026, 1, 4) << "" << true;
        QTest::newRow("cycle zero work days")
            << QByteArray(R"({"type":"cycle","cycleStart":"2026-01-02","workDays":0})")
            << QDate(2026, 1, 2) << "" << false;
        // One work day and -1 rest days would add up to a period of 0, by which no remainder can
        // be taken. The record must give no ring, even on its start day.
        QTest::newRow("cycle negative rest days")
            << QByteArray(R"({"type":"cycle","cycleStart":"2026-01-02","restDays":-1})")
            << QDate(2026, 1, 2) << "" << false;
        // Unlike null, a length of the wrong kind does not fall back to 1: the text "2" and the
        // real 2.5 below both silence the alarm on its start day.
        QTest::newRow("cycle work days as text")
            << QByteArray(R"({"type":"cycle","cycleStart":"2026-01-02","workDays":"2"})")
            << QDate(2026, 1, 2) << "" << false;
        QTest::newRow("cycle work days as real")
            << QByteArray(R"({"type":"cycle","cycleStart":"2026-01-02","workDays":2.5})")
            << QDate(2026, 1, 2) << "" << false;
        // These are the largest unsigned and signed 64-bit values, whose sum does not fit in 64
        // bits. The tested date is 120 days after the start, well inside the work stretch, so it
        // must ring.
        QTest::newRow("cycle huge lengths")
            << QByteArray(
                   R"({"type":"cycle","cycleStart":"2026-01-02","workDays":18446744073709551615,"restDays":9223372036854775807})")
            << QDate(2026, 5, 2) << "" << true;
        QTest::newRow("cycle start unparsable")
            << QByteArray(R"({"type":"cycle","cycleStart":"2. Januar"})") << QDate(2026, 1, 2) << ""
            << false;
        // The tested date, 2 March, is where 30 February would land if the extra days were carried
        // over; the start must be rejected instead.
        QTest::newRow("cycle start impossible date")
            << QByteArray(R"({"type":"cycle","cycleStart":"2026-02-30"})") << QDate(2026, 3, 2)
            << "" << false;
        QTest::newRow("cycle start absent")
            << QByteArray(R"({"type":"cycle"})") << QDate(2026, 1, 2) << "" << false;
        QTest::newRow("cycle start a number")
            << QByteArray(R"({"type":"cycle","cycleStart":20260102})") << QDate(2026, 1, 2) << ""
            << false;
        QTest::newRow("cycle start far future")
            << QByteArray(R"({"type":"cycle","cycleStart":"9999-12-31"})") << QDate(2026, 1, 2)
            << "" << false;
        // With one day on and one off, an even day offset rings. The offset here is 739617, which
        // is odd, so a rest day is expected.
        QTest::newRow("cycle start far past, odd day")
            << QByteArray(R"({"type":"cycle","cycleStart":"0001-01-01"})") << QDate(2026, 1, 2)
            << "" << (QDate(1, 1, 1).daysTo(QDate(2026, 1, 2)) % 2 == 0);
        QTest::newRow("cycle start local date-time")
            << QByteArray(R"({"type":"cycle","cycleStart":"2026-01-02T23:30:00"})")
            << QDate(2026, 1, 2) << "" << true;
        // The date part alone would be valid and would ring, so this row shows that the whole text
        // has to parse.
        QTest::newRow("cycle start with a stray separator")
            << QByteArray(R"({"type":"cycle","cycleStart":"2026-01-02X10:00"})")
            << QDate(2026, 1, 2) << "" << false;
        // 01:00 at +08:00 is 17:00 UTC on 1 January. The cycle starts on that day, which makes 2
        // January its first rest day.
        QTest::newRow("cycle start date-time in UTC+8 is the day before in UTC")
            << QByteArray(R"({"type":"cycle","cycleStart":"2026-01-02T01:00:00+08:00"})")
            << QDate(2026, 1, 2) << "" << false;
        // The two days from midnight on 28 March to midnight on 30 March last only 47 hours. Whole
        // days of 24 hours would count 1 and give a rest day; calendar days count 2 and ring.
        QTest::newRow("cycle across spring forward")
            << QByteArray(R"({"type":"cycle","cycleStart":"2026-03-28"})") << QDate(2026, 3, 30)
            << "" << true;
        QTest::newRow("cycle across fall back")
            << QByteArray(R"({"type":"cycle","cycleStart":"2026-10-24"})") << QDate(2026, 10, 26)
            << "" << true;
        QTest::newRow("cycle rest day after fall back")
            << QByteArray(R"({"type":"cycle","cycleStart":"2026-10-24"})") << QDate(2026, 10, 25)
            << "" << false;
    }
    void runsOnDate() {
        QFETCH(QByteArray, alarm);
        QFETCH(QDate, date);
        QFETCH(QString, workdays);
        QFETCH(bool, rings);
        // Late in the evening, so that a date counted from UTC would already be the next one.
        const QDateTime candidate(date, QTime(23, 30), Qt::LocalTime);
        QCOMPARE(alarmRunsOnDate(record(alarm.constData()), candidate, workdaysOf(workdays)),
                 rings);
    }

    // Now is half a second past Monday's ring, so the list starts on Friday 9 January. The
    // following year holds 52 Fridays and 52 Mondays, 104 rings in all, the last on Monday 4
    // January 2027.
    void weeklyYear() {
        const Json alarm = record(R"({"weekdays":[1,5],"time":"07:30"})");
        const QList<QDateTime> moments =
            alarmOccurrences(alarm, local("2026-01-05T07:30:00.500"), {});
        QCOMPARE(moments.size(), 104);
        QCOMPARE(moments.first(), local("2026-01-09T07:30:00"));
        QCOMPARE(moments.last(), local("2027-01-04T07:30:00"));
        QVERIFY(std::is_sorted(moments.cbegin(), moments.cend()));
        // One millisecond before the ring, the same day still counts.
        QCOMPARE(alarmOccurrences(alarm, local("2026-01-05T07:29:59.999"), {}).first(),
                 local("2026-01-05T07:30:00"));
    }

    void noOccurrences_data() {
        QTest::addColumn<QByteArray>("alarm");
        QTest::newRow("empty weekdays") << QByteArray(R"({"weekdays":[],"time":"07:30"})");
        QTest::newRow("workday, empty set")
            << QByteArray(R"({"type":"chinaWorkday","weekdays":[],"time":"07:30"})");
        // The list reaches about a year ahead of now, 5 January 2026, so a cycle that begins in
        // June 2027 gives nothing yet.
        QTest::newRow("cycle starts after the window")
            << QByteArray(R"({"type":"cycle","cycleStart":"2027-06-01","time":"07:30"})");
        QTest::newRow("cycle never rings") << QByteArray(
            R"({"type":"cycle","cycleStart":"2026-01-01","workDays":0,"time":"07:30"})");
        // Times with wrong ranges, signs, spaces, extra parts or non-ASCII digits are refused, not
        // repaired. All seven weekdays are listed, so only the time can empty the list. Building
        // the record as Json and dumping it takes care of the quoting.
        for (const char *time : {"25:00", "07:60", "24:00", "0730", "", ":", "7:", "07:30:00",
                                 "+7:30", "-1:30", " 7:30", "7 :30", "٠٧:٣٠", "007:30"}) {
            QTest::addRow("time \"%s\"", time) << QByteArray(
                Json{{"weekdays", {1, 2, 3, 4, 5, 6, 7}}, {"time", time}}.dump().c_str());
        }
        QTest::newRow("time a number") << QByteArray(R"({"weekdays":[1],"time":730})");
        QTest::newRow("time absent") << QByteArray(R"({"weekdays":[1]})");
    }
    void noOccurrences() {
        QFETCH(QByteArray, alarm);
        // Now is midnight on a Monday, so no ring is missing merely because its time has already
        // passed that day.
        QVERIFY(alarmOccurrences(record(alarm.constData()), local("2026-01-05T00:00:00"), {})
                    .isEmpty());
    }

    // Single digits are accepted and read as numbers: "7:5" is five past seven, not 07:50.
    void shortTimeForms() {
        const QList<QDateTime> moments = alarmOccurrences(
            record(R"({"weekdays":[1],"time":"7:5"})"), local("2026-01-05T00:00:00"), {});
        QCOMPARE(moments.first(), local("2026-01-05T07:05:00"));
    }

    void workdayAndCycleOccurrences() {
        // Only 6 January survives: on 4 January 08:00 is already past at 09:00, 2026-1-7 is not in
        // key form, and 2025-12-31 lies before now.
        const ChinaWorkdays workdays = workdaysOf("2026-01-04,2026-01-06,2026-1-7,2025-12-31");
        QCOMPARE(alarmOccurrences(record(R"({"type":"chinaWorkday","time":"08:00"})"),
                                  local("2026-01-04T09:00:00"), workdays),
                 QList<QDateTime>{local("2026-01-06T08:00:00")});
        // Now lies before the cycle starts, so the days up to 1 January must add nothing. Then 2
        // and 3 January ring, 4 January rests, and 5 January begins the next round.
        const QList<QDateTime> cycle = alarmOccurrences(
            record(
                R"({"type":"cycle","cycleStart":"2026-01-02","workDays":2,"restDays":1,"time":"06:00"})"),
            local("2025-12-30T12:00:00"), {});
        QCOMPARE(cycle.mid(0, 4),
                 (QList<QDateTime>{local("2026-01-02T06:00:00"), local("2026-01-03T06:00:00"),
                                   local("2026-01-05T06:00:00"), local("2026-01-06T06:00:00")}));
    }

    // The zone's offset changes on these dates; the ring moment of each wall time, in UTC.
    void daylightSaving_data() {
        // Berlin is one hour ahead of UTC in winter and two in summer; subtracting the offset in
        // force gives the expected moment, so 07:00 on the spring date is 05:00 UTC.
        QTest::addColumn<QString>("time");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDateTime>("moment");
        const QDate spring(2026, 3, 29);
        const QDate autumn(2026, 10, 25);
        QTest::newRow("spring, before the change")
            << "01:59" << spring << utc("2026-03-29T00:59:00");
        // 02:30 does not exist on this date. Taken with the winter offset it is 01:30 UTC, which
        // clocks show as 03:30. It therefore rings later than an alarm set for 03:00, at 01:00
        // UTC.
        QTest::newRow("spring, skipped time keeps the old offset")
            << "02:30" << spring << utc("2026-03-29T01:30:00");
        QTest::newRow("spring, first time after")
            << "03:00" << spring << utc("2026-03-29T01:00:00");
        QTest::newRow("spring, morning") << "07:00" << spring << utc("2026-03-29T05:00:00");
        QTest::newRow("spring, day after")
            << "02:30" << spring.addDays(1) << utc("2026-03-30T00:30:00");
        QTest::newRow("autumn, before the change")
            << "01:30" << autumn << utc("2026-10-24T23:30:00");
        // 02:30 comes twice, at 00:30 UTC in summer time and at 01:30 UTC in winter time; the
        // earlier one is expected.
        QTest::newRow("autumn, repeated time rings at the first")
            << "02:30" << autumn << utc("2026-10-25T00:30:00");
        QTest::newRow("autumn, start of repeat") << "02:00" << autumn << utc("2026-10-25T00:00:00");
        QTest::newRow("autumn, after") << "03:00" << autumn << utc("2026-10-25T02:00:00");
        QTest::newRow("autumn, day after")
            << "02:30" << autumn.addDays(1) << utc("2026-10-26T01:30:00");
    }
    void daylightSaving() {
        QFETCH(QString, time);
        QFETCH(QDate, date);
        QFETCH(QDateTime, moment);
        // Noon of the day before is later than the time in every row, so the first moment in the
        // list belongs to the date under test.
        const QDateTime now(date.addDays(-1), QTime(12, 0), Qt::LocalTime);
        const QList<QDateTime> moments = alarmOccurrences(everyDayAt(time), now, {});
        // One ring per date (the day before has passed): the repeated hour does not ring twice.
        QCOMPARE(moments.size(), 365);
        QCOMPARE(moments.first().toMSecsSinceEpoch(), moment.toMSecsSinceEpoch());
        QVERIFY(std::is_sorted(moments.cbegin(), moments.cend()));
    }

    // A whole year from before both changes: each moment is the local wall time of its date,
    // except the one skipped hour.
    void daylightSavingYear() {
        const QDateTime now = local("2026-01-01T00:00:00");
        const QList<QDateTime> moments = alarmOccurrences(everyDayAt("02:30"), now, {});
        // From midnight on 1 January 2026, that day's own ring still lies ahead, and the list runs
        // through 1 January 2027: 366 dates. The 365 of the previous test come from a first day
        // that had passed.
        QCOMPARE(moments.size(), 366);
        for (int i = 0; i < moments.size(); ++i) {
            // Index and date stay in step only while each date gives exactly one ring; a skipped
            // or doubled one would shift all later comparisons.
            const QDate date = QDate(2026, 1, 1).addDays(i);
            if (date == QDate(2026, 3, 29)) {
                QCOMPARE(moments[i].toLocalTime().time(), QTime(3, 30));
                continue;
            }
            QCOMPARE(moments[i].toLocalTime().date(), date);
            QCOMPARE(moments[i].toLocalTime().time(), QTime(2, 30));
        }
        // The millisecond form must describe the same moments in the same order as the date-time
        // form, the skipped hour included.
        const std::vector<qint64> sent = alarmOccurrenceMsecs(everyDayAt("02:30"), now, {});
        QCOMPARE(msecs(moments), QList<qint64>(sent.begin(), sent.end()));
    }

    // Without lengths the cycle rings every second day. The wall time stays at 07:00, so the UTC
    // time moves from 06:00 to 05:00 at the change, and the first two rings are 47 hours apart,
    // not 48.
    void cycleAcrossDaylightSaving() {
        const Json alarm = record(R"({"type":"cycle","cycleStart":"2026-03-27","time":"07:00"})");
        const QList<QDateTime> moments = alarmOccurrences(alarm, local("2026-03-26T12:00:00"), {});
        QCOMPARE(moments.mid(0, 3),
                 (QList<QDateTime>{utc("2026-03-27T06:00:00"), utc("2026-03-29T05:00:00"),
                                   utc("2026-03-31T05:00:00")}));
    }

    // A step adds 10 but never passes the end: 65 goes to 70, not 75.
    void fadeStep_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("next");
        QTest::newRow("ten more") << 10 << 70 << 20;
        QTest::newRow("capped at the end") << 65 << 70 << 70;
        QTest::newRow("at the end") << 70 << 70 << 70;
        // Adding 10 before comparing with the end would overflow int here, which is undefined
        // behaviour in C++.
        QTest::newRow("no overflow")
            << std::numeric_limits<int>::max() - 1 << std::numeric_limits<int>::max()
            << std::numeric_limits<int>::max();
    }
    void fadeStep() {
        QFETCH(int, current);
        QFETCH(int, end);
        QFETCH(int, next);
        QCOMPARE(nextAlarmFadePercent(current, end), next);
    }

    void weekdayNames_data() {
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        // Out of order and with a repeat on purpose: the expected texts name each day once, with
        // Monday first and Sunday last.
        const QList<int> sundayMonday{7, 1, 1};
        // Chinese names are joined with their own list mark and no space, where the other
        // languages use a comma and a space.
        QTest::newRow("zh") << sundayMonday << "zh" << QString::fromUtf8("星期一、星期日");
        QTest::newRow("en") << sundayMonday << "en"
                            << "Monday, Sunday";
        QTest::newRow("de") << sundayMonday << "de"
                            << "Montag, Sonntag";
        QTest::newRow("fr") << QList<int>{3} << "fr"
                            << "mercredi";
        QTest::newRow("es") << QList<int>{3, 6} << "es" << QString::fromUtf8("miércoles, sábado");
        QTest::newRow("pt") << QList<int>{2} << "pt" << QString::fromUtf8("terça-feira");
        QTest::newRow("nl") << QList<int>{4} << "nl"
                            << "donderdag";
        QTest::newRow("sv") << QList<int>{6} << "sv" << QString::fromUtf8("lördag");
        QTest::newRow("nb") << sundayMonday << "nb" << QString::fromUtf8("mandag, søndag");
        QTest::newRow("no reads as nb")
            << sundayMonday << "no" << QString::fromUtf8("mandag, søndag");
        QTest::newRow("da") << QList<int>{6} << "da" << QString::fromUtf8("lørdag");
        // A code without names of its own falls back to English. The whole code has to match, so
        // zh-CN in the next row gets English too, not Chinese.
        QTest::newRow("outside the table") << sundayMonday << "ja"
                                           << "Monday, Sunday";
        QTest::newRow("region is not a code") << sundayMonday << "zh-CN"
                                              << "Monday, Sunday";
        QTest::newRow("empty") << QList<int>{} << "zh"
                               << "";
        // 0 and 8 are dropped without leaving a gap or a separator behind, so day 2 stands alone.
        QTest::newRow("numbers without a name") << QList<int>{0, 8, 2} << "en"
                                                << "Tuesday";
        QTest::newRow("all days") << QList<int>{5, 4, 3, 2, 1, 7, 6} << "en"
                                  << "Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, "
                                     "Sunday";
    }
    void weekdayNames() {
        QFETCH(QList<int>, days);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QCOMPARE(formatAlarmWeekdays(days, code), text);
    }
};

int main(int argc, char **argv) {
    // The zone must be in place before the tests build local times; tzset makes the C library read
    // the changed TZ.
    qputenv("TZ", kZone);
    tzset();
    QCoreApplication app(argc, argv);
    TestAlarmRules test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alarm_rules.moc"
