#include "core/radio_controller.h"
#include "core/settings/preference_keys.h"
#include "core/titles/track_titles.h"
#include "embedding/method_call.h"
#include "platform/testing/fake_audio_player.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/core/support/controller_harness.h"
#include "tests/core/support/station_builder.h"
#include "tests/core/support/steered_clock.h"
#include "tests/support/coro_test.h"

#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace {

// fire() and delaysOf() look waits up by these names, so they must match the names the waits are
// started under; otherwise fire() finds nothing and returns false.
const QString kThrottle = QStringLiteral("trackTitleThrottle");
const QString kHistoryDelay = QStringLiteral("trackHistoryDelay");

// Keeps the order of the history, which is newest first, so the expected lists below read from the
// latest title back.
QStringList titlesOf(const QList<TrackHistoryEntry> &history) {
    QStringList titles;
    for (const auto &entry : history) {
        titles.append(entry.title);
    }
    return titles;
}

// The controller on a fake player and a held clock, with this side playing the host and
// keeping every "title" call's map.
class Harness : public ControllerHarness {
public:
    // The clock has to be held before start() receives it, so that no wait runs out by itself. The
    // host answers each call with an empty result but records only "title", so other calls do not
    // disturb the expected sequence.
    Harness() {
        Setup setup;
        setup.cloud = false;
        auto steered =
            std::make_unique<SteeredClock>(QDateTime(QDate(2026, 5, 1), QTime(8, 30), Qt::UTC));
        // Taken before the move below: ownership passes to the setup, but the object stays where
        // it is, so the pointer remains usable.
        clock = steered.get();
        clock->setHurried(false);
        setup.clock = std::move(steered);
        start(std::move(setup));
        playHost([this](MethodCall call) -> QCoro::Task<MethodResult> {
            if (call.method == QLatin1String("title")) {
                titleCalls.append(call.arguments);
            }
            co_return MethodResult();
        });
    }

    // Loads complete at once only while play() runs, so the coroutine can finish within its 5 s
    // limit. Resetting the switch afterwards keeps it from affecting later steps of a test.
    void playNow(const Station &target) {
        player->setLoadsCompleteAtOnce(true);
        runCoroutine(controller->play(target, {target}), 5s);
        player->setLoadsCompleteAtOnce(false);
    }

    [[nodiscard]] QStringList sentTitles() const {
        QStringList titles;
        for (const auto &call : titleCalls) {
            // A map without a title yields "?", which cannot be mistaken for the empty string that
            // a cleared title sends.
            titles.append(QString::fromStdString(call.value("title", std::string("?"))));
        }
        return titles;
    }

    // Not owned. It must outlast the controller, because a test still uses it after resetting the
    // controller.
    SteeredClock *clock = nullptr;
    QList<EncodableValue> titleCalls;
};

} // namespace

// Each test builds its own store and clock, so no state passes from one to the next. Qt Test pairs
// a slot ending in _data with the test of the same name and runs that test once per row.
class TestTrackTitles : public QObject {
    Q_OBJECT

private slots:
    // A station that changes its title a hundred times a second shows and keeps one a second:
    // the first at once, then the latest when the interval ends.
    void titlesOfOneStationAreThrottled() {
        MemoryPreferencesStore store;
        SteeredClock clock(QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC));
        // With hurrying off, a wait stays pending until fire() ends it, so the test decides what
        // happens before and after.
        clock.setHurried(false);
        TrackTitles titles(store, clock);
        const Station a = teststations::station(QStringLiteral("a"));
        // Attached before the first announcement, so that the signal for "One" is counted too.
        QSignalSpy shown(&titles, &TrackTitles::titleChanged);

        titles.announce(a, QStringLiteral("One"));
        QCOMPARE(titles.title(), QStringLiteral("One"));
        for (int i = 0; i < 100; ++i) {
            titles.announce(a, QStringLiteral("Flood %1").arg(i));
        }
        QCOMPARE(titles.title(), QStringLiteral("One"));
        // One wait in all: "One" starts it, and the hundred titles that follow replace each other
        // as the pending one without starting or extending a wait.
        QCOMPARE(clock.delaysOf(kThrottle), QList<std::chrono::milliseconds>{1000ms});
        QVERIFY(clock.fire(kThrottle));
        QTRY_COMPARE(titles.title(), QStringLiteral("Flood 99"));
        // One signal for "One" and one for "Flood 99"; the 99 titles from "Flood 0" to "Flood 98"
        // were never shown.
        QCOMPARE(shown.size(), 2);
        // "One" gave way within seconds; "Flood 99" stays.
        const QDateTime shownAt = clock.now();
        // Moves the time on so that the time a title was shown differs from the time it is kept.
        // The entry must carry the first of these.
        clock.setNow(shownAt.addSecs(10));
        QVERIFY(clock.fire(kHistoryDelay));
        QTRY_COMPARE(titlesOf(titles.history()), QStringList{QStringLiteral("Flood 99")});
        QCOMPARE(titles.history().first().station, a.name());
        QCOMPARE(titles.history().first().stationId, QStringLiteral("a"));
        QCOMPARE(titles.history().first().at, shownAt);
    }

    // A station that changed its title every second filled the history of a hundred in a minute.
    void titlesShownForSecondsStayOutOfTheHistory() {
        MemoryPreferencesStore store;
        SteeredClock clock(QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC));
        clock.setHurried(false);
        TrackTitles titles(store, clock);
        const Station a = teststations::station(QStringLiteral("a"));
        QSignalSpy history(&titles, &TrackTitles::historyChanged);
        titles.announce(a, QStringLiteral("Second 0"));
        // "Second 0" and the 59 titles of this loop make 60 shown, hence the 60 history waits
        // expected below. Each new title ends the wait of the one before it, so none gets into the
        // history.
        for (int i = 1; i < 60; ++i) {
            titles.announce(a, QStringLiteral("Second %1").arg(i));
            QVERIFY(clock.fire(kThrottle));
            QTRY_COMPARE(titles.title(), QStringLiteral("Second %1").arg(i));
        }
        QVERIFY(titles.history().isEmpty());
        QVERIFY(history.isEmpty());
        QVERIFY(!store.getString(preferencekeys::trackHistory()).has_value());
        // Each title shown is given the same time to stay.
        QCOMPARE(clock.delaysOf(kHistoryDelay),
                 QList<std::chrono::milliseconds>(60, TrackTitles::kHistoryDelay));
        QCOMPARE(TrackTitles::kHistoryDelay, 10'000ms);
    }

    // What ends a title within its ten seconds keeps it out of the history; a title that
    // follows it starts its own ten seconds.
    void whatEndsATitleEarlyKeepsItOut_data() {
        // An empty nextStation stands for no station and an empty nextTitle for a cleared title.
        // An empty kept also means that no title is shown at the end and no history wait is left.
        QTest::addColumn<QString>("nextStation");
        QTest::addColumn<QString>("nextTitle");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("the next title")
            << QStringLiteral("a") << QStringLiteral("Two") << QStringList{QStringLiteral("Two")};
        QTest::newRow("a stop") << QStringLiteral("a") << QString() << QStringList();
        QTest::newRow("another station")
            << QStringLiteral("b") << QStringLiteral("Two") << QStringList{QStringLiteral("Two")};
        QTest::newRow("another station, no title yet")
            << QStringLiteral("b") << QString() << QStringList();
        QTest::newRow("no station") << QString() << QStringLiteral("Stray") << QStringList();
    }

    void whatEndsATitleEarlyKeepsItOut() {
        QFETCH(QString, nextStation);
        QFETCH(QString, nextTitle);
        QFETCH(QStringList, kept);
        MemoryPreferencesStore store;
        SteeredClock clock(QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC));
        clock.setHurried(false);
        TrackTitles titles(store, clock);
        titles.announce(teststations::station(QStringLiteral("a")), QStringLiteral("One"));
        // Ends the interval that "One" began, so that "Two" from the same station is not held
        // back. The wait exists although no second title is pending: showing a title is enough to
        // start it.
        QVERIFY(clock.fire(kThrottle));
        const auto next = nextStation.isEmpty() ? std::optional<Station>()
                                                : std::optional(teststations::station(nextStation));
        titles.announce(next, nextTitle);
        // Must come before the next check: it lets the new title appear, and only then is its own
        // history wait there to fire.
        QTRY_COMPARE(titles.title(), kept.isEmpty() ? QString() : nextTitle);
        // fire() returns whether a wait was pending. It must be false where the title was cleared,
        // which shows that the wait of "One" was dropped and not merely left unfinished.
        QCOMPARE(clock.fire(kHistoryDelay), !kept.isEmpty());
        QTRY_COMPARE(titlesOf(titles.history()), kept);
    }

    // Neither a cleared title nor the next station's waits for the interval.
    void clearedAndOtherStationsTitlesApplyAtOnce() {
        MemoryPreferencesStore store;
        SteeredClock clock(QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC));
        clock.setHurried(false);
        TrackTitles titles(store, clock);
        const Station a = teststations::station(QStringLiteral("a"));
        const Station b = teststations::station(QStringLiteral("b"));
        titles.announce(a, QStringLiteral("One"));
        QVERIFY(clock.fire(kHistoryDelay));
        QTRY_COMPARE(titles.history().size(), 1);
        // The throttle wait of "One" has not been fired, and the next line does not poll, so the
        // clear can only pass by skipping the interval.
        titles.announce(a, QString());
        QCOMPARE(titles.title(), QString());
        titles.announce(b, QStringLiteral("Two"));
        QCOMPARE(titles.title(), QStringLiteral("Two"));
        QCOMPARE(titles.stationId(), QStringLiteral("b"));
        QVERIFY(clock.fire(kHistoryDelay));
        QTRY_COMPARE(titles.history().size(), 2);
        // A reconnect clears the title and hears the same song again: one entry.
        titles.announce(b, QString());
        titles.announce(b, QStringLiteral("Two"));
        QVERIFY(clock.fire(kHistoryDelay));
        // Once fired, it can be fired no more.
        QTRY_VERIFY(!clock.fire(kHistoryDelay));
        // The second hearing of "Two" stayed its full time too, yet the list is "Two", "One" and
        // not "Two", "Two", "One".
        QCOMPARE(titlesOf(titles.history()),
                 (QStringList{QStringLiteral("Two"), QStringLiteral("One")}));
        // No station, no title.
        titles.announce(std::nullopt, QStringLiteral("Stray"));
        QCOMPARE(titles.title(), QString());
    }

    void historyKeepsTheLastHundredAcrossStarts() {
        MemoryPreferencesStore store;
        SteeredClock clock(QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC));
        {
            // The block destroys this instance before the next one is made, so only the store
            // carries the history over, as between two starts of the app.
            TrackTitles titles(store, clock);
            for (int i = 0; i < 150; ++i) {
                // Each from another station, so none waits; the hurried clock lets each stay.
                titles.announce(teststations::station(QString::number(i % 2)),
                                QStringLiteral("Song %1").arg(i));
                // Each song must be in the history before the next is announced, since the next
                // would end it early and keep it out. value(0) gives an empty string while the
                // list is still empty, so polling can begin at once.
                QTRY_COMPARE(titlesOf(titles.history()).value(0), QStringLiteral("Song %1").arg(i));
            }
            QCOMPARE(titles.history().size(), TrackTitles::kHistoryLimit);
        }
        QVERIFY(store.getString(preferencekeys::trackHistory()).has_value());
        TrackTitles again(store, clock);
        again.load();
        // Of songs 0 to 149 the newest hundred remain, 149 down to 50; the oldest 50 dropped off
        // the end.
        QCOMPARE(again.history().size(), TrackTitles::kHistoryLimit);
        QCOMPARE(again.history().first().title, QStringLiteral("Song 149"));
        QCOMPARE(again.history().last().title, QStringLiteral("Song 50"));
        QCOMPARE(again.history().first().at, clock.now());

        QVERIFY(again.clearHistory());
        QVERIFY(again.history().isEmpty());
        // Clearing removes the stored value altogether; it does not leave an empty list behind.
        QVERIFY(!store.getString(preferencekeys::trackHistory()).has_value());
    }

    void refusedClearKeepsTheHistory() {
        MemoryPreferencesStore store;
        SteeredClock clock(QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC));
        TrackTitles titles(store, clock);
        titles.announce(teststations::station(QStringLiteral("a")), QStringLiteral("One"));
        QTRY_COMPARE(titles.history().size(), 1);
        store.refuseWrites = true;
        // When the store refuses the write, clearHistory() returns false and leaves the entries in
        // memory, so that the history shown and the one stored still agree.
        QVERIFY(!titles.clearHistory());
        QCOMPARE(titles.history().size(), 1);
    }

    // The stored history is read as outside input.
    void storedHistoryIsReadDefensively_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("not json") << QByteArray("{[") << QStringList();
        QTest::newRow("not a list") << QByteArray(R"({"title":"x","at":1})") << QStringList();
        // Entries are judged one by one. The bare number, the empty title, the numeric title, the
        // missing time and the time given as a string are dropped, while "ok" survives among them.
        // It has no station, so a station is not required.
        QTest::newRow("wrong entries")
            << QByteArray(R"([7,{"title":"","at":1},{"title":"ok","at":2},{"title":3,"at":1},)"
                          R"({"title":"no time"},{"title":"x","at":"1"}])")
            << QStringList{QStringLiteral("ok")};
        // The doubled backslashes leave the escapes for the JSON parser. The title decodes to A,
        // two control characters, a space, B and a newline, and must come out as "A B".
        QTest::newRow("control characters")
            << QByteArray(
                   "[{\"title\":\"A\\u0001\\u001b B\\n\",\"station\":\"S\\u0007\",\"at\":1}]")
            << QStringList{QStringLiteral("A B")};
        // Code that makes one nested call per level could run out of stack on input this deep; it
        // must yield an empty history instead.
        QByteArray deep(100000, '[');
        QTest::newRow("deep") << deep << QStringList();
    }

    void storedHistoryIsReadDefensively() {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, titles);
        QCOMPARE(titlesOf(TrackTitles::readHistory(stored)), titles);
    }

    void overlongStoredHistoryIsCut() {
        // The stored list is newest first too, so cutting 300 entries to the limit keeps those
        // from "Song 0" on and drops the tail.
        auto list = nlohmann::ordered_json::array();
        for (int i = 0; i < 300; ++i) {
            list.push_back({{"title", "Song " + std::to_string(i)}, {"at", i}});
        }
        const auto entries = TrackTitles::readHistory(QByteArray::fromStdString(list.dump()));
        QCOMPARE(entries.size(), TrackTitles::kHistoryLimit);
        QCOMPARE(entries.first().title, QStringLiteral("Song 0"));
        QVERIFY(
            TrackTitles::readHistory(QByteArray(TrackTitles::kMaxStoredBytes + 10, ' ')).isEmpty());
    }

    // A title heard for 2 s entered the history while the player was paused, and so after the
    // next start; only time heard counts.
    void onlyTimeHeardCounts_data() {
        QTest::addColumn<int>("processing");
        QTest::addColumn<bool>("playing");
        // A title counts as heard only while the player is both playing and ready. This row breaks
        // the first condition, the two below break the second.
        QTest::newRow("paused") << int(ProcessingState::Ready) << false;
        QTest::newRow("buffering") << int(ProcessingState::Buffering) << true;
        QTest::newRow("reconnecting") << int(ProcessingState::Loading) << true;
    }

    void onlyTimeHeardCounts() {
        QFETCH(int, processing);
        QFETCH(bool, playing);
        const PlayerState heard{true, ProcessingState::Ready};
        const PlayerState unheard{playing, ProcessingState(processing)};
        Harness h;
        h.playNow(teststations::station(QStringLiteral("a")));
        // The ten seconds run only in this state, so the later sums hold only if play() has left
        // the player in it.
        QCOMPARE(h.player->state(), heard);
        const QDateTime start = h.clock->now();
        h.player->announceTitle(QStringLiteral("Brief"));
        h.clock->setNow(start.addSecs(2));
        h.player->setState(unheard);
        h.clock->setNow(start.addSecs(22));
        // 22 s have passed on the clock but only 2 s were heard. Nothing is pending, because
        // leaving the heard state ended the wait.
        QVERIFY(!h.clock->fire(kHistoryDelay));

        // Heard again: what is left of the ten seconds, no more.
        h.player->setState(heard);
        QCOMPARE(h.clock->delaysOf(kHistoryDelay),
                 (QList<std::chrono::milliseconds>{TrackTitles::kHistoryDelay, 8s}));
        // From 22 s to 29 s adds 7 s to the 2 s heard before. After the short break, 10 s less 9 s
        // leaves a wait of 1 s.
        h.clock->setNow(start.addSecs(29));
        h.player->setState(unheard);
        h.player->setState(heard);
        QCOMPARE(h.clock->delaysOf(kHistoryDelay).last(), 1s);
        h.player->setState(unheard);

        // The app quits with 9 s heard; nothing of it is kept for the next start.
        runCoroutine(h.controller->shutDown(), 10s);
        // The controller is destroyed before the store is read, so a write made during shutdown or
        // destruction would show up here.
        h.controller.reset();
        QVERIFY(!h.preferences.getString(preferencekeys::trackHistory()).has_value());
        TrackTitles next(h.preferences, *h.clock);
        next.load();
        QVERIFY(next.history().isEmpty());
    }

    // Heard in full across a pause: it is kept.
    void titleHeardInPiecesIsKept() {
        Harness h;
        h.playNow(teststations::station(QStringLiteral("a")));
        const PlayerState playing = h.player->state();
        const QDateTime start = h.clock->now();
        h.player->announceTitle(QStringLiteral("Whole"));
        // These 6 s and the 4 s between 60 and 64 make up the ten; the 54 s of pause between them
        // add nothing.
        h.clock->setNow(start.addSecs(6));
        h.player->setState(PlayerState{false, ProcessingState::Ready});
        h.clock->setNow(start.addSecs(60));
        h.player->setState(playing);
        h.clock->setNow(start.addSecs(64));
        QVERIFY(h.clock->fire(kHistoryDelay));
        QTRY_COMPARE(titlesOf(h.controller->titles().history()),
                     QStringList{QStringLiteral("Whole")});
        // Shown, and so dated, when it began.
        QCOMPARE(h.controller->titles().history().first().at, start);
    }

    // The player's titles reach the controller, the host and the history in order; another
    // station clears the title before its own arrive.
    void titlesReachTheHostAndTheHistoryInOrder() {
        Harness h;
        QSignalSpy history(h.controller.get(), &RadioController::trackHistoryChanged);
        const Station a = teststations::station(QStringLiteral("a"));
        const Station b = teststations::station(QStringLiteral("b"));
        h.playNow(a);
        h.player->announceTitle(QStringLiteral("Mira Solvane - Slow River"));
        QCOMPARE(h.controller->titles().streamTitle(h.controller->playback().station()),
                 QStringLiteral("Mira Solvane - Slow River"));
        // Fired before the next title is announced, which would otherwise end this one and keep it
        // out of the history.
        QVERIFY(h.clock->fire(kHistoryDelay));
        QTRY_COMPARE(h.controller->titles().history().size(), 1);
        h.player->announceTitle(QStringLiteral("Copper Tide - Night Ferry"));
        QVERIFY(h.clock->fire(kThrottle));
        QTRY_COMPARE(h.controller->titles().streamTitle(h.controller->playback().station()),
                     QStringLiteral("Copper Tide - Night Ferry"));
        QVERIFY(h.clock->fire(kHistoryDelay));
        QTRY_COMPARE(h.controller->titles().history().size(), 2);
        h.playNow(b);
        QCOMPARE(h.controller->titles().streamTitle(h.controller->playback().station()), QString());
        h.player->announceTitle(QStringLiteral("News"));
        QVERIFY(h.clock->fire(kHistoryDelay));

        // Three titles make four calls: the switch to the second station reaches the host as an
        // empty title before "News". Polled because the calls arrive through the event loop.
        QTRY_COMPARE(h.sentTitles(), (QStringList{QStringLiteral("Mira Solvane - Slow River"),
                                                  QStringLiteral("Copper Tide - Night Ferry"),
                                                  QString(), QStringLiteral("News")}));
        QCOMPARE(QString::fromStdString(h.titleCalls.first()["station"].get<std::string>()),
                 a.name());
        QCOMPARE(QString::fromStdString(h.titleCalls.last()["stationId"].get<std::string>()),
                 QStringLiteral("b"));
        QCOMPARE(titlesOf(h.controller->titles().history()),
                 (QStringList{QStringLiteral("News"), QStringLiteral("Copper Tide - Night Ferry"),
                              QStringLiteral("Mira Solvane - Slow River")}));
        // One signal for each of the three entries; the count is taken before the clear below.
        QCOMPARE(history.size(), 3);

        h.controller->clearTrackHistory();
        QVERIFY(h.controller->titles().history().isEmpty());
        // Another station within the ten seconds: the title heard so briefly stays out.
        h.player->announceTitle(QStringLiteral("Brief"));
        h.playNow(a);
        // Switching stations already ended the wait of "Brief", so there is nothing left to fire.
        QVERIFY(!h.clock->fire(kHistoryDelay));
        QVERIFY(h.controller->titles().history().isEmpty());
        h.preferences.refuseWrites = true;
        h.player->announceTitle(QStringLiteral("Later"));
        // TrackTitles reports a refused clear by returning false; the controller turns that into
        // an exception for its caller.
        QVERIFY_THROWS_EXCEPTION(std::exception, h.controller->clearTrackHistory());
    }
};

// Provides an application object without a GUI, whose event loop the polling and the coroutines
// need. The moc include that follows is required because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestTrackTitles)
#include "tst_track_titles.moc"
