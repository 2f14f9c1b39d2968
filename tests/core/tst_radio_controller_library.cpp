#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "core/account/sync_conflict.h"
#include "core/account/sync_engine.h"
#include "core/account/sync_format_error.h"
#include "core/api/radio_api.h"
#include "core/radio_controller.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "platform/json_file_preferences_store.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/core/support/controller_harness.h"
#include "tests/core/support/controller_test_services.h"
#include "tests/core/support/hurried_clock.h"
#include "tests/support/cheap_hashing_standin.h"
#include "tests/support/coro_test.h"
#include "tools/standin/server/standin_server.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtCore/qfloat16.h>

#include <memory>
#include <optional>
#include <stdexcept>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Lets a Json value be stored in a QVariant, which the test data tables need for a Json column and
// for QFETCH(Json, ...).
Q_DECLARE_METATYPE(Json)

namespace {

// Holds every timer until fired, and tells the time it is set to.
class SteppedClock : public HurriedClock {
public:
    // With hurrying off, a timer waits for an explicit fire(), so a test decides when each
    // background step runs.
    SteppedClock() { setHurried(false); }
    [[nodiscard]] QDateTime now() const override { return now_; }
    // Moves only the reported time. No timer becomes due through it, so a test that needs both
    // advances first and then fires the timer.
    void advance(std::chrono::milliseconds by) { now_ = now_.addMSecs(by.count()); }

private:
    // A fixed start makes derived values predictable: the first group id is this time in
    // microseconds, 1,700,000,000 × 1,000,000, and a play after four one-second advances is
    // stamped 1,700,000,004.
    QDateTime now_ = QDateTime::fromSecsSinceEpoch(1'700'000'000);
};

// One installation of the app: its own preferences folder, player, clock and session token,
// against the stand-in service. start() again is the next start of the app.
class Device {
public:
    explicit Device(QUrl origin) : origin_(std::move(origin)) {}

    // Builds a new controller over the same folder and token, plays the host's side of the
    // channels, and runs initialize() to its end. References and pointers taken from an earlier
    // start(), including player and clock, are invalid afterwards.
    RadioController &start() {
        // The old controller has to go first, because it was built with a reference to the
        // preferences store that the next statement replaces.
        controller.reset();
        // The path is the same at each start, so what the previous run saved in this file is what
        // the next one finds.
        preferences = std::make_unique<JsonFilePreferencesStore>(
            folder.filePath(QStringLiteral("preferences.json")));
        auto fake = std::make_unique<FakeAudioPlayer>();
        // The raw pointer is taken before ownership moves into the controller's services. It lets
        // tests steer the player for as long as that controller lives.
        player = fake.get();
        auto ownClock = std::make_unique<SteppedClock>();
        clock = ownClock.get();
        controller = std::make_unique<RadioController>(
            std::make_unique<RadioApi>(origin_),
            testcontroller::services(std::move(fake), *preferences, messenger,
                                     testcontroller::foldersIn(folder.path()),
                                     std::move(ownClock)));
        // This side plays the host: the keychain reader and the playback bridge.
        MethodChannel(&messenger, QStringLiteral("quil/credentials"))
            .setMethodCallHandler([this](MethodCall) -> QCoro::Task<MethodResult> {
                // The token is read when the controller asks, not when the handler is installed,
                // so a signIn() between two starts takes effect at the second. Without a token the
                // answer is null and the device starts signed out.
                co_return MethodResult::success(token ? EncodableValue(*token)
                                                      : EncodableValue(nullptr));
            });
        MethodChannel(&messenger, QStringLiteral("quil/ios"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(EncodableValue::array());
            });
        // The first alarm schedule goes out once the app is ready; the notification after its
        // answer ends the start-up's own work, so the tests' watching starts after it.
        int schedules = 0;
        bool settled = false;
        MethodChannel(&messenger, QStringLiteral("lumetide/alarms"))
            .setMethodCallHandler([&schedules](MethodCall) -> QCoro::Task<MethodResult> {
                ++schedules;
                co_return MethodResult::success(EncodableValue(true));
            });
        // Connected before initialize(), so a notification sent while it runs is counted too. One
        // that comes before the first alarm schedule leaves settled false.
        const QMetaObject::Connection watch = QObject::connect(
            controller.get(), &RadioController::changed, [&] { settled = schedules > 0; });
        runCoroutine(controller->initialize(), 20s);
        (void)QTest::qWaitFor([&settled] { return settled; }, 10000);
        // The slot refers to locals of this function, so the connection must end before they do.
        QObject::disconnect(watch);
        return *controller;
    }

    // Reads the stored cache text directly, past the controller, to show what a restart would
    // find. The key is "radio-", the API origin, "-" and the account id as JSON, so id 7 ends in
    // "-7". An account must be signed in, as the optional is dereferenced unchecked; with nothing
    // stored the result is a null Json.
    [[nodiscard]] Json accountCache() const {
        const QString key = QStringLiteral("radio-") + controller->api().origin() +
                            QStringLiteral("-") +
                            QString::fromStdString((*controller->session().account())["id"].dump());
        const auto text = preferences->getString(key);
        return text ? Json::parse(text->toStdString()) : Json();
    }

    // Members are destroyed in reverse order, so the controller below goes before the messenger,
    // the store and this folder, all of which it works on.
    QTemporaryDir folder;
    std::unique_ptr<JsonFilePreferencesStore> preferences;
    BinaryMessenger messenger;
    // Not owned: the player and the clock belong to the current controller and are replaced with
    // it.
    FakeAudioPlayer *player = nullptr;
    SteppedClock *clock = nullptr;
    std::optional<std::string> token;
    std::unique_ptr<RadioController> controller;

private:
    QUrl origin_;
};

// Awaits the operation and turns an expected failure into its text. Only Error and types derived
// from it are caught; another exception passes through to the caller, so a wrong failure type is
// not mistaken for the right one. Success gives a marker text, which callers compare against or
// recognise by its "<no" prefix.
template <typename Error> QCoro::Task<QString> failureText(QCoro::Task<> operation) {
    try {
        co_await std::move(operation);
    } catch (const Error &e) {
        // Chosen at compile time from the type asked for, not the one thrown:
        // failureText<std::exception> reports what() even when the exception caught is an
        // AppError.
        if constexpr (std::is_base_of_v<AppError, Error>) {
            co_return e.text();
        } else {
            co_return QString::fromUtf8(e.what());
        }
    }
    co_return QStringLiteral("<no failure>");
}

// Takes the ids from the document itself, in its order, so local edits show up without a refresh
// of the station lists.
QStringList favoriteIds(const RadioController &controller) {
    QStringList ids;
    for (const Json &entry : controller.documents().state()["favorites"]) {
        ids.append(QString::fromStdString(entry["stationId"].get<std::string>()));
    }
    return ids;
}

// This side plays the host's keychain reader, which has a saved token.
void answerWithSavedToken(BinaryMessenger &messenger) {
    // Used with ControllerHarness, where the peer's scripted answers stand for the service and the
    // token's value is not checked against a real account.
    MethodChannel(&messenger, QStringLiteral("quil/credentials"))
        .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
            co_return MethodResult::success(EncodableValue("token"));
        });
}

// The fake player loads nothing from it.
const QUrl kStream(QStringLiteral("http://127.0.0.1:9/stream"));

// Built from a fresh SyncConflict, so the comparisons follow the wording of the error instead of
// repeating it.
QString conflictText() {
    return SyncConflict().text();
}

} // namespace

// Qt Test runs the private slots in order and pairs each one with the slot of the same name ending
// in _data, whose rows it runs one by one. The tests share one server, so they are kept apart by a
// fresh account per signIn() and by clearing injected faults after each run.
class TestRadioControllerLibrary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void twoDevicesEditOfflineMeetAConflictAndResolve_data();
    void twoDevicesEditOfflineMeetAConflictAndResolve();
    void changesArePushedTenMinutesAfterTheLastOne();
    void offlineBackgroundPushIsRetriedEveryThirtySeconds();
    void backgroundPushThatMeetsAConflictStopsAutomaticSyncs();
    void listeningTimeIsCommittedInWholeSeconds();
    void recentPlaysAreStagedNewestFirst();
    void failedRecentPlayOnlySetsTheBanner();
    void signedOutEditsAreRefusedButTheLocalSortStays();
    void localSortIsKeptInTheAccountCache();
    void groupRefusalsComeInOrder_data();
    void groupRefusalsComeInOrder();
    void badStateAnswersChangeNothing_data();
    void badStateAnswersChangeNothing();
    void unreadableAccountCacheIsLeftAsItIs_data();
    void unreadableAccountCacheIsLeftAsItIs();

private:
    /// Registers a fresh account on the stand-in and gives each device a session token.
    void signIn(std::initializer_list<Device *> devices);
    // Real catalogue ids are needed where the service has to supply the stations that a document
    // refers to. An index beyond the catalogue throws from at().
    [[nodiscard]] std::string stationId(std::size_t index) const {
        return server_->catalogue().stations().at(index).id;
    }
    // Only the account document's path fails, with status 503; sign-in and the other calls still
    // work. The fault sits on the shared server, so it hits each device of the test and lasts
    // until clearFaults().
    void goOffline() {
        server_->injectFault(Json{{"kind", "status"}, {"status", 503}, {"path", "*/me/state"}});
    }

    std::unique_ptr<StandinServer> server_;
    // Counts sign-ins over the whole run, so that no two tests register the same account and find
    // each other's documents.
    int accounts_ = 0;
};

// The language is pinned because several tests compare against literal English messages, and test
// mode keeps standard paths away from the user's own files.
void TestRadioControllerLibrary::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    l10n::setLanguageOverride(QStringLiteral("en"));
    server_ = std::make_unique<StandinServer>(cheapHashingStandin());
    server_->start();
}

void TestRadioControllerLibrary::cleanupTestCase() {
    server_.reset();
}

// Qt Test calls this after each test function and each data row, also after a failed one, so a
// fault left in place by an early return does not reach the next run.
void TestRadioControllerLibrary::cleanup() {
    server_->clearFaults();
}

// The first device registers the account and the others log in with the same credentials, so that
// all share one document but each holds the token from its own answer. Call it before start(),
// which is when the token gets read.
void TestRadioControllerLibrary::signIn(std::initializer_list<Device *> devices) {
    const std::string email = "library" + std::to_string(++accounts_) + "@example.org";
    const Json client = loginClientMetadata();
    const Json registration{{"account", email},
                            {"password", "library password"},
                            {"clientOs", client["clientOs"]},
                            {"clientVersion", client["clientVersion"]},
                            {"nickname", "Library"}};
    const Json login{{"account", email}, {"password", "library password"}};
    RadioApi api(server_->url());
    bool registered = false;
    for (Device *device : devices) {
        // The closure is a temporary holding references. That works because runCoroutine() waits
        // for the task, so the closure and the captured locals outlive each suspension.
        runCoroutine([&]() -> QCoro::Task<> {
            const Json answer = co_await api.call(QStringLiteral("POST"),
                                                  registered ? QStringLiteral("auth/login")
                                                             : QStringLiteral("auth/register"),
                                                  registered ? login : registration);
            device->token = answer["token"].get<std::string>();
        }());
        registered = true;
    }
}

void TestRadioControllerLibrary::twoDevicesEditOfflineMeetAConflictAndResolve_data() {
    QTest::addColumn<bool>("keepLocal");
    QTest::newRow("keep this device") << true;
    QTest::newRow("use the cloud") << false;
}

// Device a pushes first and takes the cloud document from revision 0 to 1. Device b still builds
// on revision 0, so its own push meets a conflict, which is then resolved in favour of either side
// according to the row.
void TestRadioControllerLibrary::twoDevicesEditOfflineMeetAConflictAndResolve() {
    QFETCH(bool, keepLocal);
    Device a(server_->url());
    Device b(server_->url());
    signIn({&a, &b});
    const QString first = QString::fromStdString(stationId(0));
    const QString second = QString::fromStdString(stationId(1));
    const Station firstStation = testcontroller::streamStation(first, QUrl());
    const Station secondStation = testcontroller::streamStation(second, QUrl());
    a.start();
    b.start();
    QVERIFY(a.controller->session().account());
    QVERIFY(b.controller->session().account());
    QCOMPARE(a.controller->documents().revision(), std::int64_t(0));

    // Both edit while the service cannot be reached.
    goOffline();
    QString groupId;
    runCoroutine([&]() -> QCoro::Task<> {
        // The edits succeed although the service fails, since they are staged locally. Only the
        // explicit refresh further down reports the failure.
        co_await a.controller->toggleFavorite(firstStation);
        co_await b.controller->toggleFavorite(secondStation);
        groupId =
            co_await b.controller->documents().createFavoriteGroup(QStringLiteral("  Night  "));
        // Puts b's favorite into the new group, so the test can later tell whether the group
        // membership travels with the winning document.
        co_await b.controller->documents().moveFavoriteToGroup(second, groupId);
        const QString offline =
            co_await failureText<ApiException>(a.controller->documents().refreshState());
        CO_VERIFY(offline != QStringLiteral("<no failure>"));
    }());
    QVERIFY(a.controller->documents().offline());
    QVERIFY(a.controller->documents().syncEngine()->pending());
    // The clock has not moved, so the id is its start time in microseconds.
    QCOMPARE(groupId, QStringLiteral("group-1700000000000000"));

    // A restart brings the pending changes back.
    a.start();
    // The service is still failing at this point, so the pending change can only have come from
    // the device's own cache.
    QVERIFY(a.controller->documents().syncEngine()->pending());
    QCOMPARE(favoriteIds(*a.controller), QStringList{first});
    server_->clearFaults();

    runCoroutine([&]() -> QCoro::Task<> {
        // The order decides who meets the conflict: a has to push before b, whose change is then
        // based on an outdated revision.
        co_await a.controller->documents().refreshState();
        CO_COMPARE(co_await failureText<SyncConflict>(b.controller->documents().refreshState()),
                   conflictText());
    }());
    QCOMPARE(a.controller->documents().revision(), std::int64_t(1));
    QVERIFY(!a.controller->documents().offline());
    QVERIFY(b.controller->documents().hasConflict());
    // Meeting the conflict must not replace the local document: b still shows its own favorite,
    // not the one a pushed.
    QCOMPARE(favoriteIds(*b.controller), QStringList{second});

    // The conflict survives a restart, with the local changes, and refuses edits.
    b.start();
    // The service answers again by now, so this also shows that a start does not resolve a stored
    // conflict by itself.
    QVERIFY(b.controller->documents().hasConflict());
    QCOMPARE(b.controller->error(), std::optional<QString>(conflictText()));
    QCOMPARE(favoriteIds(*b.controller), QStringList{second});
    QVERIFY(b.controller->documents().favoriteGroupExists(groupId));
    runCoroutine([&]() -> QCoro::Task<> {
        CO_COMPARE(co_await failureText<SyncConflict>(b.controller->documents().renameFavoriteGroup(
                       groupId, QStringLiteral("Late"))),
                   conflictText());
        CO_COMPARE(co_await failureText<SyncConflict>(b.controller->toggleFavorite(firstStation)),
                   conflictText());
        // With keepLocal the document of b overwrites the cloud's; without it b drops its edits
        // and takes the cloud's document.
        co_await b.controller->documents().resolveConflict(keepLocal);
    }());
    QVERIFY(!b.controller->documents().hasConflict());
    QVERIFY(!b.controller->documents().syncEngine()->pending());
    QVERIFY(!b.controller->error());
    // Device a learns of the outcome only by asking, so it has to refresh before the two are
    // compared.
    runCoroutine(a.controller->documents().refreshState());

    const QStringList winner = keepLocal ? QStringList{second} : QStringList{first};
    QCOMPARE(favoriteIds(*b.controller), winner);
    QCOMPARE(favoriteIds(*a.controller), winner);
    QCOMPARE(b.controller->documents().favoriteGroupExists(groupId), keepLocal);
    QCOMPARE(a.controller->documents().favoriteGroupExists(groupId), keepLocal);
    // Keeping the local document is one more push, from revision 1 to 2. Taking the cloud's
    // document writes nothing there, so the revision stays 1.
    QCOMPARE(b.controller->documents().revision(), keepLocal ? std::int64_t(2) : std::int64_t(1));
    QCOMPARE(a.controller->documents().revision(), b.controller->documents().revision());
    // The refreshed lists hold the stations the cloud document refers to.
    QCOMPARE(testcontroller::stationIds(a.controller->favorites()), winner);
    // The group was made on b alone, so it exists only when b's document won. Its name was given
    // as "  Night  " and is stored without the surrounding spaces.
    if (keepLocal) {
        QCOMPARE(testcontroller::stationIds(a.controller->favoritesInGroup(groupId)), winner);
        QCOMPARE(a.controller->documents().favoriteGroups()[0]["name"], Json("Night"));
    }
    // The cache has to forget the conflict as well, or the next start would bring it back.
    const Json stored = b.accountCache();
    QCOMPARE(stored["pending"], Json(false));
    QCOMPARE(stored["conflict"], Json(nullptr));
}

void TestRadioControllerLibrary::changesArePushedTenMinutesAfterTheLastOne() {
    Device a(server_->url());
    signIn({&a});
    a.start();
    const QString first = QString::fromStdString(stationId(0));
    runCoroutine([&]() -> QCoro::Task<> {
        co_await a.controller->toggleFavorite(testcontroller::streamStation(first, QUrl()));
        co_await a.controller->documents().setFavoriteView(QStringLiteral("grid"));
        co_await a.controller->documents().setFavoriteSort(QStringLiteral("added"));
    }());
    // delaysOf() lists each delay requested for the named timer. Three edits give three entries of
    // 600 s, so each edit starts the ten minutes anew instead of keeping the first deadline.
    QCOMPARE(a.clock->delaysOf(QStringLiteral("deferredSyncTimer")),
             (QList<std::chrono::milliseconds>{600s, 600s, 600s}));
    // The 30-second tick stays idle while the background sync waits.
    QVERIFY(a.clock->fire(QStringLiteral("syncRetryTimer")));
    // The second entry is the tick arming itself again, which proves that it ran. Without this
    // wait the checks below could pass before it had done anything.
    QTRY_COMPARE(a.clock->delaysOf(QStringLiteral("syncRetryTimer")).size(), 2);
    QVERIFY(!a.controller->activity().syncing());
    QCOMPARE(a.controller->documents().revision(), std::int64_t(0));
    QVERIFY(a.controller->documents().syncEngine()->pending());

    QSignalSpy changes(a.controller.get(), &RadioController::changed);
    QVERIFY(a.clock->fire(QStringLiteral("deferredSyncTimer")));
    QTRY_VERIFY(!a.controller->documents().syncEngine()->pending());
    // Three edits end up in one push: the revision goes from 0 to 1, not to 3.
    QCOMPARE(a.controller->documents().revision(), std::int64_t(1));
    QVERIFY(!changes.isEmpty());
    QCOMPARE(a.controller->documents().state()["settings"]["favoriteView"], Json("grid"));
    QCOMPARE(a.controller->documents().state()["settings"]["favoriteSort"], Json("added"));
    // Nothing is left for the 30-second tick.
    QVERIFY(a.clock->fire(QStringLiteral("syncRetryTimer")));
    QTRY_COMPARE(a.clock->delaysOf(QStringLiteral("syncRetryTimer")).size(), 3);
    // A tick that pushed again without a pending change would have raised the revision to 2.
    QCOMPARE(a.controller->documents().revision(), std::int64_t(1));
}

void TestRadioControllerLibrary::offlineBackgroundPushIsRetriedEveryThirtySeconds() {
    Device a(server_->url());
    signIn({&a});
    a.start();
    // Made before the spy exists, so that the notifications of the edit itself are not counted
    // against the silent push.
    runCoroutine(a.controller->documents().setFavoriteView(QStringLiteral("grid")));
    goOffline();

    QSignalSpy changes(a.controller.get(), &RadioController::changed);
    QVERIFY(a.clock->fire(QStringLiteral("deferredSyncTimer")));
    QTRY_VERIFY(a.controller->documents().offline());
    QTRY_VERIFY(!a.controller->activity().syncing());
    // A background failure stays quiet: the device is marked offline, but no change is announced
    // and no error is shown. The user did not ask for this sync.
    QVERIFY(changes.isEmpty());
    QVERIFY(!a.controller->error());
    QVERIFY(a.controller->documents().syncEngine()->pending());

    // The tick retries silently while offline, and re-arms for another 30 seconds.
    // The tick runs on the next turn of the event loop: wait for it before waiting for its sync.
    QVERIFY(a.clock->fire(QStringLiteral("syncRetryTimer")));
    QTRY_COMPARE(a.clock->delaysOf(QStringLiteral("syncRetryTimer")).size(), 2);
    QTRY_VERIFY(!a.controller->activity().syncing());
    QVERIFY(!a.controller->error());
    QVERIFY(a.controller->documents().offline());

    server_->clearFaults();
    // With the service back, the same tick delivers the change. The deferred timer is not needed
    // again.
    QVERIFY(a.clock->fire(QStringLiteral("syncRetryTimer")));
    QTRY_VERIFY(!a.controller->documents().syncEngine()->pending());
    QVERIFY(!a.controller->documents().offline());
    QCOMPARE(a.controller->documents().revision(), std::int64_t(1));
    const auto delays = a.clock->delaysOf(QStringLiteral("syncRetryTimer"));
    QVERIFY(std::all_of(delays.begin(), delays.end(), [](auto delay) { return delay == 30s; }));
}

void TestRadioControllerLibrary::backgroundPushThatMeetsAConflictStopsAutomaticSyncs() {
    Device a(server_->url());
    Device b(server_->url());
    signIn({&a, &b});
    a.start();
    b.start();
    runCoroutine([&]() -> QCoro::Task<> {
        co_await a.controller->documents().setFavoriteView(QStringLiteral("grid"));
        // The explicit refresh pushes a's change at once and moves the cloud to revision 1, while
        // b still holds revision 0.
        co_await a.controller->documents().refreshState();
        co_await b.controller->documents().setFavoriteSort(QStringLiteral("added"));
    }());

    QSignalSpy changes(b.controller.get(), &RadioController::changed);
    QVERIFY(b.clock->fire(QStringLiteral("deferredSyncTimer")));
    QTRY_VERIFY(b.controller->documents().hasConflict());
    QTRY_VERIFY(!b.controller->activity().syncing());
    // Unlike an offline failure, a conflict in the background is shown to the user, with an error
    // and a change notification, because only the user can choose a side.
    QCOMPARE(b.controller->error(), std::optional<QString>(conflictText()));
    QVERIFY(!b.controller->documents().offline());
    QVERIFY(!changes.isEmpty());

    // The 30-second tick leaves the conflict to the user.
    const auto revision = b.controller->documents().revision();
    QVERIFY(b.clock->fire(QStringLiteral("syncRetryTimer")));
    QTRY_COMPARE(b.clock->delaysOf(QStringLiteral("syncRetryTimer")).size(), 2);
    QVERIFY(b.controller->documents().hasConflict());
    QCOMPARE(b.controller->documents().revision(), revision);
    QCOMPARE(b.controller->documents().state()["settings"]["favoriteSort"], Json("added"));
}

// Follows one favorite through ticks with a fraction left over, a switch to a station that is not
// a favorite, and a removal. Only whole seconds reach playSeconds; the remainder waits for the
// next tick.
void TestRadioControllerLibrary::listeningTimeIsCommittedInWholeSeconds() {
    Device a(server_->url());
    signIn({&a});
    a.start();
    const Station station =
        testcontroller::streamStation(QString::fromStdString(stationId(0)), kStream);
    const Station other =
        testcontroller::streamStation(QString::fromStdString(stationId(1)), kStream);
    runCoroutine(a.controller->toggleFavorite(station));
    // Completing loads at once lets play() return without further steering. The ready and playing
    // state is then reported by hand, and it is from there that the clock advances count as
    // listening.
    const auto play = [&a](const Station &target) {
        a.player->setLoadsCompleteAtOnce(true);
        runCoroutine(a.controller->play(target, {target}));
        a.player->setState(PlayerState{true, ProcessingState::Ready});
    };
    // Reads the first favorite, so it relies on the station being the only one, also after it is
    // removed and added again.
    const auto playSeconds = [&a] {
        return a.controller->documents().state()["favorites"][0]["playSeconds"].get<std::int64_t>();
    };
    // Fires the 10-minute tick and waits until it has run and armed the next one.
    const auto checkpoint = [&a] {
        // Counted before firing, because comparing with a fixed number would depend on how often
        // play() has armed the timer so far.
        const auto ticks = a.clock->delaysOf(QStringLiteral("listeningCheckpointTimer")).size();
        QVERIFY(a.clock->fire(QStringLiteral("listeningCheckpointTimer")));
        QTRY_COMPARE(a.clock->delaysOf(QStringLiteral("listeningCheckpointTimer")).size(),
                     ticks + 1);
        QTRY_VERIFY(!a.controller->activity().syncing());
    };

    play(station);
    // 2,500 ms hold two whole seconds, so 2 is committed and 500 ms remain.
    a.clock->advance(2500ms);
    checkpoint();
    QTRY_COMPARE(playSeconds(), std::int64_t(2));
    // 500 ms carry over to the next tick: 1,100 ms then.
    a.clock->advance(600ms);
    checkpoint();
    QTRY_COMPARE(playSeconds(), std::int64_t(3));
    QCOMPARE(a.clock->delaysOf(QStringLiteral("listeningCheckpointTimer")).last(), 600s);
    // The commits left the running background sync where it was.
    const auto deferred = a.clock->delaysOf(QStringLiteral("deferredSyncTimer"));

    // A station that is not a favorite accrues nothing.
    play(other);
    a.clock->advance(5000ms);
    checkpoint();
    QCOMPARE(playSeconds(), std::int64_t(3));
    QCOMPARE(a.clock->delaysOf(QStringLiteral("deferredSyncTimer")).size(),
             deferred.size() + 1); // the recent play of the other station only

    // Removing the favorite drops its uncommitted time.
    play(station);
    // These 1,500 ms are not committed by a tick before the favorite goes away.
    a.clock->advance(1500ms);
    runCoroutine(a.controller->toggleFavorite(station));
    // Adding the station again creates a new entry that starts from zero seconds.
    runCoroutine(a.controller->toggleFavorite(station));
    // One millisecond short of a second, so leftovers would show: with the earlier 1,500 ms the
    // total would be 2,499 ms and the tick would commit 2 instead of nothing.
    a.clock->advance(999ms);
    checkpoint();
    QCOMPARE(playSeconds(), std::int64_t(0));
}

void TestRadioControllerLibrary::recentPlaysAreStagedNewestFirst() {
    Device a(server_->url());
    signIn({&a});
    a.start();
    QList<Station> played;
    for (std::size_t i = 0; i < 3; ++i) {
        played.append(testcontroller::streamStation(QString::fromStdString(stationId(i)), kStream));
    }
    a.player->setLoadsCompleteAtOnce(true);
    // Playing 0, 1, 2 and then 0 again makes the first station a duplicate. It moves to the front
    // instead of being listed twice, which leaves three entries in the order 0, 2, 1.
    for (const Station &station : {played[0], played[1], played[2], played[0]}) {
        // Gives each play its own timestamp. The last play is the fourth advance, hence playedAt
        // ends in 4.
        a.clock->advance(1s);
        runCoroutine(a.controller->play(station, played));
    }
    const Json recent = a.controller->documents().state()["recent"];
    QCOMPARE(recent.size(), std::size_t(3));
    QCOMPARE(recent[0]["stationId"], Json(stationId(0)));
    QCOMPARE(recent[0]["playedAt"], Json(1'700'000'004));
    QCOMPARE(recent[1]["stationId"], Json(stationId(2)));
    QCOMPARE(recent[2]["stationId"], Json(stationId(1)));
    // Each play restarted the background sync.
    QCOMPARE(a.clock->delaysOf(QStringLiteral("deferredSyncTimer")).size(), 4);
    // The document holds only station ids; after the refresh recent() returns the stations
    // themselves, in the document's order.
    runCoroutine(a.controller->documents().refreshState());
    const QStringList newestFirst{played[0].id(), played[2].id(), played[1].id()};
    QCOMPARE(testcontroller::stationIds(a.controller->recent()), newestFirst);
    // The account cache keeps the stations the document refers to, for the next start.
    const Json cache = a.accountCache();
    QStringList cachedStations;
    for (const Json &station : cache["stations"]) {
        cachedStations.append(QString::fromStdString(station["id"].get<std::string>()));
    }
    QCOMPARE(cachedStations, newestFirst);
}

// The station plays on when its play cannot be recorded; the banner says why.
void TestRadioControllerLibrary::failedRecentPlayOnlySetsTheBanner() {
    // The harness is used here because its preferences can be told to refuse writes.
    ControllerHarness h;
    RadioController &controller = h.start();
    h.playHost();
    answerWithSavedToken(h.messenger);
    // The answers have to be in place before initialize(), which asks for the account, the
    // disabled items and the document.
    h.peer.answer("GET me", Json{{"id", 7}});
    h.peer.answer("GET catalog/disabled", Json{{"items", Json::array()}});
    h.peer.answer("GET me/state", Json{{"revision", 3}, {"state", emptyState()}});
    runCoroutine(controller.initialize(), 20s);
    // Confirms that an account document is loaded, so the play below has somewhere to be recorded.
    QVERIFY(controller.documents().syncEngine());

    // Set only after start-up, so that the cache written while initializing is not refused and the
    // play's own write is the first to fail.
    h.preferences.refuseWrites = true;
    h.player->setLoadsCompleteAtOnce(true);
    const Station station = testcontroller::streamStation(QStringLiteral("a"), kStream);
    runCoroutine(controller.play(station, QList<Station>{station}));
    QVERIFY(h.player->playing());
    QVERIFY(controller.playback().playbackWanted());
    const QString banner = controller.error().value_or(QStringLiteral("<none>"));
    QVERIFY2(banner.startsWith(QStringLiteral("Playing, but history sync failed: ")) &&
                 banner.contains(QStringLiteral("Failed to save settings cache")),
             qPrintable(banner));
    // The entry is not kept in memory when it cannot be stored, so the document and the cache do
    // not drift apart.
    QCOMPARE(controller.documents().state()["recent"], Json::array());
    QVERIFY(!controller.activity().syncing());
}

void TestRadioControllerLibrary::signedOutEditsAreRefusedButTheLocalSortStays() {
    Device a(server_->url());
    // No signIn() came first, so the credentials handler answers null and the controller starts
    // without an account.
    RadioController &controller = a.start();
    const Station station = testcontroller::streamStation(QStringLiteral("x"), QUrl());
    QSignalSpy changes(&controller, &RadioController::changed);
    runCoroutine([&]() -> QCoro::Task<> {
        const QString signIn = LoginRequiredException().text();
        CO_COMPARE(co_await failureText<LoginRequiredException>(controller.toggleFavorite(station)),
                   signIn);
        // "name" is a sort that belongs to the synced document and therefore needs an account,
        // while "duration" below is kept on the device and is accepted signed out.
        CO_COMPARE(co_await failureText<LoginRequiredException>(
                       controller.documents().setFavoriteSort(QStringLiteral("name"))),
                   signIn);
        CO_COMPARE(
            co_await failureText<LoginRequiredException>(controller.documents().refreshState()),
            signIn);
        // Completes without an exception although there is no account and no conflict; it simply
        // has no effect.
        co_await controller.documents().resolveConflict(true);
        co_await controller.documents().setFavoriteSort(QStringLiteral("duration"));
    }());
    QCOMPARE(controller.documents().favoriteSort(), QStringLiteral("duration"));
    // The one notification belongs to the accepted local sort. The refused calls and the idle
    // resolveConflict() announce nothing.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(controller.documents().state(), emptyState());

    // Nothing of it was stored: the account loaded at the next start has the synced sort.
    signIn({&a});
    a.start();
    QVERIFY(a.controller->session().account());
    QCOMPARE(a.controller->documents().favoriteSort(), QStringLiteral("manual"));
}

// A local sort is saved beside the document as an override. Choosing a synced sort afterwards
// removes the override, so that the document's value counts again.
void TestRadioControllerLibrary::localSortIsKeptInTheAccountCache() {
    Device a(server_->url());
    signIn({&a});
    a.start();
    runCoroutine(a.controller->documents().setFavoriteSort(QStringLiteral("duration")));
    QCOMPARE(a.accountCache()["favoriteSortOverride"], Json("duration"));
    // The override is not part of the document, so there is nothing to send to the service.
    QVERIFY(!a.controller->documents().syncEngine()->pending());

    a.start();
    QCOMPARE(a.controller->documents().favoriteSort(), QStringLiteral("duration"));
    QCOMPARE(a.controller->documents().favoriteSortOverride(),
             std::optional<QString>(QStringLiteral("duration")));

    runCoroutine(a.controller->documents().setFavoriteSort(QStringLiteral("name")));
    QCOMPARE(a.controller->documents().favoriteSort(), QStringLiteral("name"));
    QVERIFY(!a.accountCache().contains("favoriteSortOverride"));
    QCOMPARE(a.accountCache()["state"]["settings"]["favoriteSort"], Json("name"));
}

// Each operation is a command of words separated by spaces, and %1 is replaced by the id of the
// "Talk" group. The rows fix which check answers first when several would refuse.
void TestRadioControllerLibrary::groupRefusalsComeInOrder_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("text");
    const QString signIn = QStringLiteral("Please sign in first");
    // Splitting "create  " gives "create" and two empty words, which join to a single space. That
    // is blank once trimmed, so the name is refused before the missing sign-in is noticed.
    QTest::newRow("bad name before signing in")
        << "create  " << false << "Group names must be 1–40 characters";
    QTest::newRow("good name signed out") << "create Jazz" << false << signIn;
    QTest::newRow("duplicate name ignoring case")
        << "create NIGHT" << true << "A group with this name already exists";
    QTest::newRow("rename default")
        << "rename default X" << true << "The default group cannot be renamed";
    // Renames "Talk" to "night", which collides with "Night" because case is ignored.
    QTest::newRow("rename to another group's name")
        << "rename %1 night" << true << "A group with this name already exists";
    QTest::newRow("delete default")
        << "delete default" << true << "The default group cannot be deleted";
    QTest::newRow("delete a missing group") << "delete group-9" << true << "Group not found";
    // The group is checked before the sign-in, so the refusal names the group although nobody is
    // signed in.
    QTest::newRow("move to a missing group signed out")
        << "move x group-9" << false << "Group not found";
    QTest::newRow("unsupported sort") << "sort size" << true << "Unsupported favorite sort";
    QTest::newRow("unsupported view") << "view cards" << true << "Unsupported favorite view";
    // The account has no favorites, so neither index points at an entry of the default group.
    QTest::newRow("reorder out of range")
        << "reorder default 0 3" << true << "Favorite index out of range";
}

void TestRadioControllerLibrary::groupRefusalsComeInOrder() {
    QFETCH(QString, operation);
    QFETCH(bool, signedIn);
    QFETCH(QString, text);
    Device a(server_->url());
    if (signedIn) {
        signIn({&a});
    }
    RadioController &controller = a.start();
    QString night;
    QString talk;
    if (signedIn) {
        runCoroutine([&]() -> QCoro::Task<> {
            night = co_await controller.documents().createFavoriteGroup(QStringLiteral("Night"));
            talk = co_await controller.documents().createFavoriteGroup(QStringLiteral("Talk"));
        }());
    }
    if (signedIn) {
        // Two groups made within one millisecond still get two ids.
        QCOMPARE(night, QStringLiteral("group-1700000000000000"));
        QCOMPARE(talk, QStringLiteral("group-1700000000000001"));
    }
    // Taken after both groups exist, so the comparison at the end shows the effect of the refused
    // operation alone.
    const AccountState before = controller.documents().state();
    // Empty parts are kept by split(), which the blank group name depends on. The copy leaves the
    // fetched operation unchanged.
    const QStringList words = QString(operation).replace(QStringLiteral("%1"), talk).split(u' ');
    QString failure;
    runCoroutine([&]() -> QCoro::Task<> {
        // Named, so that its captures outlive the task's suspensions.
        const auto operate = [&]() -> QCoro::Task<> {
            if (words[0] == QLatin1String("create")) {
                (void)co_await controller.documents().createFavoriteGroup(words.mid(1).join(u' '));
            } else if (words[0] == QLatin1String("rename")) {
                co_await controller.documents().renameFavoriteGroup(words[1], words[2]);
            } else if (words[0] == QLatin1String("delete")) {
                co_await controller.documents().deleteFavoriteGroup(words[1]);
            } else if (words[0] == QLatin1String("move")) {
                co_await controller.documents().moveFavoriteToGroup(words[1], words[2]);
            } else if (words[0] == QLatin1String("sort")) {
                co_await controller.documents().setFavoriteSort(words[1]);
            } else if (words[0] == QLatin1String("view")) {
                co_await controller.documents().setFavoriteView(words[1]);
            } else {
                // What remains is "reorder", with the group and the two indexes as its words.
                co_await controller.documents().reorderFavoritesInGroup(words[1], words[2].toInt(),
                                                                        words[3].toInt());
            }
        };
        // Catches each standard exception, because the refusals come in different types. The text
        // compared is therefore what().
        failure = co_await failureText<std::exception>(operate());
    }());
    QCOMPARE(failure, text);
    QCOMPARE(controller.documents().state(), before);
    // A refusal must also end the activity, or the app would keep showing a sync that is not
    // running.
    QVERIFY(!controller.activity().syncing());
}

// Each row spoils one part of an otherwise valid answer, once for a plain fetch and once for the
// reply to a push. Where a revision can be read it is 4, above the 3 already held, so an answer
// accepted by mistake would show.
void TestRadioControllerLibrary::badStateAnswersChangeNothing_data() {
    QTest::addColumn<bool>("pending");
    QTest::addColumn<Json>("answer");
    const Json document = emptyState();
    for (const bool pending : {false, true}) {
        const char *path = pending ? "push" : "pull";
        QTest::addRow("%s: revision as text", path)
            << pending << Json{{"revision", "4"}, {"state", document}};
        QTest::addRow("%s: revision real", path)
            << pending << Json{{"revision", 4.5}, {"state", document}};
        QTest::addRow("%s: revision missing", path) << pending << Json{{"state", document}};
        QTest::addRow("%s: state as list", path)
            << pending << Json{{"revision", 4}, {"state", Json::array()}};
        QTest::addRow("%s: state null", path)
            << pending << Json{{"revision", 4}, {"state", nullptr}};
        // The text would parse as an object, but a string in this place has to be refused and not
        // parsed a second time.
        QTest::addRow("%s: state as text", path)
            << pending << Json{{"revision", 4}, {"state", "{}"}};
    }
}

void TestRadioControllerLibrary::badStateAnswersChangeNothing() {
    QFETCH(bool, pending);
    QFETCH(Json, answer);
    ControllerHarness h;
    ControllerHarness::Setup setup;
    // With the stepped clock the background sync does not start by itself, so the refreshState()
    // below is the sync under test.
    setup.clock = std::make_unique<SteppedClock>();
    RadioController &controller = h.start(std::move(setup));
    h.playHost();
    answerWithSavedToken(h.messenger);
    AccountState cloud = emptyState();
    // Makes the good document differ from an empty one. A controller that fell back to
    // emptyState() after a bad answer would otherwise pass unnoticed.
    cloud["settings"]["favoriteSort"] = "name";
    h.peer.answer("GET me", Json{{"id", 7}});
    h.peer.answer("GET catalog/disabled", Json{{"items", Json::array()}});
    h.peer.answer("GET me/state", Json{{"revision", 3}, {"state", cloud}});
    runCoroutine(controller.initialize(), 20s);
    QCOMPARE(controller.documents().revision(), std::int64_t(3));
    if (pending) {
        // A pending edit makes the refresh send the document with PUT, so the bad answer is
        // scripted for that call. Without an edit it only fetches, and the bad answer goes on GET.
        runCoroutine(controller.documents().setFavoriteView(QStringLiteral("grid")));
        h.peer.answer("PUT me/state", answer);
    } else {
        h.peer.answer("GET me/state", answer);
    }
    const QString cacheKey =
        QStringLiteral("radio-") + controller.api().origin() + QStringLiteral("-7");
    // Captured after the edit, so in the push rows the stored text already holds the staged change
    // that has to survive.
    const auto storedBefore = h.preferences.values.value(cacheKey);
    const AccountState documentBefore = controller.documents().state();

    runCoroutine([&]() -> QCoro::Task<> {
        // Text starting with "<no" is the marker for success, so this demands a SyncFormatError.
        CO_VERIFY(!(co_await failureText<SyncFormatError>(controller.documents().refreshState()))
                       .startsWith(QLatin1String("<no")));
    }());
    QCOMPARE(controller.documents().state(), documentBefore);
    QCOMPARE(controller.documents().revision(), std::int64_t(3));
    // A push whose reply cannot be read does not count as done: the change stays pending for a
    // later sync.
    QCOMPARE(controller.documents().syncEngine()->pending(), pending);
    QCOMPARE(h.preferences.values.value(cacheKey), storedBefore);
    // The service did answer, so a malformed reply is not treated as being unreachable.
    QVERIFY(!controller.documents().offline());
    QVERIFY(!controller.activity().syncing());
}

// The first text breaks off and is not JSON at all; the others parse but hold a wrong type at the
// top, in the state, in the revision or in the settings.
void TestRadioControllerLibrary::unreadableAccountCacheIsLeftAsItIs_data() {
    QTest::addColumn<QString>("cached");
    QTest::newRow("not JSON") << QStringLiteral("{\"state\": {");
    QTest::newRow("a list") << QStringLiteral("[]");
    QTest::newRow("state as list") << QStringLiteral("{\"state\": []}");
    QTest::newRow("revision as text") << QStringLiteral("{\"revision\": \"2\"}");
    QTest::newRow("settings as text") << QStringLiteral("{\"state\": {\"settings\": \"x\"}}");
}

void TestRadioControllerLibrary::unreadableAccountCacheIsLeftAsItIs() {
    QFETCH(QString, cached);
    ControllerHarness h;
    RadioController &controller = h.start();
    h.playHost();
    answerWithSavedToken(h.messenger);
    const QString cacheKey =
        QStringLiteral("radio-") + controller.api().origin() + QStringLiteral("-7");
    // Stored before initialize(), under the key that account id 7 leads to.
    h.preferences.values.insert(cacheKey, cached);
    h.peer.answer("GET me", Json{{"id", 7}});
    // Scripted although it should not be requested. A controller that fetched the document anyway
    // would get a good answer and be caught by the checks below.
    h.peer.answer("GET me/state", Json{{"revision", 3}, {"state", emptyState()}});
    runCoroutine(controller.initialize(), 20s);

    // The start-up ends ready with an error shown, but without a sync engine, so nothing can push
    // an empty document over the account's real one or overwrite the cache.
    QVERIFY(controller.error());
    QVERIFY(controller.ready());
    QVERIFY(!controller.documents().syncEngine());
    QCOMPARE(controller.documents().state(), emptyState());
    runCoroutine([&]() -> QCoro::Task<> {
        // Without a loaded document an edit is refused in the same way as for a signed-out user,
        // although the account itself was answered.
        CO_VERIFY(!(co_await failureText<LoginRequiredException>(controller.toggleFavorite(
                        testcontroller::streamStation(QStringLiteral("a"), QUrl()))))
                       .startsWith(QLatin1String("<no")));
    }());
    // Nothing was sent for the document, and the stored text is still there to be read later.
    for (const auto &request : h.peer.requests()) {
        QVERIFY(request.path != "me/state");
    }
    QCOMPARE(h.preferences.values.value(cacheKey), cached);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRadioControllerLibrary)
#include "tst_radio_controller_library.moc"
