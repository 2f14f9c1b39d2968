/*
 * Checks when a command line counts as a launch by an alarm. The table builds argument lists
 * around a fixed present time, and the test compares the request that fromArguments() finds, or
 * the lack of one, with the expected station. A ring time up to 60 s ahead passes and one 120 s
 * past does not. A last test tries the number parser at the ends of the 64-bit range.
 */
#include "host/alarm_launch.h"
#include "host/launch_arguments.h"

#include <QTest>

#include <limits>

using alarmlaunch::fromArguments;

namespace {

constexpr std::int64_t kNow = 1'767'225'600'000; // 2026-01-01 00:00:00 UTC

QStringList launch(const QString &station, const QString &at) {
    return {QStringLiteral("/usr/bin/Quillon"), QStringLiteral("--quil-alarm-station"), station,
            QStringLiteral("--quil-alarm-at"), at};
}

// A positive offset puts the ring time after the present, so the launch is early. A negative one
// makes it late.
QString at(std::int64_t offsetMs) {
    return QString::number(kNow + offsetMs);
}

} // namespace

class TestAlarmLaunch : public QObject {
    Q_OBJECT

private slots:
    // An empty station in the second column means that no request is expected.
    void window_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("station");
        QTest::newRow("on time") << launch("s1", at(0)) << "s1";
        QTest::newRow("30 s late") << launch("s1", at(-30'000)) << "s1";
        QTest::newRow("60 s early") << launch("s1", at(60'000)) << "s1";
        QTest::newRow("61 s early") << launch("s1", at(61'000)) << "";
        // The late side excludes its limit: 119,999 ms passes and 120,000 ms does not. The early
        // side includes its 60,000 ms.
        QTest::newRow("119.999 s late") << launch("s1", at(-119'999)) << "s1";
        QTest::newRow("120 s late") << launch("s1", at(-120'000)) << "";
        QTest::newRow("flags the other way round")
            << QStringList{"/usr/bin/Quillon", "--quil-alarm-at", at(-30'000),
                           "--quil-alarm-station", "s2"}
            << "s2";
        // The second launch is 500 s late, so the row would find nothing if the last flags
        // counted.
        QTest::newRow("first of each flag counts")
            << (launch("s3", at(0)) + launch("s4", at(-500'000))) << "s3";
        QTest::newRow("leading plus") << launch("s1", "+" + at(0)) << "s1";
        QTest::newRow("decimal point") << launch("s1", at(0) + ".0") << "";
        // The value equals kNow, so the notation alone is what gets it refused.
        QTest::newRow("exponent") << launch("s1", "1.767225600e12") << "";
        QTest::newRow("empty time") << launch("s1", "") << "";
        QTest::newRow("sign alone") << launch("s1", "-") << "";
        QTest::newRow("space") << launch("s1", " " + at(0)) << "";
        QTest::newRow("beyond 64 bits") << launch("s1", "99999999999999999999") << "";
        // Taking the smallest 64-bit number from kNow exceeds the largest one, and signed overflow
        // is undefined in C++.
        QTest::newRow("far in the past: the subtraction would overflow")
            << launch("s1", QString::number(std::numeric_limits<std::int64_t>::min())) << "";
        QTest::newRow("far in the future")
            << launch("s1", QString::number(std::numeric_limits<std::int64_t>::max())) << "";
        QTest::newRow("empty station") << launch("", at(0)) << "";
        QTest::newRow("station flag last")
            << QStringList{"/usr/bin/Quillon", "--quil-alarm-at", at(0), "--quil-alarm-station"}
            << "";
        QTest::newRow("time flag last")
            << QStringList{"/usr/bin/Quillon", "--quil-alarm-station", "s1", "--quil-alarm-at"}
            << "";
        QTest::newRow("no alarm") << QStringList{"/usr/bin/Quillon"} << "";
        // These digits spell kNow as well, so a parser that took them would find a launch on time.
        QTest::newRow("non-ASCII digits") << launch("s1", QString::fromUtf8("١٧٦٧٢٢٥٦٠٠٠٠٠")) << "";
    }

    void window() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, station);
        const std::optional<alarmlaunch::Request> found = fromArguments(arguments, kNow);
        QCOMPARE(found ? found->stationId : QString(), station);
        QCOMPARE(found.has_value(), !station.isEmpty());
        if (found) {
            // The ring time goes along, so that App can tell whether it rang it already.
            const QString at =
                arguments.at(arguments.indexOf(QStringLiteral("--quil-alarm-at")) + 1);
            // indexOf() finds the first time flag, in keeping with the rule that the first of each
            // flag counts.
            QCOMPARE(std::optional(found->at), launcharguments::parseMilliseconds(at));
        }
    }

    void extremesOfTheRange() {
        QCOMPARE(launcharguments::parseMilliseconds("-9223372036854775808"),
                 std::optional(std::numeric_limits<std::int64_t>::min()));
        QCOMPARE(launcharguments::parseMilliseconds("9223372036854775807"),
                 std::optional(std::numeric_limits<std::int64_t>::max()));
        QCOMPARE(launcharguments::parseMilliseconds("9223372036854775808"),
                 std::optional<std::int64_t>());
        QCOMPARE(launcharguments::parseMilliseconds("+0"), std::optional<std::int64_t>(0));
    }
};

QTEST_GUILESS_MAIN(TestAlarmLaunch)
#include "tst_alarm_launch.moc"
