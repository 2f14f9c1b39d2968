/*
 * Drives SyncEngine through edits, restarts, conflicts and bad cloud answers. A Device supplies
 * the engine's two hooks, one that sends to me/state and one that stores the snapshot, and counts
 * the calls of both. stage changes and stores the document without sending it; synchronize then
 * pushes a pending change, or pulls if there is none. A push refused for its revision is followed
 * by a GET and ends clean if both documents are equal, otherwise in a stored conflict that resolve
 * settles. Tests with real accounts share one StandinServer, while malformed or held answers come
 * from a scripted CloudApiPeer.
 */
#include "base/errors/app_errors.h"
#include "core/account/json_equal.h"
#include "core/account/sync_conflict.h"
#include "core/account/sync_engine.h"
#include "core/account/sync_format_error.h"
#include "core/api/radio_api.h"
#include "platform/json_file_preferences_store.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/support/cheap_hashing_standin.h"
#include "tests/support/cloud_api_peer.h"
#include "tests/support/coro_test.h"
#include "tests/support/json_to_string.h"
#include "tools/standin/server/standin_server.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtCore/qfloat16.h>

#include <memory>
#include <optional>
#include <stdexcept>

using Json = nlohmann::ordered_json;

// Test columns carry their values in a QVariant, so the type must be known to the meta type system
// before the first addColumn<Json>.
Q_DECLARE_METATYPE(Json)

namespace {

const QString kSnapshotKey = QStringLiteral("radio-snapshot");

// All fields but the id are fixed, so two devices that add the same station create equal entries.
Json favorite(const char *stationId) {
    return {{"stationId", stationId}, {"addedAt", 100}, {"groupId", "default"}, {"playSeconds", 0}};
}

// The returned change keeps the pointer and not the text, so the argument must outlive it; the
// tests pass string literals.
SyncEngine::Change addFavorite(const char *stationId) {
    return [stationId](AccountState &document) {
        document["favorites"].push_back(favorite(stationId));
    };
}

// One device: its own API client and its own preferences, an engine rebuilt from what it stored.
struct Device {
    Device(const QUrl &origin, PreferencesStore &store) : api(origin), store(store) {}

    // Can be called again on a store that already has a snapshot, which is how a restart is played
    // through. With nothing stored the snapshot stays empty and the engine begins with an empty
    // document.
    std::unique_ptr<SyncEngine> start() {
        std::optional<Json> snapshot;
        if (const auto stored = store.getString(kSnapshotKey)) {
            snapshot = Json::parse(stored->toStdString());
        }
        return std::make_unique<SyncEngine>(
            snapshot,
            [this](QString method, std::optional<Json> body) {
                // Counted before the call, so requests that fail are included.
                ++sent;
                return api.call(std::move(method), QStringLiteral("me/state"), std::move(body));
            },
            [this](Json snapshot) -> QCoro::Task<> {
                ++saved;
                // The store reports a refused write by returning false. The exception is kept in
                // the task and reaches the engine when it awaits the save.
                if (!store.setString(kSnapshotKey, QString::fromStdString(snapshot.dump()))) {
                    throw std::runtime_error("snapshot not stored");
                }
                co_return;
            });
    }

    // Reads the store and not the engine, so a test can check what a restart would find. It gives
    // a JSON null if nothing was saved.
    [[nodiscard]] Json stored() const {
        const auto text = store.getString(kSnapshotKey);
        return text ? Json::parse(text->toStdString()) : Json();
    }

    RadioApi api;
    PreferencesStore &store;
    int sent = 0;
    int saved = 0;
};

// Runs `operation` and tells which of the awaited kinds of failure it ended with.
template <typename Error> QCoro::Task<bool> failsWith(QCoro::Task<> operation) {
    try {
        co_await std::move(operation);
    } catch (const Error &) {
        co_return true;
    }
    co_return false;
}

} // namespace

class TestSyncEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void snapshotRebuildsTheEngine_data();
    void snapshotRebuildsTheEngine();
    void malformedSnapshotIsRefused_data();
    void malformedSnapshotIsRefused();
    void equalComparesByContent_data();
    void equalComparesByContent();
    void copyJsonSharesNothing();

    void failingChangeChangesNothing();
    void refusedStoreRestoresTheDocument();
    void pushAndPullBetweenTwoDevices();
    void conflictSurvivesARestartAndResolves_data();
    void conflictSurvivesARestartAndResolves();
    void staleRevisionWithTheSameDocumentEndsClean();
    void failedPushStaysPending();
    void resolveWithoutConflictDoesNothing();
    void badCloudAnswersChangeNothing_data();
    void badCloudAnswersChangeNothing();
    void conflictKeepsTheWholeCloudAnswerAsReceived();
    void engineDroppedDuringAPushIsLeftAlone();

private:
    /// Registers a fresh account on the stand-in and signs both devices in to it.
    void signIn(Device &a, Device &b);

    std::unique_ptr<StandinServer> server_;
    // Raised for each sign-in, so every test gets an account of its own on the shared server and
    // starts with an untouched cloud document.
    int accounts_ = 0;
};

void TestSyncEngine::initTestCase() {
    server_ = std::make_unique<StandinServer>(cheapHashingStandin());
    server_->start();
}

void TestSyncEngine::cleanupTestCase() {
    server_.reset();
}

void TestSyncEngine::signIn(Device &a, Device &b) {
    const std::string email = "device" + std::to_string(++accounts_) + "@example.org";
    // Built outside the coroutine: GCC 12 cannot take string literals in braces inside one.
    const Json client = loginClientMetadata();
    const Json registration{{"account", email},
                            {"password", "sync password"},
                            {"clientOs", client["clientOs"]},
                            {"clientVersion", client["clientVersion"]},
                            {"nickname", "Two devices"}};
    const Json login{{"account", email}, {"password", "sync password"}};
    // The account has to exist before the second device can log in, so the two calls run one after
    // the other. Each device gets its own token for the same account and thus sees the same
    // document.
    runCoroutine([&]() -> QCoro::Task<> {
        Json answer = co_await a.api.call(QStringLiteral("POST"), QStringLiteral("auth/register"),
                                          registration);
        a.api.setToken(QString::fromStdString(answer["token"].get<std::string>()));
        answer = co_await b.api.call(QStringLiteral("POST"), QStringLiteral("auth/login"), login);
        b.api.setToken(QString::fromStdString(answer["token"].get<std::string>()));
    }());
}

void TestSyncEngine::snapshotRebuildsTheEngine_data() {
    QTest::addColumn<Json>("snapshot");
    QTest::addColumn<Json>("state");
    QTest::addColumn<qint64>("revision");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("conflict");

    const Json document{{"favorites", Json::array({favorite("a")})}};
    // Has all known keys with values that differ from the defaults, and one extra key that must
    // not appear in the snapshot written later.
    QTest::newRow("whole") << Json{{"state", document},
                                   {"revision", 7},
                                   {"pending", true},
                                   {"conflict", {{"revision", 8}, {"state", Json::object()}}},
                                   {"favoriteSortOverride", "duration"}}
                           << document << qint64(7) << true << true;
    // Only a real JSON true counts as pending; the text "true" is read as false instead of being
    // refused.
    QTest::newRow("pending as text is not pending")
        << Json{{"state", document}, {"revision", 2}, {"pending", "true"}} << document << qint64(2)
        << false << false;
    // Missing keys take their defaults, and a null conflict means that there is none.
    QTest::newRow("no state gives the empty document")
        << Json{{"revision", 3}, {"conflict", nullptr}} << emptyState() << qint64(3) << false
        << false;
}

void TestSyncEngine::snapshotRebuildsTheEngine() {
    QFETCH(Json, snapshot);
    QFETCH(Json, state);
    QFETCH(qint64, revision);
    QFETCH(bool, pending);
    QFETCH(bool, conflict);

    const SyncEngine engine(snapshot);
    QCOMPARE(engine.state(), state);
    QCOMPARE(qint64(engine.revision()), revision);
    QCOMPARE(engine.pending(), pending);
    QCOMPARE(engine.conflict().has_value(), conflict);

    const Json again = engine.snapshot();
    // The four keys are state, revision, pending and conflict. The first row has five, so its
    // extra key must have been dropped.
    QCOMPARE(again.size(), std::size_t(4));
    QCOMPARE(again.begin().key(), std::string("state"));
    // Going through a snapshot and back must lose nothing, or each restart would change what is
    // stored.
    QCOMPARE(SyncEngine(again).snapshot(), again);

    const SyncEngine none;
    QCOMPARE(none.state(), emptyState());
    QCOMPARE(
        none.snapshot(),
        (Json{
            {"state", emptyState()}, {"revision", 0}, {"pending", false}, {"conflict", nullptr}}));
}

// Each row has one value of the wrong type. A null state is refused although a missing one is
// accepted, and 1.5 is refused because a revision has to be a whole number.
void TestSyncEngine::malformedSnapshotIsRefused_data() {
    QTest::addColumn<Json>("snapshot");
    QTest::newRow("list") << Json::array();
    QTest::newRow("state as list") << Json{{"state", Json::array()}};
    QTest::newRow("state null") << Json{{"state", nullptr}};
    QTest::newRow("revision as text") << Json{{"revision", "3"}};
    QTest::newRow("revision real") << Json{{"revision", 1.5}};
    QTest::newRow("conflict as list") << Json{{"conflict", Json::array()}};
}

void TestSyncEngine::malformedSnapshotIsRefused() {
    QFETCH(Json, snapshot);
    QVERIFY_THROWS_EXCEPTION(SyncFormatError, SyncEngine{snapshot});
}

void TestSyncEngine::equalComparesByContent_data() {
    QTest::addColumn<Json>("a");
    QTest::addColumn<Json>("b");
    QTest::addColumn<bool>("equal");

    QTest::newRow("keys in another order")
        << Json::parse(R"({"a":1,"b":{"x":[1,2],"y":null}})")
        << Json::parse(R"({"b":{"y":null,"x":[1,2]},"a":1})") << true;
    QTest::newRow("list in another order") << Json::parse("[1,2]") << Json::parse("[2,1]") << false;
    QTest::newRow("empty object and empty list") << Json::object() << Json::array() << false;
    // The two values have different JSON number types, 2 and 2.0, but the same content, so they
    // must count as equal.
    QTest::newRow("integer and real of one value") << Json(2) << Json(2.0) << true;
    QTest::newRow("unsigned and signed") << Json(std::uint64_t(5)) << Json(std::int64_t(5)) << true;
    QTest::newRow("number and text") << Json(1) << Json("1") << false;
    // Looking up just the keys of the first object would find them all equal; the second has one
    // more.
    QTest::newRow("missing key") << Json::parse(R"({"a":1})") << Json::parse(R"({"a":1,"b":2})")
                                 << false;
    // Both objects have one key, so comparing the sizes is not enough either.
    QTest::newRow("other key of same count")
        << Json::parse(R"({"a":1})") << Json::parse(R"({"b":1})") << false;
    QTest::newRow("null and false") << Json(nullptr) << Json(false) << false;
    // 5000 nested lists check that the comparison copes with depth and still finds the innermost
    // ones equal.
    QTest::newRow("deep") << Json::parse(std::string(5000, '[') + std::string(5000, ']'))
                          << Json::parse(std::string(5000, '[') + std::string(5000, ']')) << true;
}

void TestSyncEngine::equalComparesByContent() {
    QFETCH(Json, a);
    QFETCH(Json, b);
    QFETCH(bool, equal);
    QCOMPARE(jsonEqual(a, b), equal);
    // Repeated the other way round, since an answer that depends on the order of the arguments
    // would be wrong for one of the two.
    QCOMPARE(jsonEqual(b, a), equal);
}

void TestSyncEngine::copyJsonSharesNothing() {
    const Json source{{"favorites", Json::array({favorite("a")})}};
    Json copy = SyncEngine::copyJson(source);
    // Changes a value three levels down, so a copy that shared its inner parts with the source
    // would be found out.
    copy["favorites"][0]["stationId"] = "b";
    QCOMPARE(source["favorites"][0]["stationId"], Json("a"));
    QVERIFY_THROWS_EXCEPTION(SyncFormatError, (void)SyncEngine::copyJson(Json::array()));
}

// The change edits the document first and throws afterwards, so the engine must not let a
// half-finished edit become its state.
void TestSyncEngine::failingChangeChangesNothing() {
    MemoryPreferencesStore store;
    Device device(server_->url(), store);
    const auto engine = device.start();
    runCoroutine([&]() -> QCoro::Task<> {
        const bool failed =
            co_await failsWith<std::runtime_error>(engine->stage([](AccountState &document) {
                document["favorites"].push_back(favorite("a"));
                throw std::runtime_error("refused");
            }));
        CO_VERIFY(failed);
    }());
    QCOMPARE(engine->state(), emptyState());
    QVERIFY(!engine->pending());
    // The save hook was never reached, so there was nothing to undo in the store either.
    QCOMPARE(device.saved, 0);
    QVERIFY(store.values.isEmpty());
}

// Here the change succeeds but saving it does not. Without the restore the engine would show an
// edit that a restart loses.
void TestSyncEngine::refusedStoreRestoresTheDocument() {
    MemoryPreferencesStore store;
    Device device(server_->url(), store);
    const auto engine = device.start();
    store.refuseWrites = true;
    runCoroutine([&]() -> QCoro::Task<> {
        CO_VERIFY(co_await failsWith<std::runtime_error>(engine->stage(addFavorite("a"))));
    }());
    QCOMPARE(engine->state(), emptyState());
    QVERIFY(!engine->pending());
    QCOMPARE(engine->revision(), std::int64_t(0));
    QCOMPARE(device.sent, 0);
}

// Device A edits and sends, device B has nothing pending and only fetches. No revision is lost or
// skipped: the first push makes 1, and both devices end there.
void TestSyncEngine::pushAndPullBetweenTwoDevices() {
    MemoryPreferencesStore storeA;
    MemoryPreferencesStore storeB;
    Device a(server_->url(), storeA);
    Device b(server_->url(), storeB);
    signIn(a, b);
    const auto engineA = a.start();
    const auto engineB = b.start();

    runCoroutine([&]() -> QCoro::Task<> {
        co_await engineA->stage(addFavorite("a"));
        CO_VERIFY(engineA->pending());
        // Staging alone sends nothing; the change leaves the device with the next synchronize.
        CO_COMPARE(a.sent, 0);
        co_await engineA->synchronize();
        co_await engineB->synchronize();
    }());
    QVERIFY(!engineA->pending());
    QCOMPARE(engineA->revision(), std::int64_t(1));
    QCOMPARE(engineB->revision(), std::int64_t(1));
    QVERIFY(jsonEqual(engineB->state(), engineA->state()));
    QCOMPARE(engineA->state()["favorites"][0]["stationId"], Json("a"));
    // The fetched revision must also be in the store, or B would start from an old one after a
    // restart.
    QCOMPARE(b.stored()["revision"], Json(1));
    QCOMPARE(b.stored()["pending"], Json(false));
}

void TestSyncEngine::conflictSurvivesARestartAndResolves_data() {
    QTest::addColumn<bool>("keepLocal");
    QTest::newRow("keep this device") << true;
    QTest::newRow("use the cloud") << false;
}

void TestSyncEngine::conflictSurvivesARestartAndResolves() {
    QFETCH(bool, keepLocal);
    // Declared before the stores, so the folder is removed only after they are destroyed.
    QTemporaryDir folder;
    JsonFilePreferencesStore storeA(folder.filePath(QStringLiteral("a.json")));
    JsonFilePreferencesStore storeB(folder.filePath(QStringLiteral("b.json")));
    Device a(server_->url(), storeA);
    Device b(server_->url(), storeB);
    signIn(a, b);
    auto engineA = a.start();
    auto engineB = b.start();

    runCoroutine([&]() -> QCoro::Task<> {
        // Both devices start from the same cloud state at revision 0, so the conflict later comes
        // from the edits and not from a device that never synchronized.
        co_await engineA->synchronize();
        co_await engineB->synchronize();
        // Both edit offline; A reaches the cloud first.
        co_await engineA->stage(addFavorite("from-a"));
        co_await engineB->stage(addFavorite("from-b"));
        co_await engineA->synchronize();
        // A's push has raised the cloud to revision 1 while B still builds on 0. The documents
        // differ as well, so B cannot end clean and must report the conflict.
        CO_VERIFY(co_await failsWith<SyncConflict>(engineB->synchronize()));
    }());
    QVERIFY(engineB->conflict());
    QCOMPARE((*engineB->conflict())["revision"], Json(1));
    // The edit stays pending beside the stored conflict, because nobody has yet decided which
    // version wins.
    QCOMPARE(b.stored()["pending"], Json(true));
    QCOMPARE(b.stored()["conflict"], *engineB->conflict());

    // A restart brings back the pending change and the conflict.
    engineB.reset();
    // Opens the same file through a new store object, so what follows depends on what was really
    // written to disk.
    JsonFilePreferencesStore reopened(storeB.path());
    Device restarted(server_->url(), reopened);
    // The new device has its own API client, which starts without the sign-in; the token is not
    // part of the snapshot.
    restarted.api.setToken(b.api.token());
    engineB = restarted.start();
    QVERIFY(engineB->pending());
    QVERIFY(engineB->conflict());
    // Still 0, not the cloud's 1: the engine keeps the revision its own document is based on until
    // the conflict is resolved.
    QCOMPARE(engineB->revision(), std::int64_t(0));
    QCOMPARE(engineB->state()["favorites"][0]["stationId"], Json("from-b"));

    runCoroutine([&]() -> QCoro::Task<> {
        // An open conflict blocks both further edits and synchronizing. Both fail before any
        // request is made, which the count of 0 below confirms.
        CO_VERIFY(co_await failsWith<SyncConflict>(engineB->stage(addFavorite("more"))));
        CO_VERIFY(co_await failsWith<SyncConflict>(engineB->synchronize()));
        CO_COMPARE(restarted.sent, 0);
        co_await engineB->resolve(keepLocal);
        // A has nothing pending, so it simply fetches the version that won.
        co_await engineA->synchronize();
    }());
    QVERIFY(!engineB->conflict());
    QVERIFY(!engineB->pending());
    QCOMPARE(reopened.getString(kSnapshotKey).has_value(), true);
    QCOMPARE(restarted.stored()["conflict"], Json(nullptr));
    const char *winner = keepLocal ? "from-b" : "from-a";
    QCOMPARE(engineB->state()["favorites"][0]["stationId"], Json(winner));
    QCOMPARE(engineA->state()["favorites"][0]["stationId"], Json(winner));
    // Using the cloud's version sends nothing; keeping this one sends one push.
    QCOMPARE(restarted.sent, keepLocal ? 1 : 0);
    // Keeping the local version pushes it on top of the cloud's revision 1 and makes 2; taking the
    // cloud's version adopts revision 1 as it is.
    QCOMPARE(engineB->revision(), std::int64_t(keepLocal ? 2 : 1));
    QCOMPARE(engineA->revision(), engineB->revision());
}

// Both devices make the same edit. B's push is refused because its revision is old, but the cloud
// already holds an equal document, so there is nothing to decide and no conflict is raised.
void TestSyncEngine::staleRevisionWithTheSameDocumentEndsClean() {
    MemoryPreferencesStore storeA;
    MemoryPreferencesStore storeB;
    Device a(server_->url(), storeA);
    Device b(server_->url(), storeB);
    signIn(a, b);
    const auto engineA = a.start();
    const auto engineB = b.start();
    runCoroutine([&]() -> QCoro::Task<> {
        co_await engineA->synchronize();
        co_await engineB->synchronize();
        engineA->normalize();
        engineB->normalize();
        co_await engineA->stage(addFavorite("same"));
        co_await engineB->stage(addFavorite("same"));
        co_await engineA->synchronize();
        co_await engineB->synchronize();
    }());
    QVERIFY(!engineB->conflict());
    QVERIFY(!engineB->pending());
    QCOMPARE(engineB->revision(), std::int64_t(1));
    // PUT refused, then GET.
    QCOMPARE(b.sent, 3);
    QCOMPARE(b.stored()["pending"], Json(false));
}

// A failed push must keep the change and its old revision, so that a later synchronize can send it
// again unchanged.
void TestSyncEngine::failedPushStaysPending() {
    MemoryPreferencesStore storeA;
    MemoryPreferencesStore storeB;
    Device a(server_->url(), storeA);
    Device b(server_->url(), storeB);
    signIn(a, b);
    const auto engine = a.start();
    // Only PUT on this path fails, so the error comes from the push and nothing else is disturbed.
    server_->injectFault(
        {{"kind", "status"}, {"path", "/api/v1/me/state"}, {"method", "PUT"}, {"status", 503}});
    runCoroutine([&]() -> QCoro::Task<> {
        co_await engine->stage(addFavorite("a"));
        CO_VERIFY(co_await failsWith<ApiException>(engine->synchronize()));
    }());
    // The server is shared with the other tests, and the second attempt below needs it working
    // again.
    server_->clearFaults();
    QVERIFY(engine->pending());
    QCOMPARE(engine->revision(), std::int64_t(0));
    QCOMPARE(engine->state()["favorites"].size(), std::size_t(1));
    // No new stage call is needed: the pending mark alone makes the engine push, and the cloud
    // gives it revision 1.
    runCoroutine([&]() -> QCoro::Task<> { co_await engine->synchronize(); }());
    QVERIFY(!engine->pending());
    QCOMPARE(engine->revision(), std::int64_t(1));
}

// Both choices must return without sending or saving. The device is not signed in, which does not
// matter because no request is made.
void TestSyncEngine::resolveWithoutConflictDoesNothing() {
    MemoryPreferencesStore store;
    Device device(server_->url(), store);
    const auto engine = device.start();
    runCoroutine([&]() -> QCoro::Task<> {
        co_await engine->resolve(true);
        co_await engine->resolve(false);
    }());
    QCOMPARE(device.sent, 0);
    QCOMPARE(device.saved, 0);
}

void TestSyncEngine::badCloudAnswersChangeNothing_data() {
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<Json>("answer");

    const Json deep = Json::parse(std::string(100, '[') + std::string(100, ']'));
    // Covers the three ways an answer can reach the engine: a pull, the reply to an accepted push,
    // and the GET after a refused push. With six bad answers each, that makes 18 rows.
    for (const bool pending : {false, true}) {
        for (const bool stale : {false, true}) {
            // Without a pending change no PUT is sent, so there is no push that could be refused
            // as stale.
            if (stale && !pending) {
                continue;
            }
            const std::string path = !pending ? "pull" : stale ? "stale push" : "push";
            QTest::addRow("%s: revision as text", path.c_str())
                << pending << stale << Json{{"revision", "5"}, {"state", Json::object()}};
            QTest::addRow("%s: real revision", path.c_str())
                << pending << stale << Json{{"revision", 5.5}, {"state", Json::object()}};
            QTest::addRow("%s: no revision", path.c_str())
                << pending << stale << Json{{"state", Json::object()}};
            QTest::addRow("%s: state as list", path.c_str())
                << pending << stale << Json{{"revision", 5}, {"state", Json::array()}};
            QTest::addRow("%s: state null", path.c_str())
                << pending << stale << Json{{"revision", 5}, {"state", nullptr}};
            // The lists are nested 100 levels deep, which is valid JSON but more than the engine
            // takes for a state.
            QTest::addRow("%s: state too deep", path.c_str())
                << pending << stale << Json{{"revision", 5}, {"state", {{"x", deep}}}};
        }
    }
}

void TestSyncEngine::badCloudAnswersChangeNothing() {
    QFETCH(bool, pending);
    QFETCH(bool, stale);
    QFETCH(Json, answer);

    CloudApiPeer peer;
    // A stale row refuses the PUT so that the bad answer arrives through the GET; otherwise the
    // PUT itself returns it.
    peer.on("PUT me/state", [&](const CloudApiPeer::Request &) {
        return stale ? CloudApiPeer::Reply{409, CloudApiPeer::errorBody("revision_conflict")}
                     : CloudApiPeer::Reply{200, answer};
    });
    peer.answer("GET me/state", answer);
    MemoryPreferencesStore store;
    Device device(peer.url(), store);
    Json document = emptyState();
    document["favorites"].push_back(favorite("local"));
    // Written straight into the store before start, so the engine begins at revision 4 with or
    // without a pending change and no earlier request is needed.
    store.values.insert(kSnapshotKey, QString::fromStdString(Json{
                                          {"state", document},
                                          {"revision", 4},
                                          {"pending", pending},
                                          {"conflict", nullptr}}.dump()));
    const QString before = *store.getString(kSnapshotKey);
    const auto engine = device.start();
    runCoroutine([&]() -> QCoro::Task<> {
        CO_VERIFY(co_await failsWith<SyncFormatError>(engine->synchronize()));
    }());
    QCOMPARE(engine->state(), document);
    QCOMPARE(engine->revision(), std::int64_t(4));
    QCOMPARE(engine->pending(), pending);
    QVERIFY(!engine->conflict());
    // Compares the stored text itself, so even a save with equal content but another layout would
    // be noticed.
    QCOMPARE(*store.getString(kSnapshotKey), before);
}

// The comparison after a 409 uses the cloud's document as received, and the conflict is the
// whole answer, keys the engine does not know included.
void TestSyncEngine::conflictKeepsTheWholeCloudAnswerAsReceived() {
    CloudApiPeer peer;
    peer.on("PUT me/state", [](const CloudApiPeer::Request &) {
        return CloudApiPeer::Reply{409, CloudApiPeer::errorBody("revision_conflict")};
    });
    // The state here is a bare {} while the device holds emptyState(). Filling the cloud's
    // document up with defaults before comparing would make the two equal and hide the conflict.
    const Json cloud{{"revision", 3}, {"state", Json::object()}, {"updatedBy", "another device"}};
    peer.answer("GET me/state", cloud);
    MemoryPreferencesStore store;
    Device device(peer.url(), store);
    // The snapshot has no revision, so the engine starts at 0 and its push looks older than the
    // cloud's revision 3.
    store.values.insert(kSnapshotKey, QString::fromStdString(
                                          Json{{"state", emptyState()}, {"pending", true}}.dump()));
    const auto engine = device.start();
    runCoroutine([&]() -> QCoro::Task<> {
        CO_VERIFY(co_await failsWith<SyncConflict>(engine->synchronize()));
    }());
    QCOMPARE(*engine->conflict(), cloud);
    QCOMPARE(device.stored()["conflict"], cloud);
    QCOMPARE(device.stored()["pending"], Json(true));
    QCOMPARE(engine->state(), emptyState());
    // Finding a conflict does not adopt the cloud's revision; that is left to resolve.
    QCOMPARE(engine->revision(), std::int64_t(0));
}

// The controller drops the engine on a sign-out while a push waits for the cloud.
void TestSyncEngine::engineDroppedDuringAPushIsLeftAlone() {
    CloudApiPeer peer;
    peer.on("PUT me/state", [](const CloudApiPeer::Request &) {
        CloudApiPeer::Reply reply;
        reply.body = Json{{"revision", 1}, {"state", emptyState()}};
        // The peer keeps the answer back until release is called, which leaves time to destroy the
        // engine in between.
        reply.hold = true;
        return reply;
    });
    MemoryPreferencesStore store;
    Device device(peer.url(), store);
    auto engine = device.start();
    runCoroutine([&]() -> QCoro::Task<> { co_await engine->stage(addFavorite("a")); }());
    // Staging has already saved, so the test compares with this count and not with zero.
    const int savedBefore = device.saved;
    // The task starts at once and is kept instead of awaited, so the push can be left hanging.
    auto push = engine->synchronize();
    // The request must have reached the peer before the engine goes; otherwise the test would not
    // cover an answer that comes back afterwards.
    QVERIFY(QTest::qWaitFor([&] { return peer.requests().size() == 1; }));
    engine.reset();
    peer.release();
    // Awaits the task to its end. An exception from it would come out here, so the push has to
    // finish quietly without its engine.
    runCoroutine([&]() -> QCoro::Task<> { co_await std::move(push); }());
    // The late answer must not be saved, since it belongs to a session that is over.
    QCOMPARE(device.saved, savedBefore);
}

QTEST_GUILESS_MAIN(TestSyncEngine)
#include "tst_sync_engine.moc"
