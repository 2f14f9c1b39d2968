// The listening time of favorites on its own, with the document store it writes into.
#include "base/l10n/l10n.h"
#include "core/account/account_activity.h"
#include "core/account/account_document_store.h"
#include "core/account/account_session.h"
#include "core/account/listening_time_tracker.h"
#include "core/api/radio_api.h"
#include "embedding/binary_messenger.h"
#include "platform/latch.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/core/support/steered_clock.h"
#include "tests/support/cloud_api_peer.h"
#include "tests/support/coro_test.h"

#include <QStandardPaths>
#include <QTest>
#include <QtCore/qfloat16.h>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Both the session and the document store are given this one profile, and the cache key is later
// derived from it, so they all speak of the same account.
const Json kProfile = {{"id", 7}};
const QString kFavorite = QStringLiteral("fav");
const PlayerState kPlaying{true, ProcessingState::Ready};

// A tracker on a signed-in store with one favorite, on a clock the test moves and whose timers
// wait for the test.
class Rig {
public:
    // The signal is connected before the first toggle, so that addition already passes through
    // keepFavoritesOnly(). The profile is set and its document loaded first, because the favorite
    // is added to that document.
    Rig()
        : clock(QDateTime::fromSecsSinceEpoch(1'700'000'000)), api(peer.url()),
          session(api, preferences, &messenger, nullptr, activity, clock),
          documents(preferences, session, activity, clock, {}), tracker(documents, clock) {
        clock.setHurried(false);
        // As the controller wires them: every change of the favorites keeps only their time.
        QObject::connect(&documents, &AccountDocumentStore::favoritesChanged,
                         [this] { tracker.keepFavoritesOnly(); });
        session.setProfile(kProfile);
        documents.load(documents.open(kProfile));
        toggle(kFavorite);
    }

    // Adds the station when it is not a favorite and removes it when it is, so a second call with
    // the same id undoes the first.
    void toggle(const QString &stationId) {
        runCoroutine(documents.toggleFavorite(stationId), 10s);
    }
    void advance(std::chrono::milliseconds by) { clock.setNow(clock.now().addMSecs(by.count())); }
    // Fires the pending tick, then waits until the timer has been asked for once more, which shows
    // that the tick has set up its successor. Only after checkpointsIdle() has finished may a test
    // compare committed seconds.
    void checkpoint() {
        QVERIFY(clock.fire(QStringLiteral("listeningCheckpointTimer")));
        ++checkpoints;
        QTRY_COMPARE(clock.delaysOf(QStringLiteral("listeningCheckpointTimer")).size(),
                     checkpoints);
        runCoroutine(tracker.checkpointsIdle(), 10s);
    }
    // Reads the first favorite by index, so it may be called only while the rig's one favorite is
    // still on the list.
    [[nodiscard]] Json playSeconds() const {
        return documents.state()["favorites"][0]["playSeconds"];
    }

    // Members are built in this order and destroyed in reverse: the clock, peer and activity exist
    // before the objects that are handed them, and the tracker goes before the documents it writes
    // into.
    SteeredClock clock;
    CloudApiPeer peer;
    RadioApi api;
    MemoryPreferencesStore preferences;
    BinaryMessenger messenger;
    AccountActivity activity;
    AccountSession session;
    AccountDocumentStore documents;
    ListeningTimeTracker tracker;
    // Starts at one because the timer has already been asked for once when the first tick is
    // fired.
    int checkpoints = 1;
};

} // namespace

class TestListeningTimeTracker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
    }

    // The first row meets every condition for timing; each later row breaks just one of them.
    void timesOnlyAPlayingFavorite_data() {
        QTest::addColumn<PlayerState>("state");
        QTest::addColumn<QString>("station");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("timed");
        QTest::newRow("playing favorite") << kPlaying << kFavorite << true << true;
        QTest::newRow("paused") << PlayerState{false, ProcessingState::Ready} << kFavorite << true
                                << false;
        QTest::newRow("buffering")
            << PlayerState{true, ProcessingState::Buffering} << kFavorite << true << false;
        QTest::newRow("not a favorite") << kPlaying << "other" << true << false;
        QTest::newRow("no station") << kPlaying << QString() << true << false;
        QTest::newRow("signed out") << kPlaying << kFavorite << false << false;
    }

    void timesOnlyAPlayingFavorite() {
        QFETCH(PlayerState, state);
        QFETCH(QString, station);
        QFETCH(bool, signedIn);
        QFETCH(bool, timed);
        Rig r;
        if (!signedIn) {
            // The station was a favorite until here, so the missing account alone keeps it from
            // being timed.
            r.documents.unload();
        }
        r.tracker.observe(state, station.isEmpty() ? std::nullopt : std::optional(station));
        QCOMPARE(r.tracker.timedFavoriteId().has_value(), timed);
        r.advance(3s);
        r.tracker.accrue();
        // A station without an entry reads as 0 through value(), which is what the untimed rows
        // expect.
        QCOMPARE(r.tracker.uncommittedPlayMs().value(kFavorite), std::int64_t(timed ? 3000 : 0));
    }

    // 2.5 seconds are committed as 2; the half second waits for the next tick.
    void checkpointCommitsWholeSecondsAndCarriesTheRest() {
        Rig r;
        r.tracker.observe(kPlaying, kFavorite);
        QCOMPARE(r.clock.delaysOf(QStringLiteral("listeningCheckpointTimer")),
                 QList<std::chrono::milliseconds>{600s});
        r.advance(2500ms);
        r.checkpoint();
        QCOMPARE(r.playSeconds(), Json(2));
        QCOMPARE(r.tracker.uncommittedPlayMs().value(kFavorite), std::int64_t(500));
        r.advance(600ms);
        r.checkpoint();
        // The 500 ms carried over and the new 600 ms make 1100 ms: one more second is committed, 2
        // + 1 = 3, and 100 ms stay behind.
        QCOMPARE(r.playSeconds(), Json(3));
        QCOMPARE(r.tracker.uncommittedPlayMs().value(kFavorite), std::int64_t(100));
    }

    // Quitting lost up to ten minutes of listening time: the app's end commits it at once, as
    // the tick would, and the stored account cache holds it.
    void checkpointNowCommitsTheTimeSoFar() {
        Rig r;
        r.tracker.observe(kPlaying, kFavorite);
        r.advance(7300ms);
        // Called directly, without firing the timer: of 7300 ms, 7 seconds are committed and 300
        // ms remain.
        runCoroutine(r.tracker.checkpoint(), 10s);
        QCOMPARE(r.playSeconds(), Json(7));
        QCOMPARE(r.tracker.uncommittedPlayMs().value(kFavorite), std::int64_t(300));
        const auto stored = r.preferences.getString(r.documents.accountCacheStorageKey(kProfile));
        QVERIFY(stored);
        QVERIFY2(stored->contains(QStringLiteral("\"playSeconds\":7")), qPrintable(*stored));
        // The ten-minute tick goes on as it was.
        QCOMPARE(r.clock.delaysOf(QStringLiteral("listeningCheckpointTimer")),
                 QList<std::chrono::milliseconds>{600s});
    }

    void commitWaitsWhileTheAccountIsBusy() {
        Rig r;
        r.tracker.observe(kPlaying, kFavorite);
        r.advance(5s);
        Latch running;
        AccountActivity::Work hold = [&running]() -> QCoro::Task<> { co_await running.wait(); };
        // The task is kept in a variable so that the account stays busy until the latch opens and
        // the test can await its end.
        QCoro::Task<> busy =
            r.activity.exclusively(AccountActivity::Flag::Syncing, std::move(hold));
        // The tick runs and sets up the next one but commits nothing; all 5000 ms stay
        // uncommitted.
        r.checkpoint();
        QCOMPARE(r.playSeconds(), Json(0));
        QCOMPARE(r.tracker.uncommittedPlayMs().value(kFavorite), std::int64_t(5000));
        running.open();
        runCoroutine(std::move(busy), 10s);
        // No time has passed since the last tick, so the 5 seconds committed now are those held
        // back before.
        r.checkpoint();
        QCOMPARE(r.playSeconds(), Json(5));
    }

    void removedFavoriteLosesItsTime() {
        Rig r;
        r.tracker.observe(kPlaying, kFavorite);
        r.advance(4s);
        // Books the 4 seconds first, so that the removal has an entry to drop.
        r.tracker.accrue();
        r.toggle(kFavorite);
        QVERIFY(!r.tracker.uncommittedPlayMs().contains(kFavorite));
    }

    void anotherPlayBooksTheTimeAndStopsTiming() {
        Rig r;
        r.tracker.observe(kPlaying, kFavorite);
        r.advance(2s);
        // Books the 2 seconds played so far before timing ends; the 7 seconds that follow belong
        // to no favorite and leave the figure at 2000.
        r.tracker.playStarting();
        QVERIFY(!r.tracker.timedFavoriteId());
        r.advance(7s);
        r.tracker.accrue();
        QCOMPARE(r.tracker.uncommittedPlayMs().value(kFavorite), std::int64_t(2000));
        r.tracker.reset();
        QVERIFY(r.tracker.uncommittedPlayMs().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestListeningTimeTracker)
#include "tst_listening_time_tracker.moc"
