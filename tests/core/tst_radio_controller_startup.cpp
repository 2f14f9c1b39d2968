/*
 * Drives a real RadioController through its start-up against a scripted cloud service, a fake
 * audio player, a held or hurried clock and an in-memory preferences store, and checks what it
 * shows, asks for and stores. A test first calls start(), because the preference keys contain the
 * origin taken from the running controller, then fills preferences and scripts replies, and last
 * runs initialize(). Replies marked as held stay unanswered until the peer is released, which lets
 * a test look at the controller halfway through its start. Each test builds its own harness, so no
 * cached data or scripted answer passes from one to another.
 */
#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "core/api/radio_api.h"
#include "core/radio_controller.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "platform/latch.h"
#include "platform/testing/fake_audio_player.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/core/support/controller_harness.h"
#include "tests/core/support/hurried_clock.h"
#include "tests/core/support/station_builder.h"
#include "tests/support/cloud_api_peer.h"
#include "tests/support/coro_test.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// The LL suffix makes the product 64-bit, and the multiples taken later need that: 29 days are
// 2,505,600,000 ms, more than a 32-bit int holds.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// The logo path is built from the id, so "c1" gets "03/c1.png", and the language list is empty
// rather than left to the builder.
Json stationJson(const std::string &id) {
    return teststations::json(id, {.logo = "03/" + id + ".png", .languages = Json::array()});
}

// Keeps the order of the ids, which the tests compare later. Starting from Json::array() makes an
// empty input give [] and not null.
Json items(const std::vector<std::string> &ids) {
    Json list = Json::array();
    for (const auto &id : ids) {
        list.push_back(stationJson(id));
    }
    return list;
}

// A controller on a fake player against the scripted cloud peer, on preferences that outlive
// it, so a second one plays the next start of the app.
class Harness : public ControllerHarness {
public:
    // Can be called again on the same harness: the preferences and the peer with its request count
    // stay, and only the controller is new. Takes the setup by value because it may own a clock,
    // which is moved on to the base.
    RadioController &start(Setup setup = {}) {
        ControllerHarness::start(std::move(setup));
        // This side plays the host from here on.
        playHost([this](MethodCall call) -> QCoro::Task<MethodResult> {
            // The flag is read when the call arrives, not when the handler is installed, so a test
            // may set it at any time before initialize().
            if (hostControlsFail && call.method == QLatin1String("ready")) {
                co_return MethodResult::error(QStringLiteral("controls"),
                                              QStringLiteral("No media keys"));
            }
            // An empty array in answer to "ready" means the host has no launch event to hand over,
            // so a plain start plays nothing.
            co_return MethodResult::success(EncodableValue::array());
        });
        return *controller;
    }

    // For tests that need no look at the half-done start. Where a reply is held that the start
    // waits for, the test keeps the task itself and releases the peer before running it to its
    // end.
    void initialize() { runCoroutine(controller->initialize(), 20s); }

    // Needs a running controller, since the key ends in the API origin. Browse caches of different
    // services are thereby kept apart.
    [[nodiscard]] QString browseKey() const {
        return QStringLiteral("radio-browse-cache-v1-") + controller->api().origin();
    }

    // Holds one profile per origin and not per account, so the account id has to be read from the
    // stored profile itself.
    [[nodiscard]] QString profileKey() const {
        return QStringLiteral("radio-profile-") + controller->api().origin();
    }

    /// A saved login: the host's keychain reader answers "token-1", and the profile of `id`
    /// and its account document (one favorite, `favorite`) are cached from an earlier run.
    void saveLogin(const std::string &id, const std::string &favorite) {
        const Json profile{{"id", id}, {"account", id + "@b.test"}, {"nickname", id}};
        preferences.values.insert(profileKey(), QString::fromStdString(profile.dump()));
        cacheDocument(id, favorite);
        // The handler is registered with the harness messenger under the channel name, so the
        // temporary channel object is not needed afterwards. It has to be in place before
        // initialize(), which asks for the token.
        MethodChannel(&messenger, QStringLiteral("quil/credentials"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(EncodableValue("token-1"));
            });
        // With a token the start also refreshes the disabled stations. Answering with none keeps
        // that request from disturbing the tests about the account.
        peer.answer("GET catalog/disabled", Json{{"items", Json::array()}});
    }

    /// The cached account document of account `id`, with one favorite.
    void cacheDocument(const std::string &id, const std::string &favorite) {
        // The braces after Json::array( nest three deep: the outer pair is the list, the middle
        // one the object, the inner one its key and value. The result is one favorite,
        // [{"stationId": "fav"}].
        const Json state{{"favorites", Json::array({{{"stationId", favorite}}})},
                         {"recent", Json::array()},
                         {"alarms", Json::array()},
                         {"settings", Json::object()}};
        // The key joins origin and account id, so documents of several accounts can lie side by
        // side; a test caches "u2" next to "u1" this way. The revision is 1, and a scripted cloud
        // state with the same revision counts as unchanged.
        preferences.values.insert(
            QStringLiteral("radio-") + controller->api().origin() + QStringLiteral("-") +
                QString::fromStdString(id),
            QString::fromStdString(Json{{"state", state}, {"revision", 1}}.dump()));
    }

    // Gives an empty string when there are no favorites, so a signed-out state can be compared
    // without indexing into an empty array.
    [[nodiscard]] std::string firstFavorite() const {
        const auto &favorites = controller->documents().state()["favorites"];
        return favorites.empty() ? std::string() : favorites[0]["stationId"].get<std::string>();
    }

    // The route is method, space and path without a leading slash, as in "GET me". The match is
    // exact, so "GET me/state" does not count as "GET me". A request counts from its arrival, even
    // while its reply is still held.
    [[nodiscard]] bool asked(const std::string &route) const {
        for (const auto &request : peer.requests()) {
            if (request.method + " " + request.path == route) {
                return true;
            }
        }
        return false;
    }

    // Makes the host answer "ready" with an error, as if the system playback controls could not be
    // set up.
    bool hostControlsFail = false;
};

} // namespace

// Qt Test runs the private slots as tests in the order of their declaration. A slot whose name
// ends in _data is not a test but fills the table for the slot of the same name, which then runs
// once for each row.
class TestRadioControllerStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Points QStandardPaths at separate test folders, so that nothing run here touches the
        // files of an installed app.
        QStandardPaths::setTestModeEnabled(true);
        // Several tests compare user-visible messages word for word, so the language must not
        // depend on the machine.
        l10n::setLanguageOverride(QStringLiteral("en"));
    }

    // With neither a saved login nor a cache there is nothing to refresh, so the app reaches its
    // ready state without the network.
    void firstStartMakesNoRequest() {
        Harness h;
        RadioController &controller = h.start();
        // Attached before the start, because signals sent earlier than the spy would not be
        // counted.
        QSignalSpy changes(&controller, &RadioController::changed);
        h.initialize();

        QVERIFY(h.peer.requests().empty());
        QVERIFY(controller.ready());
        QVERIFY(!controller.activity().starting());
        QVERIFY(!controller.loading());
        QVERIFY(controller.catalogue().stations().isEmpty());
        QVERIFY(!controller.session().account());
        QVERIFY(!controller.api().token());
        QVERIFY(!controller.error());
        QVERIFY(!controller.session().credentialError());
        // The host is told "ready" once and gets no other call.
        QCOMPARE(h.hostCalls, QStringList{QStringLiteral("ready")});
        // A lower bound only: extra change signals are allowed, but the interface must hear of the
        // start in several steps.
        QVERIFY(changes.count() >= 3);
    }

    // Plays two runs of the app on one harness. The first only searches, which leaves the list,
    // its filters and its total in preferences; the second must show them from there.
    void cachedListShowsBeforeAnyRequestOnTheNextStart() {
        Harness h;
        h.start();
        h.peer.answer("GET stations",
                      Json{{"items", items({"c1", "c2", "c3"})}, {"total", 3}, {"tooBroad", true}});
        runCoroutine(
            h.controller->catalogue().search({{QStringLiteral("tag"), QStringLiteral("jazz")}}),
            10s);

        // The next start: the service is slow to list the disabled stations.
        h.peer.on("GET catalog/disabled", [](const CloudApiPeer::Request &) {
            // The last field holds the reply back until the peer is released, so the refresh is
            // still open when the list is checked.
            return CloudApiPeer::Reply{200, Json{{"items", Json::array({"c2"})}}, true};
        });
        RadioController &controller = h.start();
        // -1 stands for "not shown yet". Only the first change with a non-empty list is recorded,
        // so later changes cannot overwrite the count.
        int answeredWhenShown = -1;
        connect(&controller, &RadioController::changed, this, [&] {
            if (answeredWhenShown < 0 && !controller.catalogue().stations().isEmpty()) {
                answeredWhenShown = h.peer.answered();
            }
        });
        // Returns although the reply for the disabled stations is still held, which shows that the
        // start does not wait for that refresh when no login is saved.
        h.initialize();

        // Only the earlier run's search had been answered.
        QCOMPARE(answeredWhenShown, 1);
        QCOMPARE(teststations::ids(controller.catalogue().stations()),
                 (QStringList{"c1", "c2", "c3"}));
        QCOMPARE(controller.catalogue().total(), 3);
        QVERIFY(controller.catalogue().tooBroad());
        QCOMPARE(controller.catalogue().filters().value(QStringLiteral("tag")),
                 QStringLiteral("jazz"));
        QVERIFY(controller.ready());

        // The refresh goes on in the background and applies its answer when it comes.
        h.peer.release();
        // Polls, since nothing here awaits the background refresh. "c2" is now disabled, so of c1,
        // c2 and c3 the first and last remain.
        QTRY_COMPARE_WITH_TIMEOUT(teststations::ids(controller.catalogue().stations()),
                                  (QStringList{"c1", "c3"}), 5000);
        QVERIFY(controller.catalogue().hiddenStationIds().contains(QStringLiteral("c2")));
    }

    // A station disabled last time stayed out of the cached list after the service had
    // enabled it again, until the next browse.
    void stationsEnabledAgainReturnToTheCachedList_data() {
        // The cache holds a, b and c, and "a" was disabled last time, so each row begins with b
        // and c on show. If the service now disables only "c", then "a" comes back and "c" goes,
        // leaving a and b.
        QTest::addColumn<QStringList>("disabledNow");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("another disabled") << QStringList{"c"} << QStringList{"a", "b"};
        QTest::newRow("none disabled") << QStringList{} << QStringList{"a", "b", "c"};
        QTest::newRow("the same disabled") << QStringList{"a"} << QStringList{"b", "c"};
    }

    void stationsEnabledAgainReturnToTheCachedList() {
        QFETCH(QStringList, disabledNow);
        QFETCH(QStringList, listed);
        Harness h;
        h.start();
        // Written straight into the store in place of a real search. The cached list keeps "a"
        // although it is hidden, and this is what allows it to return without a new browse.
        h.preferences.values.insert(
            h.browseKey(),
            QString::fromStdString(Json{{"locationVersion", 2},
                                        {"items", items({"a", "b", "c"})},
                                        {"filters", Json::object()},
                                        {"total", 3},
                                        {"savedAt", QDateTime::currentMSecsSinceEpoch()}}
                                       .dump()));
        // The hidden ids have a key of their own, apart from the browse cache, and are stored as
        // the text of a JSON array.
        h.preferences.values.insert(QStringLiteral("radio-hidden-stations-v1-") +
                                        h.controller->api().origin(),
                                    QStringLiteral("[\"a\"]"));
        // Created as an array so that the row with nothing disabled sends [] and not null.
        Json disabled = Json::array();
        for (const QString &id : disabledNow) {
            disabled.push_back(id.toStdString());
        }
        h.peer.on("GET catalog/disabled", [disabled](const CloudApiPeer::Request &) {
            return CloudApiPeer::Reply{200, Json{{"items", disabled}}, true};
        });
        // A QCoro task starts running when it is called, so the start proceeds while the test
        // polls. The task is kept and awaited further down.
        QCoro::Task<> initializing = h.controller->initialize();
        // Shown at once from what was disabled last time.
        QTRY_COMPARE(teststations::ids(h.controller->catalogue().stations()),
                     (QStringList{"b", "c"}));

        h.peer.release();
        runCoroutine(std::move(initializing), 20s);
        // Polls again, because the refresh may apply its answer after initialize() has returned.
        QTRY_COMPARE(teststations::ids(h.controller->catalogue().stations()), listed);
        for (const QString &id : listed) {
            // The lookup by id has to agree with the visible list, or a station that came back
            // would be listed without being found.
            QVERIFY(h.controller->catalogue().stationsById().contains(id));
        }
    }

    void browseCacheOnStart_data() {
        QTest::addColumn<QByteArray>("cache");
        QTest::addColumn<bool>("adopted");
        QTest::addColumn<QString>("country");

        // Taken once, so that the ages of all rows are counted from the same moment.
        const auto now = QDateTime::currentMSecsSinceEpoch();
        const Json location{{"latitude", 52.5},
                            {"longitude", 13.4},
                            {"countryCode", "DE"},
                            {"city", "Berlin"},
                            {"source", "gps"}};
        // Builds a complete cache in the current form in which only the date differs, so the age
        // alone decides between the first two rows.
        const auto current = [&](std::int64_t savedAt) {
            return QByteArray::fromStdString(Json{
                {"locationVersion", 2},
                {"location", location},
                {"items", items({"a", "b"})},
                {"filters", Json::object()},
                {"total", 2},
                {"tooBroad", false},
                {"savedAt", savedAt}}.dump());
        };
        // Together with the next row this brackets the age limit: 29 days are still accepted, 31
        // are not.
        QTest::newRow("saved 29 days ago")
            << current(now - 29 * kDayMs) << true << QStringLiteral("DE");
        QTest::newRow("saved 31 days ago") << current(now - 31 * kDayMs) << false << QString();
        // The older form has a bare country and neither version nor date. It is still accepted,
        // and its missing date does not count as expired.
        QTest::newRow("older form without a date")
            << QByteArray::fromStdString(
                   Json{{"country", "FR"}, {"items", items({"a", "b"})}, {"total", 2}}.dump())
            << true << QStringLiteral("FR");
        // One value of the wrong type rejects the whole cache: the station in it is well formed,
        // yet it is not shown.
        QTest::newRow("total as text") << QByteArray::fromStdString(Json{
                                              {"locationVersion", 2},
                                              {"items", items({"a"})},
                                              {"total", "1"},
                                              {"savedAt", now}}.dump())
                                       << false << QString();
        // Here the total is a proper number and the date is fresh, so the plain string in the list
        // is what causes the rejection.
        QTest::newRow("item not an object") << QByteArray::fromStdString(Json{
                                                   {"locationVersion", 2},
                                                   {"items", Json::array({"a"})},
                                                   {"total", 1},
                                                   {"savedAt", now}}.dump())
                                            << false << QString();
    }

    void browseCacheOnStart() {
        QFETCH(QByteArray, cache);
        QFETCH(bool, adopted);
        QFETCH(QString, country);
        Harness h;
        h.start();
        // Goes in after start() and before initialize(): the key needs the controller, and the
        // cache is read during initialization.
        h.preferences.values.insert(h.browseKey(), QString::fromUtf8(cache));
        h.peer.answer("GET catalog/disabled", Json{{"items", Json::array()}});
        h.initialize();

        const RadioController &controller = *h.controller;
        QCOMPARE(controller.catalogue().stations().size(), adopted ? 2 : 0);
        // A cache that is not adopted is also deleted, so the next start does not meet it again.
        QCOMPARE(h.preferences.values.contains(h.browseKey()), adopted);
        // The location is optional and absent after a rejected cache. Mapping that to a null
        // string lets one comparison serve both kinds of row.
        const QString place = controller.catalogue().localLocation()
                                  ? controller.catalogue().localLocation()->countryCode
                                  : QString();
        QCOMPARE(place, country);
        if (adopted) {
            // An adopted cache is stored in the current form, dated.
            const Json stored =
                Json::parse(h.preferences.values.value(h.browseKey()).toStdString());
            QVERIFY(stored["locationVersion"] == Json(2));
            QVERIFY(stored["savedAt"].is_number_integer());
            // For the older form this proves the conversion: the top-level "country" of "FR" is
            // now found as the countryCode inside "location".
            QVERIFY(stored["location"]["countryCode"] == Json(country.toStdString()));
        }
    }

    // A host without any reader is an ordinary case and gives no message. A reader that fails or
    // stays silent does, since a saved login may exist that could not be reached.
    void savedLoginThatCannotBeRead_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("credentialMessage");
        QTest::newRow("host without a keychain reader") << "none" << false;
        QTest::newRow("keychain reader fails") << "error" << true;
        QTest::newRow("keychain reader never answers") << "silent" << true;
    }

    void savedLoginThatCannotBeRead() {
        QFETCH(QString, host);
        QFETCH(bool, credentialMessage);
        Harness h;
        // Held: the reader's time limit passes only when the test fires it.
        auto heldClock = std::make_unique<HurriedClock>();
        heldClock->setHurried(false);
        // Taken before the pointer is moved into the setup. The move hands over ownership but
        // leaves the clock object where it is, so the reference stays usable.
        HurriedClock &clock = *heldClock;
        ControllerHarness::Setup setup;
        setup.clock = std::move(heldClock);
        RadioController &controller = h.start(std::move(setup));
        // Opened only when the test is done: a reader waiting for it does not answer before.
        Latch never;
        // Set by the silent handler after it has passed the latch, so the test can tell that the
        // handler no longer needs its locals.
        bool answered = false;
        if (host == QLatin1String("error")) {
            MethodChannel(&h.messenger, QStringLiteral("quil/credentials"))
                .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                    co_return MethodResult::error(QStringLiteral("keychain"),
                                                  QStringLiteral("Saved login unavailable"));
                });
        } else if (host == QLatin1String("silent")) {
            MethodChannel(&h.messenger, QStringLiteral("quil/credentials"))
                .setMethodCallHandler(
                    [gate = &never, done = &answered](MethodCall) -> QCoro::Task<MethodResult> {
                        // Suspends the handler, and with it the answer, until the latch opens. The
                        // handler holds plain pointers to two locals of the test, so both must
                        // outlive it.
                        co_await gate->wait();
                        *done = true;
                        co_return MethodResult::success(EncodableValue("too late"));
                    });
        }
        // The silent reader answers once the test is done, so its handler does not outlive it.
        const auto release = qScopeGuard([&] {
            // The guard also runs when a failed check leaves the function early. It is declared
            // after the latch and the flag and so is destroyed before them, while the handler can
            // still use both. The wait gives the handler up to 5 seconds to finish.
            if (host == QLatin1String("silent")) {
                never.open();
                (void)QTest::qWaitFor([&] { return answered; }, 5000);
            }
        });
        QCoro::Task<> initializing = controller.initialize();
        if (host == QLatin1String("silent")) {
            // The reader gets 3 seconds, and the start waits for them.
            QTRY_COMPARE(clock.delaysOf(QStringLiteral("time limit")),
                         QList<std::chrono::milliseconds>{3s});
            // With the clock held, the start cannot get past the reader, so this would fail if the
            // reader were not waited for.
            QVERIFY(!controller.ready());
            // Lets the 3 seconds pass at once. From here the silent reader is treated like a
            // failing one.
            QVERIFY(clock.fire(QStringLiteral("time limit")));
        }
        // In the silent case the latch is still closed here, so the start has to finish without
        // the reader's answer.
        runCoroutine(std::move(initializing), 20s);

        QVERIFY(controller.ready());
        QVERIFY(!controller.api().token());
        QVERIFY(!controller.session().account());
        // The trouble with the login is reported in the session's own field and not as a general
        // error, because listening does not depend on it.
        QVERIFY(!controller.error());
        QVERIFY(h.peer.requests().empty());
        if (credentialMessage) {
            QCOMPARE(controller.session().credentialError(),
                     std::optional<QString>(CredentialStorageException(false).text()));
            // The comparison above ties the message to its exception class; this one pins the
            // wording the user reads.
            QCOMPARE(*controller.session().credentialError(),
                     QStringLiteral("Could not read your saved login. Please sign in again. Radio "
                                    "listening is unaffected."));
        } else {
            QVERIFY(!controller.session().credentialError());
        }
    }

    void savedLoginRestoresTheCachedAccount() {
        Harness h;
        RadioController &controller = h.start();
        // Written out here and not through saveLogin(), because this test also needs the stations
        // inside the document and the arguments of the reader's call.
        const Json profile{{"id", "u1"}, {"account", "a@b.test"}, {"nickname", "A"}};
        h.preferences.values.insert(QStringLiteral("radio-profile-") + controller.api().origin(),
                                    QString::fromStdString(profile.dump()));
        const Json state{{"favorites", Json::array({{{"stationId", "fav"}}})},
                         {"recent", Json::array()},
                         {"alarms", Json::array()},
                         {"settings", Json::object()}};
        // Besides the favorite's id the document carries the station itself, so "fav" can be
        // looked up without a catalogue request.
        h.preferences.values.insert(
            QStringLiteral("radio-") + controller.api().origin() + QStringLiteral("-u1"),
            QString::fromStdString(
                Json{{"state", state}, {"revision", 4}, {"stations", items({"fav"})}}.dump()));
        EncodableValue asked;
        MethodChannel(&h.messenger, QStringLiteral("quil/credentials"))
            .setMethodCallHandler([&asked](MethodCall call) -> QCoro::Task<MethodResult> {
                // Keeps what the controller asked for, so the name of the stored token can be
                // checked after the start.
                asked = call.arguments;
                co_return MethodResult::success(EncodableValue("token-1"));
            });
        Json fresh = profile;
        // Only the nickname differs from the cached profile, so finding "Renamed" later shows that
        // the answer to "GET me" replaced it.
        fresh["nickname"] = "Renamed";
        h.peer.answer("GET me", fresh);
        h.peer.answer("GET catalog/disabled", Json{{"items", Json::array()}});
        // The first sync finds the cloud at the cached revision.
        h.peer.answer("GET me/state", Json{{"revision", 4}, {"state", state}});
        h.initialize();

        // The token is stored under a name that contains the origin, like the preferences, so each
        // service has its own login.
        QVERIFY(asked == EncodableValue("radio-token-" + controller.api().origin().toStdString()));
        QCOMPARE(controller.api().token(), std::optional<QString>(QStringLiteral("token-1")));
        QVERIFY(controller.session().account());
        QVERIFY((*controller.session().account())["nickname"] == Json("Renamed"));
        QVERIFY(controller.documents().state()["favorites"][0]["stationId"] == Json("fav"));
        // Still 4: a sync that finds the same revision in the cloud leaves the document as it was.
        QCOMPARE(controller.documents().revision(), 4);
        QVERIFY(controller.catalogue().stationsById().contains(QStringLiteral("fav")));
        QVERIFY(!controller.error());
        QVERIFY(controller.ready());
    }

    // Stops the start in the middle of the profile check. The account and favorites must already
    // be visible then, while ready() has to wait for the answer.
    void cachedAccountShowsBeforeTheProfileCheck() {
        Harness h;
        RadioController &controller = h.start();
        h.saveLogin("u1", "fav");
        h.peer.on("GET me", [](const CloudApiPeer::Request &) {
            return CloudApiPeer::Reply{200, Json{{"id", "u1"}, {"nickname", "A"}}, true};
        });
        auto start = controller.initialize();
        // Seeing the request is the sign that the start has come as far as the check, as its reply
        // is held. Without this wait the checks below could run too early.
        QTRY_VERIFY_WITH_TIMEOUT(h.asked("GET me"), 5000);

        QVERIFY(controller.session().account());
        QCOMPARE(h.firstFavorite(), std::string("fav"));
        QVERIFY(!controller.ready());
        h.peer.release();
        runCoroutine(std::move(start), 20s);
        QVERIFY(controller.ready());
        // The cached nickname was "u1", so "A" can only come from the service.
        QVERIFY((*controller.session().account())["nickname"] == Json("A"));
    }

    // The token turns out to belong to "u2" although the cached profile says "u1". The profile
    // from the service wins, and the document has to change along with it.
    void profileCheckWithAnotherAccountLoadsIt() {
        Harness h;
        RadioController &controller = h.start();
        h.saveLogin("u1", "fav");
        // The cached document and the cloud state of "u2" agree on revision and favorite, so
        // "other" is expected whichever of them is applied last.
        h.cacheDocument("u2", "other");
        h.peer.answer("GET me", Json{{"id", "u2"}, {"account", "u2@b.test"}, {"nickname", "B"}});
        h.peer.answer("GET me/state",
                      Json{{"revision", 1},
                           {"state", {{"favorites", Json::array({{{"stationId", "other"}}})}}}});
        h.initialize();

        QVERIFY((*controller.session().account())["id"] == Json("u2"));
        QCOMPARE(h.firstFavorite(), std::string("other"));
        QVERIFY(!controller.error());
    }

    // Two answers end the session: a plain 401, and a 403 with the code "account_disabled".
    void rejectedSessionEndsSignedOut_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("status 401") << 401 << "unauthorized";
        QTest::newRow("account disabled") << 403 << "account_disabled";
    }

    void rejectedSessionEndsSignedOut() {
        QFETCH(int, status);
        QFETCH(QString, code);
        Harness h;
        RadioController &controller = h.start();
        h.saveLogin("u1", "fav");
        h.peer.on("GET me", [status, code](const CloudApiPeer::Request &) {
            return CloudApiPeer::Reply{status, CloudApiPeer::errorBody(code.toStdString()), false};
        });
        h.initialize();

        QVERIFY(controller.ready());
        QVERIFY(!controller.session().account());
        QVERIFY(!controller.api().token());
        QCOMPARE(h.firstFavorite(), std::string());
        // Removing the stored profile keeps the next start from showing the rejected account
        // again.
        QVERIFY(!h.preferences.values.contains(h.profileKey()));
        // The wrapper's banner, not the failure of the check.
        QCOMPARE(controller.error(), std::optional(SessionExpiredException().text()));
        // The service did answer, so a rejection must not be shown as a lost connection.
        QVERIFY(!controller.documents().offline());
        QVERIFY(!controller.session().credentialError());
    }

    // Neither failure says anything against the token, so the account stays in both rows. They
    // differ in the offline flag: 503 sets it, 400 does not.
    void failedProfileCheckKeepsTheCachedAccount_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("offline");
        QTest::newRow("service unavailable: offline") << 503 << true;
        QTest::newRow("refused request: not offline") << 400 << false;
    }

    void failedProfileCheckKeepsTheCachedAccount() {
        QFETCH(int, status);
        QFETCH(bool, offline);
        Harness h;
        RadioController &controller = h.start();
        h.saveLogin("u1", "fav");
        h.peer.on("GET me", [status](const CloudApiPeer::Request &) {
            return CloudApiPeer::Reply{status, CloudApiPeer::errorBody("failed"), false};
        });
        h.initialize();

        QVERIFY(controller.ready());
        QCOMPARE(controller.documents().offline(), offline);
        // The text comes from the scripted error body for the code "failed", so the message of the
        // service itself reaches the user.
        QCOMPARE(controller.error(), std::optional(QStringLiteral("Scripted failed")));
        QVERIFY((*controller.session().account())["id"] == Json("u1"));
        QCOMPARE(h.firstFavorite(), std::string("fav"));
        QCOMPARE(controller.api().token(), std::optional(QStringLiteral("token-1")));
    }

    void corruptProfileCacheIsNotRestored() {
        Harness h;
        RadioController &controller = h.start();
        h.saveLogin("u1", "fav");
        // JSON cut off after the key, so parsing fails. It overwrites the good profile that
        // saveLogin() has just stored, while the token stays readable.
        h.preferences.values.insert(h.profileKey(), QStringLiteral("{\"id\": "));
        // Scripted although it must not be asked: if the check did run, it would succeed and sign
        // the account in, and the test would notice.
        h.peer.answer("GET me", Json{{"id", "u1"}});
        h.initialize();

        QVERIFY(controller.ready());
        QVERIFY(!controller.session().account());
        QVERIFY(!h.asked("GET me"));
        // Unlike a missing profile, a damaged one is reported, but not as being offline, since the
        // network played no part.
        QVERIFY(controller.error());
        QVERIFY(!controller.error()->isEmpty());
        QVERIFY(!controller.documents().offline());
    }

    // An alarm that started the app rang only after the service had answered the visibility
    // refresh, the profile check and the first sync, or after each had timed out.
    void alarmLaunchRingsWhileTheServiceHangs() {
        Harness h;
        // Held: no time limit passes while the test looks.
        auto heldClock = std::make_unique<HurriedClock>();
        heldClock->setHurried(false);
        HurriedClock &clock = *heldClock;
        ControllerHarness::Setup setup;
        setup.clock = std::move(heldClock);
        RadioController &controller = h.start(std::move(setup));
        // Lets the fake player finish loading without help from the test, so that playback and the
        // fade can follow directly.
        h.player->setLoadsCompleteAtOnce(true);
        const Json profile{{"id", "u1"}, {"account", "u1@b.test"}, {"nickname", "u1"}};
        // The login is written by hand because the account document needs an alarm, a setting and
        // the station itself, none of which saveLogin() provides.
        h.preferences.values.insert(h.profileKey(), QString::fromStdString(profile.dump()));
        MethodChannel(&h.messenger, QStringLiteral("quil/credentials"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(EncodableValue("token-1"));
            });
        const Json alarm{{"id", "wake"},    {"stationId", "fav"}, {"type", "weekly"},
                         {"enabled", true}, {"time", "07:00"},    {"weekdays", Json::array({1})}};
        // The fade setting is what makes the alarm begin quietly. The station lies in the cached
        // document too, so the alarm can play it before the service has answered.
        const Json state{{"favorites", Json::array({{{"stationId", "fav"}}})},
                         {"recent", Json::array()},
                         {"alarms", Json::array({alarm})},
                         {"settings", {{"alarmFadeEnabled", true}}}};
        h.preferences.values.insert(
            QStringLiteral("radio-") + controller.api().origin() + QStringLiteral("-u1"),
            QString::fromStdString(
                Json{{"state", state}, {"revision", 1}, {"stations", items({"fav"})}}.dump()));
        // Every request waits until the test lets the service answer.
        h.peer.on("GET *", [profile, state](const CloudApiPeer::Request &request) {
            // The default for other GET routes, such as the list of disabled stations. The profile
            // and the state repeat what is cached, so the sync meets no conflict.
            Json body{{"items", Json::array()}};
            if (request.path == "me") {
                body = profile;
            } else if (request.path == "me/state") {
                body = Json{{"revision", 1}, {"state", state}};
            }
            return CloudApiPeer::Reply{200, body, true};
        });
        // The alarm's recent play goes up with the first sync.
        h.peer.on("PUT me/state", [](const CloudApiPeer::Request &request) {
            const Json sent = Json::parse(request.body);
            // Sends the uploaded state back under the next revision, 2 after 1, as a service that
            // accepted the upload would.
            return CloudApiPeer::Reply{200, Json{{"revision", 2}, {"state", sent["state"]}}, true};
        });
        const qint64 ringTime = QDateTime::currentMSecsSinceEpoch();
        // Replaces the handler that start() installed, and must do so before initialize(), which
        // calls "ready". The answer to that call carries the alarm that launched the app, due at
        // the present moment.
        h.playHost([ringTime](MethodCall call) -> QCoro::Task<MethodResult> {
            if (call.method == QLatin1String("ready")) {
                co_return MethodResult::success(EncodableValue::array(
                    {{{"type", "alarm"}, {"stationId", "fav"}, {"at", ringTime}}}));
            }
            co_return MethodResult::success();
        });
        QStringList syncs;
        MethodChannel(&h.messenger, QStringLiteral("lumetide/alarms"))
            .setMethodCallHandler([&syncs](MethodCall call) -> QCoro::Task<MethodResult> {
                // The argument is the text of the alarm list, kept so the test can see both when
                // it was sent and what it contained.
                syncs.append(QString::fromStdString(call.arguments.get<std::string>()));
                co_return MethodResult::success(EncodableValue(true));
            });

        QCoro::Task<> initializing = controller.initialize();
        // Waits for the player and not for the start, which cannot finish while the replies are
        // held.
        QTRY_COMPARE(h.player->loads().size(), 1);
        QVERIFY(h.player->loadedUrls().first().toString().contains(QLatin1String("fav")));
        // The point of the test: the station was loaded before a single reply had arrived.
        QCOMPARE(h.peer.answered(), 0);
        // One step of the fade is waiting on the held clock, so the volume rests at its first
        // value of 0.1 and can be compared exactly.
        QCOMPARE(clock.delaysOf(QStringLiteral("alarmFadeTimer")).size(), 1);
        QCOMPARE(h.player->volume(), 0.1);
        QTRY_VERIFY(h.asked("GET me"));
        QVERIFY(!controller.ready());
        // The alarms are not passed to the host before the service has answered, so ringing does
        // not depend on that step.
        QVERIFY(syncs.isEmpty());

        // The rest of the start-up goes on once the service answers.
        h.peer.release();
        runCoroutine(std::move(initializing), 20s);
        QVERIFY(controller.ready());
        QVERIFY(!controller.activity().starting());
        QVERIFY2(!controller.error(), qPrintable(controller.error().value_or(QString())));
        // The first sync carries the alarm's recent play.
        QVERIFY(h.asked("PUT me/state"));
        // The host was asked once and the station loaded once, so the later steps of the start do
        // not ring the same alarm again.
        QCOMPARE(h.hostCalls.count(QStringLiteral("ready")), 1);
        QCOMPARE(h.player->loads().size(), 1);
        QTRY_COMPARE(syncs.size(), 1);
        // The quotes belong to the search text, so it matches the alarm's whole id and not part of
        // a longer word.
        QVERIFY(syncs.first().contains(QLatin1String("\"wake\"")));
    }

    // Missing media keys are no reason to stop: the app still becomes ready and shows an error.
    void hostControlsThatFailAreReported() {
        Harness h;
        h.hostControlsFail = true;
        RadioController &controller = h.start();
        h.initialize();

        QVERIFY(controller.ready());
        QVERIFY(controller.error());
        // The fixed beginning and the host's own message are checked separately, which leaves the
        // text between them free.
        QVERIFY2(controller.error()->startsWith(
                     QStringLiteral("Failed to initialize system playback controls: ")),
                 qPrintable(*controller.error()));
        QVERIFY(controller.error()->contains(QStringLiteral("No media keys")));
    }

    // A leftover setting is due for removal, but the store refuses the write. The user must not
    // see this, and the start must complete.
    void retiredDataCleanupFailureIsOnlyLogged() {
        Harness h;
        RadioController &controller = h.start();
        h.preferences.values.insert(QStringLiteral("stt_active_model_id"), QStringLiteral("m"));
        // Set before initialize(), where the cleanup runs. The setting above goes directly into
        // the stored values and is not affected.
        h.preferences.refuseWrites = true;
        // This is a check as well: Qt Test fails the test if the announced message does not
        // appear. It has to be announced before the start that logs it.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral(
                                 "^Retired feature cleanup will retry on next launch: ")));
        h.initialize();

        QVERIFY(controller.ready());
        QVERIFY(!controller.error());
    }
};

// Runs the tests on a QCoreApplication, which gives timers and coroutines an event loop without
// needing a display. The include below is needed because the class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestRadioControllerStartup)
#include "tst_radio_controller_startup.moc"
