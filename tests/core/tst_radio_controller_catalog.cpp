/*
 * Checks how the controller's catalogue turns service answers into the visible list, the place,
 * the caches and the signals. Each test builds a Harness, scripts the cloud peer's answers by
 * method and path, runs a search or a local query to its end and then compares the controller's
 * state, the requests the peer received and the stored preferences. Location lookups go through a
 * Device that the test adjusts. Tests about overlapping queries hold one answer back at the peer,
 * let another query finish, and then release the first.
 */
#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "core/api/radio_api.h"
#include "core/radio_controller.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "platform/testing/fake_audio_player.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/core/support/controller_harness.h"
#include "tests/core/support/station_builder.h"
#include "tests/support/cloud_api_peer.h"
#include "tests/support/coro_test.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// The favicon is built from the id, so different ids get different favicons. The hashes written
// out in artworkIndexKeepsFirstSeenOrder depend on this pattern and must change with it.
Json stationJson(const std::string &id, const std::string &logo = {}) {
    return teststations::json(id, {.favicon = "https://logos.test/" + id + ".png", .logo = logo});
}

// The total is given separately from the ids, so a page can claim more stations than it lists,
// such as 50 of 120.
Json page(const std::vector<std::string> &ids, std::int64_t total) {
    Json items = Json::array();
    for (const auto &id : ids) {
        items.push_back(stationJson(id));
    }
    return Json{{"items", items}, {"total", total}, {"tooBroad", false}};
}

// Returns the value as sent, without percent-decoding. A pair that does not split into exactly two
// parts at the equals sign is skipped, and a missing name gives an empty string, on which the
// std::stoi calls below would throw.
std::string queryValue(const std::string &query, const std::string &name) {
    for (const QString &pair : QString::fromStdString(query).split(QLatin1Char('&'))) {
        const auto parts = pair.split(QLatin1Char('='));
        if (parts.size() == 2 && parts[0].toStdString() == name) {
            return parts[1].toStdString();
        }
    }
    return {};
}

// The device's position as the location lookup sees it. Switched off unless a test turns it
// on; the IP lookup then asks the cloud peer at "ip-lookup", which answers 404 unless scripted.
struct Device {
    bool enabled = false;
    GeoPosition position;
    QList<Placemark> placemarks;
    // Zero answers without suspending; a longer delay waits on a real timer.
    std::chrono::milliseconds positionDelay = 0ms;
    int positionRequests = 0;
};

// Free coroutines with value arguments: a lambda coroutine would read its captures after the
// lambda is gone.
QCoro::Task<bool> answerEnabled(bool enabled) {
    co_return enabled;
}

// Serves both permission steps, so a missing permission does not stand in the way of a lookup
// here. Only the enabled flag switches the device off.
QCoro::Task<LocationPermission> granted() {
    co_return LocationPermission::WhileInUse;
}

// The position is taken by value, so a change to the device while the delay runs does not alter
// the answer already under way.
QCoro::Task<GeoPosition> positionAfter(GeoPosition position, std::chrono::milliseconds delay) {
    if (delay > 0ms) {
        QTimer timer;
        // The timer lives in the coroutine frame and so survives the suspension. Single shot,
        // because one timeout is enough to resume.
        timer.setSingleShot(true);
        timer.start(delay);
        co_await timer;
    }
    co_return position;
}

QCoro::Task<QList<Placemark>> answerPlacemarks(QList<Placemark> placemarks) {
    co_return placemarks;
}

// The steps keep the pointer and read the device when they are called. A test can therefore change
// the device after the controller was built, and the device must still exist whenever a step runs.
LocationSteps stepsOf(Device *device) {
    return {
        [device] { return answerEnabled(device->enabled); },
        [] { return granted(); },
        [] { return granted(); },
        [device](std::chrono::milliseconds) {
            // Counted when the position is asked for, not when it arrives, so a lookup still
            // waiting for its delay counts too.
            ++device->positionRequests;
            return positionAfter(device->position, device->positionDelay);
        },
        [device](GeoPosition) { return answerPlacemarks(device->placemarks); },
    };
}

// The controller on a fake player against the scripted cloud peer; the test plays the host on
// the one messenger.
class Harness : public ControllerHarness {
public:
    // Members are constructed before this body runs, so the address of the device is already valid
    // when the steps take it.
    Harness() {
        Setup setup;
        setup.locationSteps = stepsOf(&device);
        // Makes the IP lookup show up among the peer's requests, where a test can check that it
        // happened and when.
        setup.ipLookupAtPeer = true;
        start(std::move(setup));
        playHost();
    }

    // Stored values are kept apart by service origin, so the prefix alone does not find them.
    [[nodiscard]] QString key(const QString &prefix) const {
        return prefix + controller->api().origin();
    }
    // Parsing into ordered JSON keeps the stored order of the keys. A value that was not written
    // reads as empty text, which does not parse, so the call throws instead of returning an empty
    // document.
    [[nodiscard]] Json stored(const QString &prefix) const {
        return Json::parse(preferences.values.value(key(prefix)).toStdString());
    }

    // Returns once the query has finished. With more set, the new page is added to the stations
    // already listed.
    void search(const SearchFilters &filters, bool more = false) {
        runCoroutine(controller->catalogue().search(filters, more), 10s);
    }
    // Without a country the place comes from the device or, if that gives none, from the IP
    // lookup.
    void local(std::optional<QString> country = std::nullopt, bool more = false) {
        runCoroutine(controller->catalogue().local(std::move(country), more), 10s);
    }

    /// The queries of the "local" requests so far.
    [[nodiscard]] std::vector<std::string> localQueries() const {
        // Leaves out searches and IP lookups, which the peer records as well, and keeps the order
        // in which the requests arrived.
        std::vector<std::string> queries;
        for (const auto &request : peer.requests()) {
            if (request.path == "local") {
                queries.push_back(request.query);
            }
        }
        return queries;
    }

    /// A device at `latitude`, `longitude` in `country` and `city`.
    void placeDevice(double latitude, double longitude, const QString &country = {},
                     const QString &city = {}) {
        // A device that is off gives no position, so the place would have no effect without this.
        // With country left empty the place has a city at most.
        device.enabled = true;
        device.position = {latitude, longitude};
        device.placemarks = {Placemark{country, city, std::nullopt}};
    }

    /// Runs local(); true when it failed with `Failure`.
    template <typename Failure>
    bool localFails(std::optional<QString> country = std::nullopt, bool more = false) {
        // Stays false when the query succeeds. An exception of another type is not caught in the
        // coroutine, so it is not mistaken for the expected failure.
        bool failed = false;
        // The lambda captures nothing and gets all it needs as parameters, which are copied into
        // the coroutine frame. The pointer to the flag stays valid because runCoroutine waits for
        // the end.
        runCoroutine(
            [](RadioController *controller, std::optional<QString> country, bool more,
               bool *failed) -> QCoro::Task<> {
                try {
                    co_await controller->catalogue().local(std::move(country), more);
                } catch (const Failure &) {
                    *failed = true;
                }
            }(controller.get(), std::move(country), more, &failed),
            10s);
        return failed;
    }

    Device device;
};

// These prefixes become full preference keys only together with the origin, which key() appends.
const QString kBrowseCache = QStringLiteral("radio-browse-cache-v1-");
const QString kHiddenStations = QStringLiteral("radio-hidden-stations-v1-");
const QString kArtworkIndex = QStringLiteral("radio-artwork-cache-v1-");

// Returns the keys in the order the object holds them, which for ordered_json is the order of
// insertion or of the parsed text. That lets a test compare the written order.
QStringList keysOf(const Json &object) {
    QStringList keys;
    for (const auto &item : object.items()) {
        keys.append(QString::fromStdString(item.key()));
    }
    return keys;
}

// Starts a search or a local query for `marker`, whose answer lists one station named so.
QCoro::Task<> startQuery(RadioController &controller, const QString &kind, const QString &marker) {
    // A kind other than "local" starts a search. A QCoro task runs up to its first suspension when
    // it is called, so the query is under way before the caller waits for the returned task.
    if (kind == QLatin1String("local")) {
        return controller.catalogue().local(marker);
    }
    return controller.catalogue().search({{QStringLiteral("q"), marker}});
}

} // namespace

// No state passes from one test to the next, since each builds its own controller, peer and
// preferences through a Harness.
class TestRadioControllerCatalog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Keeps standard paths away from the user's real files. The fixed language makes texts
        // independent of the machine.
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
    }

    // A page changes the catalogue only: the pages that show playback or the account stay.
    void searchNotifiesTheCatalogue() {
        Harness h;
        h.peer.answer("GET stations", page({"a", "b"}, 2));
        // The spies are attached after the harness has started, so signals from the start are not
        // counted.
        QSignalSpy changed(h.controller.get(), &RadioController::changed);
        QSignalSpy catalogue(h.controller.get(), &RadioController::catalogueChanged);
        QSignalSpy playback(h.controller.get(), &RadioController::playbackChanged);
        QSignalSpy account(h.controller.get(), &RadioController::accountChanged);
        h.search({{QStringLiteral("q"), QStringLiteral("x")}});
        // Exactly one signal for the page. Two would mean that the list and its total were
        // announced separately.
        QCOMPARE(catalogue.size(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(playback.size(), 0);
        QCOMPARE(account.size(), 0);
    }

    // Reads two pages from a service that has 120 stations and checks that the second continues
    // the first, both in what is shown and in what is cached.
    void furtherPageAppendsTheNext50() {
        Harness h;
        h.peer.on("GET stations", [](const CloudApiPeer::Request &request) {
            // Stations are named after their position in the full list, so s50 directly after s49
            // proves that the pages join without a gap or a repeat.
            const int offset = std::stoi(queryValue(request.query, "offset"));
            std::vector<std::string> list;
            for (int i = offset; i < offset + 50; ++i) {
                list.push_back("s" + std::to_string(i));
            }
            // The last field of a reply tells the peer to hold it until release(). False sends it
            // at once.
            return CloudApiPeer::Reply{200, page(list, 120), false};
        });
        const SearchFilters filters{{QStringLiteral("country"), QStringLiteral("DE")},
                                    {QStringLiteral("q"), QStringLiteral("jazz")}};
        h.search(filters);
        h.search(filters, true);

        const auto requests = h.peer.requests();
        QCOMPARE(requests.size(), 2u);
        // The filters come first, in the order given, followed by the paging values. The second
        // request has offset 50 because 50 stations are listed by then.
        QCOMPARE(requests[0].query, std::string("country=DE&q=jazz&offset=0&limit=50"));
        QCOMPARE(requests[1].query, std::string("country=DE&q=jazz&offset=50&limit=50"));
        const auto &stations = h.controller->catalogue().stations();
        QCOMPARE(stations.size(), 100);
        QCOMPARE(stations.first().id(), QStringLiteral("s0"));
        QCOMPARE(stations[50].id(), QStringLiteral("s50"));
        QCOMPARE(stations.last().id(), QStringLiteral("s99"));
        // The total is the one the service reports, not the 100 stations loaded so far.
        QCOMPARE(h.controller->catalogue().total(), 120);
        QCOMPARE(h.controller->catalogue().filters(), filters);
        QCOMPARE(h.controller->catalogue().stationsById().size(), 100u);
        // The cache holds the whole list, not just the page that arrived last.
        QCOMPARE(h.stored(kBrowseCache)["items"].size(), 100u);
    }

    // The first search is sent, held at the peer and overtaken by a second one. When its answer
    // finally arrives, it must leave the list, the filters and the known stations alone.
    void searchOvertakenByANewerOneIsDropped() {
        Harness h;
        h.peer.on("GET stations", [](const CloudApiPeer::Request &request) {
            if (queryValue(request.query, "q") == "first") {
                // Built by hand because page() gives its stations no logo path, and the end of
                // this test looks for one.
                Json answer = page({}, 1);
                answer["items"].push_back(stationJson("old", "01/old.png"));
                return CloudApiPeer::Reply{200, answer, true};
            }
            return CloudApiPeer::Reply{200, page({"new"}, 1), false};
        });
        // Started but not awaited. The task is kept so that it can be run to its end after the
        // release.
        auto first =
            h.controller->catalogue().search({{QStringLiteral("q"), QStringLiteral("first")}});
        // Without this wait the second search could reach the peer first, and there would be
        // nothing to overtake.
        QTRY_COMPARE_WITH_TIMEOUT(h.peer.requests().size(), 1u, 5000);
        h.search({{QStringLiteral("q"), QStringLiteral("second")}});
        h.peer.release();
        // Waiting for the first search makes sure its late answer has been handled before the
        // checks, which would otherwise pass too early.
        runCoroutine(std::move(first), 10s);

        QCOMPARE(teststations::ids(h.controller->catalogue().stations()),
                 QStringList{QStringLiteral("new")});
        QCOMPARE(h.controller->catalogue().filters().value(QStringLiteral("q")),
                 QStringLiteral("second"));
        QVERIFY(!h.controller->catalogue().stationsById().contains(QStringLiteral("old")));
        // The dropped page's logo paths still reach the artwork index.
        QCOMPARE(h.controller->catalogue().artworkCache().value(QStringLiteral("old")).second,
                 QStringLiteral("01/old.png"));
    }

    // A local query that runs out of time must throw and leave the earlier search result on
    // screen.
    void slowLocalEndsInTheTimeoutWithTheOldList() {
        Harness h;
        h.peer.answer("GET stations", page({"kept"}, 1));
        h.search({});
        h.peer.on("GET local", [](const CloudApiPeer::Request &) {
            return CloudApiPeer::Reply{200, page({"late"}, 1), true};
        });
        // A short budget keeps the test quick. Its size does not matter otherwise, since the
        // answer is not released.
        h.controller->catalogue().setLocalStationsBudget(200ms);

        // The answer is held for good: only the budget can end the wait.
        runCoroutine([&]() -> QCoro::Task<> {
            bool timedOut = false;
            try {
                co_await h.controller->catalogue().local(QStringLiteral("DE"));
            } catch (const LocalStationsTimeoutException &) {
                timedOut = true;
            }
            // The plain QVERIFY leaves a function with a return statement, which a coroutine does
            // not allow, so the coroutine variant is used here.
            CO_VERIFY(timedOut);
        }());
        QCOMPARE(teststations::ids(h.controller->catalogue().stations()),
                 QStringList{QStringLiteral("kept")});
        // The country that was asked for is not kept as the place when its query fails.
        QVERIFY(!h.controller->catalogue().localLocation());
    }

    // Both rows send the same flag and country code and differ only in whether the answer lists a
    // station.
    void countrySelection_data() {
        QTest::addColumn<bool>("withItem");
        QTest::newRow("listed stations are shown") << true;
        QTest::newRow("nothing listed: the place is unavailable") << false;
    }

    // An answer that asks for a country choice is accepted when it lists something. With an empty
    // list it is reported as an exception, and the stations of the earlier search stay.
    void countrySelection() {
        QFETCH(bool, withItem);
        Harness h;
        h.peer.answer("GET stations", page({"kept"}, 1));
        h.search({});
        // The total follows the list, 1 or 0, so that the answer does not contradict itself.
        Json answer = page(withItem ? std::vector<std::string>{"near"} : std::vector<std::string>{},
                           withItem ? 1 : 0);
        answer["needsCountrySelection"] = true;
        answer["countryCode"] = "DE";
        h.peer.answer("GET local", answer);

        bool unavailable = false;
        runCoroutine([&]() -> QCoro::Task<> {
            try {
                co_await h.controller->catalogue().local(QStringLiteral("DE"));
            } catch (const LocalStationsUnavailableException &) {
                unavailable = true;
            }
        }());

        QCOMPARE(h.peer.requests().back().query, std::string("country=DE&offset=0&limit=50"));
        QCOMPARE(unavailable, !withItem);
        // In the empty case the flag stays unset although the answer carried it, because the
        // refused answer changes nothing.
        QCOMPARE(h.controller->catalogue().needsCountrySelection(), withItem);
        QCOMPARE(teststations::ids(h.controller->catalogue().stations()),
                 QStringList{withItem ? QStringLiteral("near") : QStringLiteral("kept")});
        // With no city known, the place is named by the country code alone.
        QCOMPARE(h.controller->catalogue().localPlace(),
                 withItem ? QStringLiteral("DE") : QString());
    }

    // When the service disables the station being played, playback must stop and the station must
    // disappear from the list, the queue, the known stations and the browse cache.
    void disabledCurrentStationStopsPlayback() {
        Harness h;
        h.peer.answer("GET stations", page({"on", "off"}, 2));
        h.search({});
        // A copy, so the list handed to play() does not change when the catalogue drops a station.
        const QList<Station> listed = h.controller->catalogue().stations();
        // The fake player then finishes loading without further help from the test, so play() can
        // run to its end.
        h.player->setLoadsCompleteAtOnce(true);
        runCoroutine(h.controller->play(listed[1], listed), 10s);
        QVERIFY(h.player->state().playing);
        // Read while the station plays, so the check below can show that stopping raises the
        // generation by exactly one.
        const auto generation = h.controller->playback().playbackGeneration();
        h.peer.answer("GET catalog/disabled", Json{{"items", Json::array({"off"})}});

        bool changed = false;
        runCoroutine([&]() -> QCoro::Task<> {
            changed = co_await h.controller->refreshStationVisibility();
        }());

        QVERIFY(changed);
        QVERIFY(!h.controller->playback().station());
        // Besides the missing station, the wish to play has to be cleared as well, or playback
        // would still count as wanted with nothing to play.
        QVERIFY(!h.controller->playback().playbackWanted());
        QCOMPARE(h.controller->playback().playbackGeneration(), generation + 1);
        QVERIFY(!h.player->state().playing);
        QCOMPARE(h.player->stopCount(), 1);
        QCOMPARE(teststations::ids(h.controller->catalogue().stations()),
                 QStringList{QStringLiteral("on")});
        QCOMPARE(teststations::ids(h.controller->playback().queue()),
                 QStringList{QStringLiteral("on")});
        QVERIFY(!h.controller->catalogue().stationsById().contains(QStringLiteral("off")));
        // The disabled ids are stored apart from the browse cache, under their own key.
        QVERIFY(h.stored(QStringLiteral("radio-hidden-stations-v1-")) == Json::array({"off"}));
        QCOMPARE(h.stored(kBrowseCache)["items"].size(), 1u);

        // The same list again changes nothing.
        runCoroutine([&]() -> QCoro::Task<> {
            changed = co_await h.controller->refreshStationVisibility();
        }());
        // The result tells whether the set of hidden stations changed, not whether the request
        // succeeded.
        QVERIFY(!changed);
    }

    // A restored session has to load the stations its document names. Here the service answers the
    // batch request with 404, so each station is fetched singly, and one that no longer exists is
    // passed over without an error.
    void hydrateFetchesOneByOneWithoutTheBatchEndpoint() {
        Harness h;
        const Json profile{{"id", 7}, {"account", "a@b.test"}, {"nickname", "A"}};
        // Together with the token from the credentials channel, this stored profile lets
        // initialize() restore the session without a login.
        h.preferences.values.insert(QStringLiteral("radio-profile-") + h.controller->api().origin(),
                                    QString::fromStdString(profile.dump()));
        // Station "a" is both a favorite and a recent one, so the document holds four references
        // but only three different ids.
        Json state{{"favorites", Json::array({{{"stationId", "a"}}, {{"stationId", "gone"}}})},
                   {"recent", Json::array({{{"stationId", "c"}}, {{"stationId", "a"}}})},
                   {"alarms", Json::array()},
                   {"settings", Json::object()}};
        // The cached document is kept under the origin and the account id, which is the 7 of the
        // profile above.
        h.preferences.values.insert(QStringLiteral("radio-") + h.controller->api().origin() +
                                        QStringLiteral("-7"),
                                    QString::fromStdString(Json{{"state", state}}.dump()));
        MethodChannel(&h.messenger, QStringLiteral("quil/credentials"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(EncodableValue("token"));
            });
        h.peer.answer("GET me", profile);
        h.peer.answer("GET catalog/disabled", Json{{"items", Json::array()}});
        h.peer.on("POST stations/batch", [](const CloudApiPeer::Request &) {
            return CloudApiPeer::Reply{404, CloudApiPeer::errorBody("not_found"), false};
        });
        // Matches any single station. The id is what follows "stations/" in the path, and "gone"
        // gets the service's own not-found error.
        h.peer.on("GET stations/*", [](const CloudApiPeer::Request &request) {
            const std::string id = request.path.substr(std::string("stations/").size());
            if (id == "gone") {
                return CloudApiPeer::Reply{404, CloudApiPeer::errorBody("station_not_found"),
                                           false};
            }
            return CloudApiPeer::Reply{200, stationJson(id, "02/" + id + ".png"), false};
        });
        // The same document as in the cache, so the sync does not change which stations are
        // needed.
        h.peer.answer("GET me/state", Json{{"revision", 0}, {"state", state}});
        // The first sync of the restored session loads the stations the document refers to.
        runCoroutine(h.controller->initialize(), 20s);
        QVERIFY(h.controller->session().account());
        QVERIFY(!h.controller->error());

        std::vector<std::string> asked;
        std::optional<Json> batchBody;
        for (const auto &request : h.peer.requests()) {
            if (request.path.starts_with("stations")) {
                asked.push_back(request.method + " " + request.path);
                // Only the first body is parsed. The expected order below shows that it belongs to
                // the batch request.
                if (!batchBody) {
                    batchBody = Json::parse(request.body);
                }
            }
        }
        // The single requests follow the order of the batch: favorites first, then recent ones,
        // with the second "a" left out.
        const std::vector<std::string> expected{"POST stations/batch", "GET stations/a",
                                                "GET stations/gone", "GET stations/c"};
        QCOMPARE(asked, expected);
        QVERIFY(batchBody == (Json{{"ids", {"a", "gone", "c"}}}));
        QVERIFY(h.controller->catalogue().stationsById().contains(QStringLiteral("a")));
        QVERIFY(h.controller->catalogue().stationsById().contains(QStringLiteral("c")));
        QVERIFY(!h.controller->catalogue().stationsById().contains(QStringLiteral("gone")));
        // A cache entry pairs a key with the logo path, and the path is the second part. It shows
        // that stations fetched singly fill the artwork index too.
        QCOMPARE(h.controller->catalogue().artworkCache().value(QStringLiteral("c")).second,
                 QStringLiteral("02/c.png"));
    }

    // Each row gives a pair of coordinates and the exact query text expected for it, including the
    // fixed radius and the paging values.
    void coordinatesAreSentAsShortestDecimals_data() {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<QString>("query");
        QTest::newRow("whole numbers keep one decimal zero")
            << 31.0 << 121.0 << "lat=31.0&lon=121.0&radiusKm=200&offset=0&limit=50";
        QTest::newRow("fractions as written")
            << 31.2304 << 121.4737 << "lat=31.2304&lon=121.4737&radiusKm=200&offset=0&limit=50";
        QTest::newRow("negative") << -33.8688 << -70.25
                                  << "lat=-33.8688&lon=-70.25&radiusKm=200&offset=0&limit=50";
        QTest::newRow("negative whole")
            << -12.0 << -180.0 << "lat=-12.0&lon=-180.0&radiusKm=200&offset=0&limit=50";
        QTest::newRow("zero") << 0.0 << 0.0 << "lat=0.0&lon=0.0&radiusKm=200&offset=0&limit=50";
        QTest::newRow("small fraction")
            << 0.0001 << 90.0 << "lat=0.0001&lon=90.0&radiusKm=200&offset=0&limit=50";
        // 0.1 + 0.2 needs 17 significant digits to read back as the same double, while a third
        // needs only 16. A fixed number of digits would get one of the two wrong.
        QTest::newRow("every digit needed to read back")
            << 0.1 + 0.2 << 1.0 / 3
            << "lat=0.30000000000000004&lon=0.3333333333333333&radiusKm=200&offset=0&limit=50";
    }

    // The service sees text, but the catalogue must keep the doubles themselves, so the place is
    // compared without any tolerance.
    void coordinatesAreSentAsShortestDecimals() {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(QString, query);
        Harness h;
        // The country has no effect on the query here. As the answer lists a station, there is no
        // second request by country that would add to the queries.
        h.placeDevice(latitude, longitude, QStringLiteral("DE"));
        h.peer.answer("GET local", page({"near"}, 1));
        h.local();

        QCOMPARE(h.localQueries(), std::vector<std::string>{query.toStdString()});
        QCOMPARE(h.controller->catalogue().localLocation()->latitude, std::optional(latitude));
        QCOMPARE(h.controller->catalogue().localLocation()->longitude, std::optional(longitude));
    }

    // The rows cover the two conditions for a second request: the first answer is empty, and the
    // place has a country.
    void retryByCountry_data() {
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("firstTotal");
        QTest::addColumn<bool>("retried");
        QTest::newRow("nothing near a place with a country: asked again by country")
            << "DE" << 0 << true;
        QTest::newRow("nothing near a place without a country: no second request")
            << "" << 0 << false;
        QTest::newRow("stations near: no second request") << "DE" << 2 << false;
    }

    // The query by coordinates goes first. Only if it lists nothing and a country is known does a
    // query by that country follow, and the place is then kept without its coordinates.
    void retryByCountry() {
        QFETCH(QString, country);
        QFETCH(int, firstTotal);
        QFETCH(bool, retried);
        Harness h;
        h.placeDevice(31.0, 121.5, country, QStringLiteral("Testburg"));
        h.peer.on("GET local", [firstTotal](const CloudApiPeer::Request &request) {
            // The start of the query tells the two requests apart: coordinates get the row's
            // number of stations, a country gets a single national one.
            if (request.query.starts_with("lat=")) {
                Json answer = page({}, firstTotal);
                for (int i = 0; i < firstTotal; ++i) {
                    answer["items"].push_back(stationJson("near" + std::to_string(i)));
                }
                return CloudApiPeer::Reply{200, answer, false};
            }
            return CloudApiPeer::Reply{200, page({"national"}, 1), false};
        });
        h.local();

        std::vector<std::string> expected{"lat=31.0&lon=121.5&radiusKm=200&offset=0&limit=50"};
        if (retried) {
            expected.push_back("country=DE&offset=0&limit=50");
        }
        QCOMPARE(h.localQueries(), expected);
        const LocalLocation &location = *h.controller->catalogue().localLocation();
        // After the retry the list belongs to the country, so the coordinates are dropped.
        // Country, city and source still describe where the device was found.
        QCOMPARE(location.latitude.has_value(), !retried);
        QCOMPARE(location.longitude.has_value(), !retried);
        QCOMPARE(location.countryCode, country);
        QCOMPARE(location.city, QStringLiteral("Testburg"));
        QCOMPARE(location.source, QStringLiteral("gps"));
        // The shown place joins city and country code, and has no separator when the country is
        // missing.
        QCOMPARE(h.controller->catalogue().localPlace(),
                 country.isEmpty() ? QStringLiteral("Testburg") : QStringLiteral("Testburg · DE"));
        // Either the one national station or those found nearby; the two answers are not mixed.
        QCOMPARE(h.controller->catalogue().stations().size(), retried ? 1 : firstTotal);
    }

    // With no position and no IP answer, the local query goes out without a place, and the service
    // picks a country itself. Its list is shown together with the request to choose a country.
    void failedLookupLetsTheServiceChooseTheCountry() {
        Harness h;
        h.peer.answer("GET stations", page({"kept"}, 1));
        h.search({});
        Json answer = page({"popular"}, 1);
        answer["needsCountrySelection"] = true;
        answer["countryCode"] = "FR";
        h.peer.answer("GET local", answer);
        h.local();

        // The device is off and the IP lookup fails: no place to send.
        QCOMPARE(h.localQueries(), std::vector<std::string>{"offset=0&limit=50"});
        // Request 0 is the search, so index 1 shows that the IP lookup was tried before the local
        // query was sent.
        QCOMPARE(h.peer.requests()[1].path, std::string("ip-lookup"));
        // Only the country comes from the answer. The coordinates stay empty, and the source
        // records that no place was found.
        const LocalLocation expected{std::nullopt, std::nullopt, QStringLiteral("FR"), QString(),
                                     QStringLiteral("unavailable")};
        QCOMPARE(h.controller->catalogue().localLocation(), std::optional(expected));
        QVERIFY(h.controller->catalogue().needsCountrySelection());
        QCOMPARE(teststations::ids(h.controller->catalogue().stations()),
                 QStringList{QStringLiteral("popular")});
        QVERIFY(h.controller->catalogue().filters().isEmpty());
    }

    // A list loaded for one country stays as it is, with its place and flags, when a later query
    // without a country turns out to be unavailable.
    void unavailablePlaceLeavesTheListAndItsPlace() {
        Harness h;
        h.peer.answer("GET local", page({"de"}, 1));
        h.local(QStringLiteral("DE"));
        Json answer = page({}, 0);
        // The flag together with an empty list is what makes the query throw; countrySelection
        // shows that a listed station would prevent it.
        answer["needsCountrySelection"] = true;
        h.peer.answer("GET local", answer);

        QVERIFY(h.localFails<LocalStationsUnavailableException>());
        QCOMPARE(teststations::ids(h.controller->catalogue().stations()),
                 QStringList{QStringLiteral("de")});
        QCOMPARE(h.controller->catalogue().localPlace(), QStringLiteral("DE"));
        // A country named by the caller has the source "manual", and the failed lookup did not
        // replace it.
        QCOMPARE(h.controller->catalogue().localLocation()->source, QStringLiteral("manual"));
        QVERIFY(!h.controller->catalogue().needsCountrySelection());
    }

    // The budget limits the wait for the service, not the search for a position. The position
    // alone takes 600 ms here, three times the budget of 200 ms, and the query must still succeed.
    void slowLookupIsNotCountedAgainstTheBudget() {
        Harness h;
        h.controller->catalogue().setLocalStationsBudget(200ms);
        h.placeDevice(52.5, 13.25, QStringLiteral("DE"));
        h.device.positionDelay = 600ms;
        h.peer.answer("GET local", page({"near"}, 1));

        // This rules out the timeout only; the list compared next shows that the query really
        // finished.
        QVERIFY(!h.localFails<LocalStationsTimeoutException>());
        QCOMPARE(teststations::ids(h.controller->catalogue().stations()),
                 QStringList{QStringLiteral("near")});
    }

    // The next page must use the place of the first and start after the stations already listed,
    // however many the service sent.
    void furtherLocalPageKeepsThePlace() {
        Harness h;
        h.placeDevice(52.5, 13.25, QStringLiteral("DE"));
        h.peer.on("GET local", [](const CloudApiPeer::Request &request) {
            const int offset = std::stoi(queryValue(request.query, "offset"));
            std::vector<std::string> list;
            // Deliberately ignores the limit of 50. The first page lists s0 to s119 and the second
            // s120 to s169, so an offset computed from the page size would ask for 50 instead of
            // 120.
            for (int i = offset; i < std::min(offset + 120, 170); ++i) {
                list.push_back("s" + std::to_string(i));
            }
            return CloudApiPeer::Reply{200, page(list, 170), false};
        });
        h.local();
        QCOMPARE(h.controller->catalogue().stations().size(), 120);
        h.local(std::nullopt, true);

        const std::vector<std::string> expected{
            "lat=52.5&lon=13.25&radiusKm=200&offset=0&limit=50",
            "lat=52.5&lon=13.25&radiusKm=200&offset=120&limit=50"};
        QCOMPARE(h.localQueries(), expected);
        // The place of the first page is asked for once.
        QCOMPARE(h.device.positionRequests, 1);
        QCOMPARE(h.controller->catalogue().stations().size(), 170);
        QCOMPARE(h.controller->catalogue().stations().last().id(), QStringLiteral("s169"));
    }

    // In three of the four rows the answer that arrives last is shown. Only a search overtaken by
    // another search is dropped.
    void answersApplyInArrivalOrder_data() {
        QTest::addColumn<QString>("slow");
        QTest::addColumn<QString>("fast");
        QTest::addColumn<bool>("slowWins");
        QTest::newRow("two local queries, the first answering last") << "local"
                                                                     << "local" << true;
        QTest::newRow("a search while a local query is pending") << "local"
                                                                 << "search" << true;
        QTest::newRow("a local query while a search is pending") << "search"
                                                                 << "local" << true;
        QTest::newRow("two searches, the first answering last") << "search"
                                                                << "search" << false;
    }

    // One query is held at the peer while another finishes, then the held answer is released.
    // List, place or filters, and cache must all agree on the query that won.
    void answersApplyInArrivalOrder() {
        QFETCH(QString, slow);
        QFETCH(QString, fast);
        QFETCH(bool, slowWins);
        Harness h;
        // Builds a handler that answers with one station named after the query value, so the list
        // tells which query it came from. Only the answer for "SL" is held back.
        const auto script = [](const char *marker) {
            return [marker](const CloudApiPeer::Request &request) {
                const std::string id = queryValue(request.query, marker);
                return CloudApiPeer::Reply{200, page({id}, 1), id == "SL"};
            };
        };
        h.peer.on("GET local", script("country"));
        h.peer.on("GET stations", script("q"));

        auto first = startQuery(*h.controller, slow, QStringLiteral("SL"));
        // Makes sure the slow query has been sent before the fast one starts.
        QTRY_COMPARE_WITH_TIMEOUT(h.peer.requests().size(), 1u, 5000);
        runCoroutine(startQuery(*h.controller, fast, QStringLiteral("FA")), 10s);
        // The fast answer is applied while the slow one is still pending, so neither query blocks
        // the other.
        QCOMPARE(teststations::ids(h.controller->catalogue().stations()),
                 QStringList{QStringLiteral("FA")});
        h.peer.release();
        runCoroutine(std::move(first), 10s);

        const QString shown = slowWins ? QStringLiteral("SL") : QStringLiteral("FA");
        const QString shownKind = slowWins ? slow : fast;
        QCOMPARE(teststations::ids(h.controller->catalogue().stations()), QStringList{shown});
        // A local list clears the search filters, while a search records its own, so the visible
        // state shows which kind of query won.
        if (shownKind == QLatin1String("local")) {
            QCOMPARE(h.controller->catalogue().localPlace(), shown);
            QVERIFY(h.controller->catalogue().filters().isEmpty());
        } else {
            QCOMPARE(h.controller->catalogue().filters().value(QStringLiteral("q")), shown);
        }
        // The stored list must match the visible one, otherwise a restart would bring back the
        // losing answer.
        QVERIFY(h.stored(kBrowseCache)["items"][0]["id"] == Json(shown.toStdString()));
    }

    // The expected location and filters are given as text, because the order of their keys and the
    // form of the numbers are part of the check.
    void browseCacheIsWrittenInItsOrder_data() {
        QTest::addColumn<bool>("local");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QByteArray>("filters");
        QTest::newRow("after a local list")
            << true
            << QByteArray(R"({"latitude":31.0,"longitude":121.5,"countryCode":"CN",)"
                          R"("city":"Testburg","source":"gps"})")
            << QByteArray("{}");
        QTest::newRow("after a search, with no place yet")
            << false
            << QByteArray(R"({"latitude":null,"longitude":null,"countryCode":null,)"
                          R"("city":null,"source":null})")
            << QByteArray(R"({"q":"jazz","language":"german"})");
    }

    // Runs one query and compares the cache it leaves behind, key by key and in the order written.
    void browseCacheIsWrittenInItsOrder() {
        QFETCH(bool, local);
        QFETCH(QByteArray, location);
        QFETCH(QByteArray, filters);
        Harness h;
        // Set for the search row too. There the place must still be stored as nulls, which shows
        // that a search does not look for one.
        h.placeDevice(31.0, 121.5, QStringLiteral("CN"), QStringLiteral("Testburg"));
        Json answer = page({"one", "two"}, 7);
        answer["tooBroad"] = true;
        h.peer.answer("GET local", answer);
        h.peer.answer("GET stations", answer);
        // The two readings enclose the query, so the stored time can be checked without knowing it
        // exactly.
        const auto before = QDateTime::currentMSecsSinceEpoch();
        if (local) {
            h.local();
        } else {
            // "q" comes before "language", which is not alphabetical, so a cache that sorted the
            // filters would fail the comparison.
            h.search({{QStringLiteral("q"), QStringLiteral("jazz")},
                      {QStringLiteral("language"), QStringLiteral("german")}});
        }
        const auto after = QDateTime::currentMSecsSinceEpoch();

        const Json cache = h.stored(kBrowseCache);
        const QStringList keys{"locationVersion", "location", "items",  "filters",
                               "total",           "tooBroad", "savedAt"};
        QCOMPARE(keysOf(cache), keys);
        QVERIFY(cache["locationVersion"] == Json(2));
        // Compared as text, since comparing parsed values would accept 31 in place of 31.0.
        QCOMPARE(QByteArray::fromStdString(cache["location"].dump()), location);
        QVERIFY(cache["items"] == Json::array({stationJson("one"), stationJson("two")}));
        QCOMPARE(QByteArray::fromStdString(cache["filters"].dump()), filters);
        QVERIFY(cache["total"] == Json(7));
        QVERIFY(cache["tooBroad"] == Json(true));
        QVERIFY(cache["savedAt"].is_number_integer());
        QVERIFY(cache["savedAt"].get<std::int64_t>() >= before);
        QVERIFY(cache["savedAt"].get<std::int64_t>() <= after);
    }

    // Sends ids out of order and checks the stored text itself. Capital letters come first, as "A"
    // is 0x41 and "a" is 0x61.
    void hiddenStationsAreStoredSortedByCodeUnits() {
        Harness h;
        h.peer.answer(
            "GET catalog/disabled",
            Json{{"items", Json::array({"b", "\uFF5A", "\U0001F600", "A", "\u00e9", "a"})}});
        bool changed = false;
        runCoroutine([&]() -> QCoro::Task<> {
            // No station is known yet, and a refresh without the argument would then ask nothing,
            // as the last test shows. Passing true makes it fetch the list anyway.
            changed = co_await h.controller->refreshStationVisibility(true);
        }());

        QVERIFY(changed);
        // U+1F600 is a surrogate pair, which sorts before U+FF5A by code units.
        QCOMPARE(h.preferences.values.value(h.key(kHiddenStations)),
                 QStringLiteral("[\"A\",\"a\",\"b\",\"\u00e9\",\"\U0001F600\",\"\uFF5A\"]"));
    }

    // The index is compared as raw text after each search, so both the order of its entries and
    // their form count.
    void artworkIndexKeepsFirstSeenOrder() {
        Harness h;
        // Takes the stations by value because it moves them into the page. The total follows their
        // number.
        const auto answerWith = [&h](std::vector<Json> stations) {
            Json answer = page({}, static_cast<std::int64_t>(stations.size()));
            for (Json &station : stations) {
                answer["items"].push_back(std::move(station));
            }
            h.peer.answer("GET stations", answer);
        };
        // SHA-256 of each station's "favicon".
        const std::string keyA = "06f951958ec0bcb62b4dd911ca20ce668487c3810eac6fece2c025b55d4d5f65";
        const std::string keyB = "fff64cd3058540129b58e87d595601487eb4a3819d5fe284e4f57d1890334e5b";
        const std::string keyC = "0760ba0bc384ed5fd5a688d5b26dae32f085b779c0b5833011ff8cc8ac66908f";
        // Returns the stored text unparsed, so a changed order is noticed.
        const auto storedIndex = [&h] {
            return h.preferences.values.value(h.key(kArtworkIndex)).toStdString();
        };

        // A station without a usable logo path gets no entry.
        answerWith({stationJson("b", "01/b.png"), stationJson("a", "02/a.png"),
                    stationJson("n", "not a path")});
        h.search({});
        // The expected index is kept up to date alongside the searches. Each entry holds the hash
        // of the favicon and the logo path.
        Json index = Json::object();
        index["b"] = Json::array({keyB, "01/b.png"});
        index["a"] = Json::array({keyA, "02/a.png"});
        QCOMPARE(storedIndex(), index.dump());

        // A changed path replaces the entry in its place; a new station is added at the end.
        answerWith({stationJson("c", "03/c.png"), stationJson("a", "04/a.png")});
        h.search({});
        // Assigning to a key that ordered_json already holds keeps its position. So "a" stays
        // second, and "c" goes to the end although the answer listed it first. "b" stays too,
        // although the new page does not list it.
        index["a"] = Json::array({keyA, "04/a.png"});
        index["c"] = Json::array({keyC, "03/c.png"});
        QCOMPARE(storedIndex(), index.dump());

        // Nothing changed: nothing is written.
        h.preferences.values.remove(h.key(kArtworkIndex));
        h.search({});
        // The entry was removed before this search, so its absence proves that nothing was
        // written, not merely that the same text was written again.
        QVERIFY(!h.preferences.values.contains(h.key(kArtworkIndex)));
    }

    // With no station loaded there is nothing a list of disabled stations could hide, so the
    // refresh returns false without a request.
    void refreshWithNothingKnownAsksNothing() {
        Harness h;
        // Starts as true, so the check below passes only if the call really returned false.
        bool changed = true;
        runCoroutine([&]() -> QCoro::Task<> {
            changed = co_await h.controller->refreshStationVisibility();
        }());
        QVERIFY(!changed);
        QVERIFY(h.peer.requests().empty());
    }
};

// These tests need an event loop but no windows, so the main function creates a QCoreApplication.
QTEST_GUILESS_MAIN(TestRadioControllerCatalog)
#include "tst_radio_controller_catalog.moc"
