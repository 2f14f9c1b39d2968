// The account's document store on its own: the account cache it loads and writes, its edits, and
// the background sync ten minutes after a change and every 30 seconds while one is pending.
#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "core/account/account_activity.h"
#include "core/account/account_document_store.h"
#include "core/account/account_session.h"
#include "core/account/sync_engine.h"
#include "core/api/radio_api.h"
#include "core/settings/preference_keys.h"
#include "embedding/binary_messenger.h"
#include "platform/latch.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/core/support/hurried_clock.h"
#include "tests/support/cloud_api_peer.h"
#include "tests/support/coro_test.h"
#include "tests/support/json_to_string.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QtCore/qfloat16.h>

#include <algorithm>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// The id is a number here but the text "7" in the cache key, so the two have to be changed
// together.
const Json kProfile = {{"id", 7}, {"account", "a@example.test"}, {"nickname", "A"}};

Json favorite(const char *stationId) {
    return {{"stationId", stationId}, {"addedAt", 100}, {"groupId", "default"}, {"playSeconds", 0}};
}

// The settings take any JSON value, so that a test can also build a document whose settings are no
// object.
Json documentWith(Json favorites, Json settings = Json::object()) {
    return {{"favorites", std::move(favorites)},
            {"recent", Json::array()},
            {"alarms", Json::array()},
            {"settings", std::move(settings)}};
}

// A store beside a session against the scripted cloud peer, on a clock that holds every timer,
// recording what it tells its owner.
class Rig {
public:
    // Wires the store to its collaborators and counts its signals. The callbacks write to this
    // object's members, so a Rig must stay where it was built.
    Rig()
        : api(peer.url()), session(api, preferences, &messenger, nullptr, activity, clock),
          documents(preferences, session, activity, clock,
                    AccountCatalogueRequests{
                        .knownStations =
                            [](const QStringList &ids) {
                                // Only the id "known" has a station, so a test can tell from the
                                // stored cache whether this lookup was used.
                                Json known = Json::array();
                                for (const QString &id : ids) {
                                    if (id == QLatin1String("known")) {
                                        known.push_back({{"id", "known"}});
                                    }
                                }
                                return known;
                            },
                        .hydrate = [this]() -> QCoro::Task<> {
                            ++hydrations;
                            co_return;
                        },
                    }) {
        // A hurried clock would run the ten-minute sync on the next turn of the event loop. Held,
        // each timer waits until the test fires it by name.
        clock.setHurried(false);
        api.setToken(QStringLiteral("token"));
        QObject::connect(&documents, &AccountDocumentStore::changed, [this] { ++changes; });
        QObject::connect(&documents, &AccountDocumentStore::failed,
                         [this](const QString &message) { failures.append(message); });
        QObject::connect(&documents, &AccountDocumentStore::bannerChanged,
                         [this](const std::optional<QString> &message) { banner = message; });
        // Accepts each upload and answers with the sent revision plus one, so a first sync from
        // revision 0 ends at 1. Tests that need a failure script this route again.
        peer.on("PUT me/state", [](const CloudApiPeer::Request &request) {
            const Json body = Json::parse(request.body);
            return CloudApiPeer::Reply{
                200, {{"revision", body["revision"].get<int>() + 1}, {"state", body["state"]}}};
        });
    }

    // Has to be the key under which the store looks for this profile, or a cache put there by a
    // test would not be found.
    [[nodiscard]] QString cacheKey() const {
        return preferencekeys::accountCache(api.origin(), QStringLiteral("7"));
    }
    void storeCache(const Json &cache) { preferences.values.insert(cacheKey(), toText(cache)); }
    [[nodiscard]] Json storedCache() const {
        return Json::parse(preferences.values.value(cacheKey()).toStdString());
    }
    static QString toText(const Json &json) { return QString::fromStdString(json.dump()); }

    // Opening reads the cache and loading installs it. Without a stored cache the account starts
    // with an empty document, so a test that wants one calls storeCache() first.
    void signIn() {
        session.setProfile(kProfile);
        documents.load(documents.open(kProfile));
    }
    void run(QCoro::Task<> task) { runCoroutine(std::move(task), 10s); }
    // Counts by HTTP method alone, whatever the path.
    [[nodiscard]] int sent(const std::string &method) const {
        const auto requests = peer.requests();
        return int(std::count_if(requests.begin(), requests.end(),
                                 [&](const auto &request) { return request.method == method; }));
    }

    // The order of the members matters: each is built from those above it. The store comes last,
    // so it is destroyed first, while the session, the clock and the counters its callbacks write
    // to still exist.
    CloudApiPeer peer;
    RadioApi api;
    MemoryPreferencesStore preferences;
    BinaryMessenger messenger;
    HurriedClock clock;
    AccountActivity activity;
    AccountSession session;
    int hydrations = 0;
    int changes = 0;
    QStringList failures;
    std::optional<QString> banner;
    AccountDocumentStore documents;
};

// The change keeps the bare pointer, so the id must outlive the task; the callers pass string
// literals.
QCoro::Task<> addFavorite(AccountDocumentStore &documents, const char *stationId) {
    AccountDocumentStore::StateChange change = [stationId](AccountState &document) {
        document["favorites"].push_back(favorite(stationId));
    };
    co_await documents.mutate(std::move(change));
}

} // namespace

// Each test builds its own Rig, so no cache, timer or request carries over. Background work is
// driven by firing a named timer and then waiting for its effect in the event loop.
class TestAccountDocumentStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Sends standard paths to Qt's test locations, away from the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
    }

    // Follows a cache through its three steps: open() reads it without touching the store, load()
    // makes it the current account, and unload() goes back to the empty document at revision 0.
    void loadsTheCachedDocumentStationsAndSort() {
        Rig r;
        r.storeCache({{"state", documentWith(Json::array({favorite("a")}))},
                      {"revision", 4},
                      {"pending", true},
                      {"conflict", nullptr},
                      {"favoriteSortOverride", "duration"},
                      {"stations", Json::array({{{"id", "a"}}})}});
        AccountDocumentStore::CachedAccount cached = r.documents.open(kProfile);
        // The cached stations can be read before the load, while the store still has no account.
        QCOMPARE(cached.stations().dump(), std::string(R"([{"id":"a"}])"));
        QVERIFY(!r.documents.loaded());
        r.documents.load(std::move(cached));
        QVERIFY(r.documents.loaded());
        QCOMPARE(r.documents.revision(), std::int64_t(4));
        QVERIFY(r.documents.syncEngine()->pending());
        QVERIFY(r.documents.favorite(QStringLiteral("a")));
        QCOMPARE(r.documents.favoriteSort(), QStringLiteral("duration"));
        // The document is the engine's own, not a copy beside it.
        QCOMPARE(&r.documents.state(), &r.documents.syncEngine()->state());
        r.documents.unload();
        QVERIFY(!r.documents.loaded());
        QCOMPARE(r.documents.revision(), std::int64_t(0));
        QCOMPARE(r.documents.state(), emptyState());
        QVERIFY(!r.documents.favoriteSortOverride());
    }

    void unreadableCacheLoadsNothing_data() {
        QTest::addColumn<QString>("cache");
        QTest::newRow("not JSON") << "{";
        QTest::newRow("not an object") << "[]";
        QTest::newRow("state not an object") << R"({"state":5})";
        QTest::newRow("revision not an integer") << R"({"state":{},"revision":"1"})";
    }

    // A cache that cannot be read makes open() throw before anything is loaded. The stored text
    // has to stay exactly as it was, since it may hold changes that were never synced.
    void unreadableCacheLoadsNothing() {
        QFETCH(QString, cache);
        Rig r;
        r.preferences.values.insert(r.cacheKey(), cache);
        QVERIFY_THROWS_EXCEPTION(std::exception, (void)r.documents.open(kProfile));
        QVERIFY(!r.documents.loaded());
        QCOMPARE(r.preferences.values.value(r.cacheKey()), cache);
    }

    // A cached document whose settings are not an object cannot be repaired.
    void unrepairableDocumentLeavesNoAccount() {
        Rig r;
        // The 5 becomes the document's settings, while its three lists are well formed, so the
        // settings alone cause the failure.
        r.storeCache({{"state", documentWith(Json::array(), 5)}, {"revision", 1}});
        QVERIFY_THROWS_EXCEPTION(std::exception, r.documents.load(r.documents.open(kProfile)));
        QVERIFY(!r.documents.loaded());
        QCOMPARE(r.documents.state(), emptyState());
        // The failed load must not drop the cache entry either.
        QVERIFY(r.preferences.values.contains(r.cacheKey()));
    }

    // The edit is stored and announced at once, and the upload is only scheduled. Firing the timer
    // then sends revision 0, the peer answers 1, and a second change is announced.
    void changeIsStoredThenSyncedTenMinutesLater() {
        Rig r;
        r.signIn();
        // Counts busy announcements from here on, to show that an edit never appears as a sync to
        // the user.
        QSignalSpy announced(&r.activity, &AccountActivity::changed);
        r.run(addFavorite(r.documents, "known"));
        QVERIFY(!r.activity.syncing());
        QCOMPARE(announced.count(), 0);
        QCOMPARE(r.changes, 1);
        const Json cache = r.storedCache();
        // The pending mark is stored with the document, so a later load knows that this change
        // still has to be sent.
        QCOMPARE(cache["pending"], Json(true));
        QCOMPARE(cache["state"]["favorites"][0]["stationId"], Json("known"));
        QCOMPARE(cache["stations"].dump(), std::string(R"([{"id":"known"}])"));
        QCOMPARE(r.clock.delaysOf(QStringLiteral("deferredSyncTimer")),
                 QList<std::chrono::milliseconds>{600s});
        QCOMPARE(r.sent("PUT"), 0);

        // Firing only makes the timer due on the next turn of the event loop, so the results below
        // are waited for.
        QVERIFY(r.clock.fire(QStringLiteral("deferredSyncTimer")));
        QTRY_VERIFY_WITH_TIMEOUT(!r.documents.syncEngine()->pending(), 10000);
        QCOMPARE(r.sent("PUT"), 1);
        QCOMPARE(r.documents.revision(), std::int64_t(1));
        QVERIFY(!r.documents.offline());
        // The signal need not come in the same turn as the cleared pending mark, so it is waited
        // for by itself.
        QTRY_COMPARE_WITH_TIMEOUT(r.changes, 2, 5000);
        // The background sync neither loads stations nor stores the snapshot a second time.
        QCOMPARE(r.hydrations, 0);
    }

    void editsWaitForRunningWork_data() {
        QTest::addColumn<bool>("signingIn");
        QTest::newRow("syncing") << false;
        QTest::newRow("signing in") << true;
    }

    // While other work holds the activity, an edit and a recorded play are both refused with
    // StateError instead of being queued. The caller has to try again later.
    void editsWaitForRunningWork() {
        QFETCH(bool, signingIn);
        Rig r;
        r.signIn();
        r.run(addFavorite(r.documents, "a"));
        Latch running;
        const auto flag =
            signingIn ? AccountActivity::Flag::SigningIn : AccountActivity::Flag::Syncing;
        AccountActivity::Work hold = [&running]() -> QCoro::Task<> { co_await running.wait(); };
        QCoro::Task<> busy = r.activity.exclusively(flag, std::move(hold));
        QVERIFY(r.activity.busy());
        // The closure is a temporary, but run() blocks until the coroutine ends, so its captures
        // stay valid throughout.
        r.run([&]() -> QCoro::Task<> {
            CO_VERIFY_THROWS(addFavorite(r.documents, "b"), StateError);
            CO_VERIFY_THROWS(r.documents.recordPlay(QStringLiteral("b")), StateError);
        }());
        running.open();
        r.run(std::move(busy));
        QVERIFY(!r.activity.busy());
        // The refused calls must leave no trace: b would show up here as a favorite or as a recent
        // station.
        QCOMPARE(r.documents.referencedStationIds(), QStringList{QStringLiteral("a")});
    }

    void offlineBackgroundSyncStaysPendingQuietly() {
        Rig r;
        r.peer.on("PUT me/state", [](const CloudApiPeer::Request &) {
            return CloudApiPeer::Reply{503, CloudApiPeer::errorBody("down")};
        });
        r.signIn();
        r.run(addFavorite(r.documents, "a"));
        // The edit itself was announced, so the count is taken after it and only the failed sync
        // is measured.
        const int changes = r.changes;
        QVERIFY(r.clock.fire(QStringLiteral("deferredSyncTimer")));
        QTRY_VERIFY_WITH_TIMEOUT(r.documents.offline(), 10000);
        // The offline mark can appear before the run is over. Waiting for its end makes sure that
        // a late signal or banner would be noticed below.
        QTRY_VERIFY_WITH_TIMEOUT(!r.activity.syncing(), 5000);
        QVERIFY(r.documents.syncEngine()->pending());
        QCOMPARE(r.changes, changes);
        QVERIFY(!r.banner);
    }

    // Each row gives the peer's status and the messages expected from it. A 503 counts as being
    // offline and stays silent, while a 400 is a real refusal whose text reaches the owner.
    void retryTickReportsOnlyNonNetworkFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("failures");
        QTest::newRow("accepted") << 200 << QStringList();
        QTest::newRow("service down") << 503 << QStringList();
        QTest::newRow("refused") << 400 << QStringList{QStringLiteral("Scripted bad")};
    }

    void retryTickReportsOnlyNonNetworkFailures() {
        QFETCH(int, status);
        QFETCH(QStringList, failures);
        Rig r;
        // For 200 the Rig's accepting answer stays in place.
        if (status != 200) {
            r.peer.on("PUT me/state", [status](const CloudApiPeer::Request &) {
                return CloudApiPeer::Reply{status, CloudApiPeer::errorBody("bad")};
            });
        }
        // The pending change comes from the cache and not from an edit, so no ten-minute sync is
        // waiting and the retry tick has to send it.
        r.storeCache({{"state", documentWith(Json::array({favorite("a")}))},
                      {"revision", 2},
                      {"pending", true}});
        r.signIn();
        QCOMPARE(r.clock.delaysOf(QStringLiteral("syncRetryTimer")),
                 QList<std::chrono::milliseconds>{30s});
        QVERIFY(r.clock.fire(QStringLiteral("syncRetryTimer")));
        QTRY_COMPARE_WITH_TIMEOUT(r.sent("PUT"), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!r.activity.syncing(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(r.failures, failures, 5000);
        // Either failure keeps the change pending for a later try, but only the 503 marks the
        // store offline.
        QCOMPARE(r.documents.syncEngine()->pending(), status != 200);
        QCOMPARE(r.documents.offline(), status == 503);
        // The tick runs again 30 seconds later.
        QCOMPARE(r.clock.delaysOf(QStringLiteral("syncRetryTimer")).size(), 2);
    }

    // After an edit the ten-minute sync is still waiting. A retry tick in that time must not send
    // the change early, so it only starts its timer again.
    void retryLeavesARunningBackgroundSyncAlone() {
        Rig r;
        r.signIn();
        r.run(addFavorite(r.documents, "a"));
        QVERIFY(r.clock.fire(QStringLiteral("syncRetryTimer")));
        // The second start of the timer shows that the tick has run; without this wait, finding no
        // PUT would prove nothing.
        QTRY_COMPARE(r.clock.delaysOf(QStringLiteral("syncRetryTimer")).size(), 2);
        QCOMPARE(r.sent("PUT"), 0);
        QVERIFY(r.documents.syncEngine()->pending());
    }

    void refreshAdoptsLoadsStationsAndStores() {
        Rig r;
        // The server's copy is at revision 9 while the fresh account has an empty document, so
        // each value checked below can only come from this answer.
        r.peer.answer("GET me/state",
                      {{"revision", 9}, {"state", documentWith(Json::array({favorite("known")}))}});
        r.signIn();
        QSignalSpy announced(&r.activity, &AccountActivity::changed);
        // Set beforehand so that the refresh can be seen to clear it.
        r.banner = QStringLiteral("old");
        r.run(r.documents.refreshState());
        // Unlike the background sync after an edit, a refresh shows itself: once when syncing
        // begins and once when it ends.
        QCOMPARE(announced.count(), 2);
        QCOMPARE(r.documents.revision(), std::int64_t(9));
        QVERIFY(r.documents.favorite(QStringLiteral("known")));
        // The adopted document may name stations that are not loaded yet, so the refresh asks for
        // them once.
        QCOMPARE(r.hydrations, 1);
        QCOMPARE(r.storedCache()["revision"], Json(9));
        QCOMPARE(r.banner, std::nullopt);
        QVERIFY(!r.documents.offline());
    }

    // Listening time is added to the document and stored, but it must not start the ten-minute
    // wait over. Otherwise steady listening could put off the sync of an earlier edit again and
    // again.
    void listeningTimeKeepsARunningBackgroundSync() {
        Rig r;
        r.signIn();
        r.run(addFavorite(r.documents, "a"));
        // A sync that is only waiting for its timer counts as idle.
        QVERIFY(r.documents.backgroundIdle());
        bool staged = false;
        r.run(
            r.documents.recordListening({{QStringLiteral("a"), 12}}, [&staged] { staged = true; }));
        QVERIFY(staged);
        // The favorite began at 0 seconds, so the 12 recorded ones are its whole total.
        QCOMPARE(r.documents.state()["favorites"][0]["playSeconds"], Json(12));
        // The one start belongs to the edit above; a second would mean that the wait had begun
        // anew.
        QCOMPARE(r.clock.delaysOf(QStringLiteral("deferredSyncTimer")).size(), 1);
        QCOMPARE(r.storedCache()["state"]["favorites"][0]["playSeconds"], Json(12));
    }
};

// The timers and the requests to the peer need an event loop but no GUI.
QTEST_GUILESS_MAIN(TestAccountDocumentStore)
#include "tst_account_document_store.moc"
