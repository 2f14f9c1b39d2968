/*
 * Exercises a PlaybackSession from outside: starting, overtaking and dropping plays, the sleep
 * timer, and the error log it writes. Each test builds its own fixture, which joins the session to
 * a fake player, a controllable clock and a temporary folder and records the signals that come
 * back. A play goes through begin and then start, after which the tests read the session's state,
 * the player's calls or the delays asked of the clock. The app language is shared by the whole
 * process, so the test that changes it has to set it back.
 */
#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "core/playback/playback_session.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/core/support/hurried_clock.h"
#include "tests/core/support/station_builder.h"
#include "tests/support/coro_test.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A session on a fake player and a hurried clock, recording what it tells its owner.
class Session {
public:
    Session() : session(player, clock, folder.path()) {
        QObject::connect(&session, &PlaybackSession::bannerChanged,
                         [this](const std::optional<QString> &text) { banner = text; });
        // The counters live in this fixture, so the lambdas may write to them for as long as the
        // session exists.
        QObject::connect(&session, &PlaybackSession::ticked, [this] { ++ticks; });
        QObject::connect(&session, &PlaybackSession::changed, [this] { ++changes; });
        QObject::connect(&session, &PlaybackSession::sleepExpired, [this] { ++sleepEnds; });
    }

    // A play as the controller runs it, with loads that complete at once.
    PlaybackSession::Start playNow(const Station &station, const QList<Station> &queue) {
        // Immediate completion lasts for this one start only; it is switched off again below so
        // that later loads do not finish by themselves.
        player.setLoadsCompleteAtOnce(true);
        session.begin();
        // Starts as something other than Playing, so a coroutine that never stores a result cannot
        // pass for a success.
        auto started = PlaybackSession::Start::Overtaken;
        runCoroutine([&]() -> QCoro::Task<> { started = co_await session.start(station, queue); }(),
                     5s);
        player.setLoadsCompleteAtOnce(false);
        return started;
    }

    QTemporaryDir folder;
    FakeAudioPlayer player;
    HurriedClock clock;
    // Empty both before the first signal and after a signal that clears the banner.
    std::optional<QString> banner;
    int ticks = 0;
    int changes = 0;
    int sleepEnds = 0;
    // Declared last: members are built in order and destroyed in reverse, so the player, clock and
    // folder exist before the session takes them and outlive it.
    PlaybackSession session;
};

} // namespace

class TestPlaybackSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Test mode moves the standard paths away from the user's real data.
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
    }

    // A play that the controller refused before it began loads nothing and leaves no station.
    void beganPlayLoadsNothingUntilStarted() {
        Session s;
        s.session.begin();
        QVERIFY(s.session.playbackWanted());
        QVERIFY(s.player.loads().isEmpty());
        QVERIFY(!s.session.station());
        // Announcing a play marks playback as wanted but does not advance the generation.
        QCOMPARE(s.session.playbackGeneration(), 0);
    }

    void startedPlayReportsPlaying() {
        Session s;
        const auto queue = teststations::numbered(2);
        QCOMPARE(s.playNow(queue[1], queue), PlaybackSession::Start::Playing);
        // Ids count from one while the list counts from zero, so queue[1] is s2.
        QCOMPARE(s.session.station()->id(), QStringLiteral("s2"));
        QVERIFY(!s.banner);
        QVERIFY(s.player.playing());
        QVERIFY(s.ticks > 0);
    }

    // The older of two plays reports that it was overtaken, so nothing is recorded for it.
    void olderPlayIsOvertaken() {
        Session s;
        const auto queue = teststations::numbered(2);
        s.session.begin();
        // Preset to the opposite of the expected result, so the check proves that the older start
        // really reported back.
        auto first = PlaybackSession::Start::Playing;
        runCoroutine(
            [&]() -> QCoro::Task<> {
                // A QCoro task runs at once up to its first suspension. Loads do not complete yet,
                // so the older start is left waiting while the newer one goes ahead.
                auto older = s.session.start(queue[0], queue);
                s.player.setLoadsCompleteAtOnce(true);
                s.session.begin();
                const auto newer = co_await s.session.start(queue[1], queue);
                // QCOMPARE leaves with a plain return, which a coroutine may not contain, hence
                // the CO_ form.
                CO_COMPARE(newer, PlaybackSession::Start::Playing);
                // Awaited last: an overtaken start still has to finish, even though its own load
                // was replaced.
                first = co_await std::move(older);
            }(),
            5s);
        QCOMPARE(first, PlaybackSession::Start::Overtaken);
        QCOMPARE(s.session.station()->id(), QStringLiteral("s2"));
    }

    // A station the service disabled stops, leaves the queue and is not reconnected.
    void droppedStationStops() {
        Session s;
        const auto queue = teststations::numbered(3);
        s.playNow(queue[1], queue);
        const auto generation = s.session.playbackGeneration();
        // The result tells whether the current station was among the dropped ids. If so, playback
        // stops being wanted at once, and clearStation then removes the station itself.
        QVERIFY(s.session.dropStations({QStringLiteral("s2")}));
        QVERIFY(!s.session.playbackWanted());
        runCoroutine(s.session.clearStation(), 5s);
        QVERIFY(!s.session.station());
        QVERIFY(!s.session.playbackWanted());
        // Dropping and clearing together advance the generation by one, not by one each.
        QCOMPARE(s.session.playbackGeneration(), generation + 1);
        QCOMPARE(teststations::ids(s.session.queue()),
                 (QStringList{QStringLiteral("s1"), QStringLiteral("s3")}));
        QVERIFY(s.player.stopCount() >= 1);
    }

    void droppingOtherStationsKeepsPlaying() {
        Session s;
        const auto queue = teststations::numbered(3);
        s.playNow(queue[0], queue);
        // False because s1 is playing and only s3 goes; the queue shrinks from three to two.
        QVERIFY(!s.session.dropStations({QStringLiteral("s3")}));
        QCOMPARE(s.session.station()->id(), QStringLiteral("s1"));
        QVERIFY(s.session.playbackWanted());
        QCOMPARE(s.session.queue().size(), 2);
    }

    // An empty player message was logged as if there were none.
    void playerErrorKeepsAnEmptyMessage_data() {
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QString>("logged");
        // Only a missing message gets the fallback text; an empty one is logged as it is.
        QTest::newRow("missing") << std::optional<QString>() << "Unknown source error";
        QTest::newRow("empty") << std::optional(QString()) << "";
        QTest::newRow("given") << std::optional(QStringLiteral("Ended")) << "Ended";
    }

    void playerErrorKeepsAnEmptyMessage() {
        QFETCH(std::optional<QString>, message);
        QFETCH(QString, logged);
        Session s;
        s.player.emitError(-10, message);
        QFile log(s.folder.filePath(QStringLiteral("playback-errors.jsonl")));
        // Polls because the record may reach the disk after the signal returns, and waits for a
        // size above zero so that a file just created is not read while empty.
        QTRY_VERIFY_WITH_TIMEOUT(log.exists() && log.size() > 0, 5000);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const auto record = nlohmann::ordered_json::parse(log.readLine().toStdString());
        QCOMPARE(QString::fromStdString(record["message"].get<std::string>()), logged);
    }

    // The player's own words showed in English inside a German banner.
    void playerOwnMessageFollowsTheAppLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("logged");
        // The error below carries only an English and a Chinese text, so the German one must come
        // from a translation.
        QTest::newRow("German") << "de"
                                << "Der Stream wurde beendet";
        QTest::newRow("Chinese") << "zh"
                                 << "播放源已结束";
        QTest::newRow("English") << "en"
                                 << "The stream ended";
    }

    void playerOwnMessageFollowsTheAppLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, logged);
        l10n::setLanguageOverride(language);
        Session s;
        emit s.player.errorOccurred(
            PlayerError{1, QStringLiteral("The stream ended"), QStringLiteral("播放源已结束")});
        QFile log(s.folder.filePath(QStringLiteral("playback-errors.jsonl")));
        QTRY_VERIFY_WITH_TIMEOUT(log.exists() && log.size() > 0, 5000);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const auto record = nlohmann::ordered_json::parse(log.readLine().toStdString());
        // Set back before the comparison, because a failing QCOMPARE returns at once and would
        // leave the language changed for later tests.
        l10n::setLanguageOverride(QStringLiteral("en"));
        QCOMPARE(QString::fromStdString(record["message"].get<std::string>()), logged);
    }

    // 35,792 minutes or more overflowed the timer's millisecond int.
    void longSleepKeepsItsDeadline() {
        Session s;
        // Without hurrying, the sleep delay ends only when the test fires it by name.
        s.clock.setHurried(false);
        const auto queue = teststations::numbered(1);
        s.playNow(queue[0], queue);
        s.session.sleep(40'000);
        // 40,000 minutes are 666 hours and 40 minutes; the seconds are left out because they
        // depend on the moment of reading.
        QCOMPARE(s.session.sleepCountdown().left(7), QStringLiteral("666:40:"));
        constexpr std::int64_t total = 40'000LL * 60 * 1000;
        constexpr std::int64_t longest = std::numeric_limits<int>::max();
        QCOMPARE(s.clock.delaysOf(QStringLiteral("sleep")),
                 QList<std::chrono::milliseconds>{std::chrono::milliseconds(longest)});
        // The whole wait is 2,400,000,000 ms, but an int ends at 2,147,483,647. The first firing
        // therefore only asks for the remaining 252,516,353 ms and must not end playback.
        QVERIFY(s.clock.fire(QStringLiteral("sleep")));
        QTRY_COMPARE_WITH_TIMEOUT(s.clock.delaysOf(QStringLiteral("sleep")).size(), 2, 5000);
        QCOMPARE(s.clock.delaysOf(QStringLiteral("sleep")).last(),
                 std::chrono::milliseconds(total - longest));
        QVERIFY(s.session.playbackWanted());
        QVERIFY(s.session.sleepUntil());
        QVERIFY(s.clock.fire(QStringLiteral("sleep")));
        QTRY_VERIFY_WITH_TIMEOUT(!s.session.sleepUntil(), 5000);
        QVERIFY(!s.session.playbackWanted());
    }

    void sleepTimerStopsAfterItsDelay() {
        Session s;
        const auto queue = teststations::numbered(1);
        s.playNow(queue[0], queue);
        s.session.sleep(90);
        // The clock records the delay asked for, not the time that passed, so 90 minutes can be
        // checked without waiting. They fit an int, so one delay is enough.
        QCOMPARE(s.clock.delaysOf(QStringLiteral("sleep")),
                 QList<std::chrono::milliseconds>{std::chrono::minutes(90)});
        QTRY_VERIFY_WITH_TIMEOUT(!s.session.sleepUntil(), 5000);
        QVERIFY(!s.session.playbackWanted());
        QCOMPARE(s.sleepEnds, 1);
        // Polled separately, as the player may stop a little after the deadline is cleared.
        QTRY_VERIFY_WITH_TIMEOUT(!s.player.playing(), 5000);
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPlaybackSession)
#include "tst_playback_session.moc"
