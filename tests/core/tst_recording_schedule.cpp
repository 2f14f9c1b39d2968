/*
 * Checks how recording schedules are read from JSON, turned into start times and written back, and
 * how loudness settings survive in a preferences store. Records are built by record() around a
 * chosen rule; the data-driven tests pass good rules on to starts() and startsAt(), and malformed
 * values to fromJson(). Start times are counted from the fixed kNow, so the expected dates do not
 * depend on the day the tests run. A bad record must be dropped alone, without costing its
 * neighbours in the stored list.
 */
#include "core/alarms/china_workdays.h"
#include "core/schedule/recording_schedule.h"
#include "core/settings/loudness_settings.h"
#include "core/settings/preference_keys.h"
#include "platform/testing/memory_preferences_store.h"

#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

// A Monday morning.
const QDateTime kNow(QDate(2026, 3, 2), QTime(6, 0), Qt::LocalTime);

// The rule goes in unchecked, so a caller can plant a broken one while the other fields stay
// valid.
Json record(const Json &rule) {
    return Json{{"id", "news"},
                {"station",
                 {{"id", "s1"},
                  {"name", "Station"},
                  {"country_code", "DE"},
                  {"stream_url", "http://127.0.0.1:1/s.mp3"},
                  {"language", Json::array()},
                  {"tags", Json::array()}}},
                {"rule", rule},
                {"minutes", 30},
                {"silent", false},
                {"enabled", true}};
}

} // namespace

// The recording schedule record as this device stores it (outside input once on disk), its
// start times on the alarm rules, and the loudness settings beside it.
class TestRecordingSchedule : public QObject {
    Q_OBJECT

private slots:
    void startTimes_data() {
        QTest::addColumn<Json>("rule");
        QTest::addColumn<QList<QDateTime>>("firstStarts");
        QTest::addColumn<int>("count");

        // Days fall in March 2026, the month of kNow, and in local time like it, so at(2, ...) is
        // on that same Monday.
        const auto at = [](int day, int hour, int minute) {
            return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::LocalTime);
        };
        QTest::newRow("once") << Json{{"type", "once"}, {"time", "21:15"}, {"date", "2026-03-04"}}
                              << QList<QDateTime>{at(4, 21, 15)} << 1;
        QTest::newRow("once, today, later")
            << Json{{"type", "once"}, {"time", "06:30"}, {"date", "2026-03-02"}}
            << QList<QDateTime>{at(2, 6, 30)} << 1;
        // 05:00 is an hour before kNow, so the only start is gone and the list must be empty.
        QTest::newRow("once, passed")
            << Json{{"type", "once"}, {"time", "05:00"}, {"date", "2026-03-02"}}
            << QList<QDateTime>{} << 0;
        // Weekday 1 is Monday and 3 is Wednesday. From 2 March 2026 the list holds 53 Mondays, the
        // last on 1 March 2027, and 52 Wednesdays, which makes 105. The next Wednesday, 366 days
        // after kNow's date, is already outside.
        QTest::newRow("weekly") << Json{{"type", "weekly"}, {"time", "07:00"}, {"weekdays", {1, 3}}}
                                << QList<QDateTime>{at(2, 7, 0), at(4, 7, 0)} << 105;
        // One day on and two days off repeat every 3 days from cycleStart: 3 March, 6 March and so
        // on. The 122nd start comes 121 * 3 = 363 days after the first, on 1 March 2027.
        QTest::newRow("cycle") << Json{{"type", "cycle"},
                                       {"time", "08:00"},
                                       {"cycleStart", "2026-03-03"},
                                       {"workDays", 1},
                                       {"restDays", 2}}
                               << QList<QDateTime>{at(3, 8, 0), at(6, 8, 0)} << 122;
    }

    void startTimes() {
        QFETCH(Json, rule);
        QFETCH(QList<QDateTime>, firstStarts);
        QFETCH(int, count);
        const auto schedule = RecordingSchedule::fromJson(record(rule));
        QVERIFY(schedule);
        const QList<QDateTime> starts = schedule->starts(kNow, ChinaWorkdays());
        QCOMPARE(starts.size(), count);
        // Only the head of the list is compared; the count above covers its length. Without
        // expected starts both sides are empty.
        QCOMPARE(starts.mid(0, firstStarts.size()), firstStarts);
        for (const QDateTime &start : firstStarts) {
            QVERIFY(schedule->startsAt(start, ChinaWorkdays()));
            // A start matches its own minute only: 07:00 is a start, 07:01 is not.
            QVERIFY(!schedule->startsAt(start.addSecs(60), ChinaWorkdays()));
        }
    }

    void malformedRecordsAreDropped_data() {
        QTest::addColumn<Json>("value");
        const Json good = record(Json{{"type", "weekly"}, {"time", "07:00"}, {"weekdays", {1}}});
        // Changes a copy of the good record, so a row built with it can be refused only for that
        // one field.
        const auto with = [&good](const char *key, const Json &value) {
            Json changed = good;
            changed[key] = value;
            return changed;
        };
        QTest::newRow("not a map") << Json::array();
        QTest::newRow("id with a slash") << with("id", "a/b");
        QTest::newRow("id too long") << with("id", std::string(65, 'a'));
        // Json() is null, so the key is still there but holds no number.
        QTest::newRow("no minutes") << with("minutes", Json());
        QTest::newRow("zero minutes") << with("minutes", 0);
        // Six hours are 360 minutes, so 361 is the first length too many.
        QTest::newRow("beyond six hours") << with("minutes", 361);
        QTest::newRow("silent not a boolean") << with("silent", "yes");
        QTest::newRow("unknown type") << with("rule", Json{{"type", "daily"}, {"time", "07:00"}});
        QTest::newRow("unreadable time")
            << with("rule", Json{{"type", "weekly"}, {"time", "25:00"}, {"weekdays", {1}}});
        QTest::newRow("weekly without days") << with(
            "rule", Json{{"type", "weekly"}, {"time", "07:00"}, {"weekdays", Json::array()}});
        QTest::newRow("weekday 8")
            << with("rule", Json{{"type", "weekly"}, {"time", "07:00"}, {"weekdays", {8}}});
        QTest::newRow("once without a date")
            << with("rule", Json{{"type", "once"}, {"time", "07:00"}});
        // The time, the start date and the rest day are fine here; a cycle without a work day
        // would never record.
        QTest::newRow("cycle of 0 days") << with("rule", Json{{"type", "cycle"},
                                                              {"time", "07:00"},
                                                              {"cycleStart", "2026-01-01"},
                                                              {"workDays", 0},
                                                              {"restDays", 1}});
        QTest::newRow("station without a stream") << with("station", Json{{"id", "s1"}});
    }

    // Each bad value is tried twice: alone, where fromJson() must give nothing, and between two
    // good records, where the list reader must skip it and go on.
    void malformedRecordsAreDropped() {
        QFETCH(Json, value);
        QVERIFY(!RecordingSchedule::fromJson(value));
        // The store keeps the good ones around a bad one.
        const Json good = record(Json{{"type", "weekly"}, {"time", "07:00"}, {"weekdays", {1}}});
        Json second = good;
        second["id"] = "second";
        const QList<RecordingSchedule> read = readRecordingSchedules(
            QString::fromStdString(Json::array({good, value, second}).dump()));
        QCOMPARE(read.size(), 2);
        // The good record behind the bad one is read too, and the order is kept.
        QCOMPARE(read[1].id, QStringLiteral("second"));
        QCOMPARE(readRecordingSchedules(writeRecordingSchedules(read)).size(), 2);
    }

    // The shortest and the longest length a schedule may have are read back as they were.
    void lengthsFromOneMinuteToSixHours() {
        for (const int minutes : {1, RecordingSchedule::kMaxMinutes}) {
            Json stored = record(Json{{"type", "weekly"}, {"time", "07:00"}, {"weekdays", {1}}});
            stored["minutes"] = minutes;
            const auto schedule = RecordingSchedule::fromJson(stored);
            QVERIFY(schedule);
            QCOMPARE(schedule->minutes, minutes);
            const QList<RecordingSchedule> read =
                readRecordingSchedules(writeRecordingSchedules({*schedule}));
            QCOMPARE(read.size(), qsizetype(1));
            QCOMPARE(read.first().minutes, minutes);
        }
    }

    // Unreadable text gives an empty list rather than an error, and a list that is too long is cut
    // to the limit.
    void storeIsBounded() {
        QVERIFY(readRecordingSchedules(QStringLiteral("[[[[")).isEmpty());
        QVERIFY(readRecordingSchedules(QString(2 * 1024 * 1024, QLatin1Char(' '))).isEmpty());
        Json many = Json::array();
        for (int i = 0; i < 150; ++i) {
            Json one = record(Json{{"type", "weekly"}, {"time", "07:00"}, {"weekdays", {1}}});
            // The ids differ, so the limit alone decides how many of the 150 records are kept.
            one["id"] = "s" + std::to_string(i);
            many.push_back(one);
        }
        QCOMPARE(readRecordingSchedules(QString::fromStdString(many.dump())).size(),
                 kMaxRecordingSchedules);
    }

    // The first settings object is gone before the second is built on the same store, so what the
    // second one reports must have come through the preferences.
    void loudnessSettingsPersistAndBuildTheGraph() {
        MemoryPreferencesStore preferences;
        {
            LoudnessSettings settings(preferences);
            QVERIFY(!settings.levelling());
            QCOMPARE(settings.filterGraph(QStringLiteral("a")), QString());
            settings.setLevelling(true);
            // 20 dB is beyond the range and is held at 12, as the second object reads it below.
            settings.setOffsetDb(QStringLiteral("a"), 20);
            settings.setOffsetDb(QStringLiteral("b"), -3);
            settings.setOffsetDb(QStringLiteral("b"), 0);
        }
        LoudnessSettings settings(preferences);
        QVERIFY(settings.levelling());
        QCOMPARE(settings.offsetDb(QStringLiteral("a")), 12);
        QCOMPARE(settings.offsetDb(QStringLiteral("b")), 0);
        QCOMPARE(settings.filterGraph(QStringLiteral("a")),
                 LoudnessSettings::kLevellingFilter + QStringLiteral(",volume=12dB"));
        // An offset of 0 adds no volume step, so the graph is the levelling filter alone.
        QCOMPARE(settings.filterGraph(QStringLiteral("b")), LoudnessSettings::kLevellingFilter);
    }

    void hostileLoudnessStoreIsIgnored_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << "{";
        QTest::newRow("a list") << "[true]";
        // None of these values is usable: "yes" is no boolean, 40 is too large, "3" is text and
        // 2.5 is no whole number. A stored 40 counts as 0, whereas setOffsetDb() brings 20 down to
        // 12.
        QTest::newRow("offsets out of range")
            << R"({"levelling":"yes","offsets":{"a":40,"b":"3","c":2.5}})";
    }

    void hostileLoudnessStoreIsIgnored() {
        QFETCH(QString, stored);
        MemoryPreferencesStore preferences;
        (void)preferences.setString(preferencekeys::loudness(), stored);
        const LoudnessSettings settings(preferences);
        QVERIFY(!settings.levelling());
        for (const char *station : {"a", "b", "c"}) {
            QCOMPARE(settings.offsetDb(QString::fromLatin1(station)), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestRecordingSchedule)
#include "tst_recording_schedule.moc"
