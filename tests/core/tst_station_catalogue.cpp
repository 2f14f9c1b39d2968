/*
 * Checks a station catalogue against a scripted cloud peer: searching, caching the list, the
 * per-station fallback and hiding disabled stations. Each test builds its own Catalogue, scripts
 * the peer's answers, runs one or more operations to their end and then looks at the requests, the
 * stored preferences and the collected signals. No state passes between tests except the language
 * and the path mode set in initTestCase.
 */
#include "base/l10n/l10n.h"
#include "core/api/radio_api.h"
#include "core/catalogue/station_catalogue.h"
#include "core/location/local_location_service.h"
#include "core/settings/preference_keys.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/core/support/station_builder.h"
#include "tests/support/cloud_api_peer.h"
#include "tests/support/coro_test.h"

#include <QStandardPaths>
#include <QTest>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// The total equals the number of items, so the page looks complete and promises no further
// stations.
Json page(const std::vector<std::string> &ids) {
    Json items = Json::array();
    for (const auto &id : ids) {
        items.push_back(teststations::json(id));
    }
    return Json{{"items", items}, {"total", static_cast<std::int64_t>(ids.size())}};
}

// A catalogue against the scripted cloud peer, counting its notifications and banners.
class Catalogue {
public:
    Catalogue()
        : api(peer.url()), location(LocationSteps{}), catalogue(api, preferences, location) {
        QObject::connect(&catalogue, &StationCatalogue::changed, [this] { ++changes; });
        QObject::connect(&catalogue, &StationCatalogue::failed,
                         [this](const QString &text) { banners.append(text); });
    }

    CloudApiPeer peer;
    RadioApi api;
    MemoryPreferencesStore preferences;
    LocalLocationService location;
    int changes = 0;
    QStringList banners;
    StationCatalogue catalogue;
};

} // namespace

class TestStationCatalogue : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // Fixes the language because a test compares the English text of a banner.
        l10n::setLanguageOverride(QStringLiteral("en"));
    }

    // One search must give one change signal, not one per station, and must leave a stored copy
    // behind.
    void searchAdoptsThePageAndCachesIt() {
        Catalogue c;
        c.peer.answer("GET stations", page({"a", "b"}));
        runCoroutine(c.catalogue.search({{QStringLiteral("q"), QStringLiteral("x")}}), 10s);
        QCOMPARE(teststations::ids(c.catalogue.stations()),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(c.changes, 1);
        QVERIFY(c.catalogue.hasBrowseCache());
        QVERIFY(c.banners.isEmpty());
    }

    // The filters travelled in a sorted map: the request and the cache had them alphabetical.
    void filtersKeepTheCallersOrder() {
        Catalogue c;
        c.peer.answer("GET stations", page({"a"}));
        // These keys are deliberately not alphabetical: sorting would give country, language, tag.
        // The order is checked in the request, in memory, in the stored JSON and after loading.
        runCoroutine(c.catalogue.search({{QStringLiteral("tag"), QStringLiteral("jazz")},
                                         {QStringLiteral("country"), QStringLiteral("DE")},
                                         {QStringLiteral("language"), QStringLiteral("german")}}),
                     10s);
        // The paging values follow the caller's filters; they are not mixed in among them.
        QCOMPARE(c.peer.requests().at(0).query,
                 std::string("tag=jazz&country=DE&language=german&offset=0&limit=50"));
        const QStringList order{QStringLiteral("tag"), QStringLiteral("country"),
                                QStringLiteral("language")};
        QCOMPARE(c.catalogue.filters().keys(), order);
        // Json is an ordered type here and keeps keys as they were written, so dump shows the
        // stored order and not one made by parsing.
        const Json cache = Json::parse(
            c.preferences.values.value(preferencekeys::browseCache(c.api.origin())).toStdString());
        QCOMPARE(cache["filters"].dump(),
                 std::string(R"({"tag":"jazz","country":"DE","language":"german"})"));

        // A second catalogue on the same preferences stands for the next program start; it has
        // made no search, so its filters can come only from the cache.
        StationCatalogue reloaded(c.api, c.preferences, c.location);
        QVERIFY(reloaded.loadBrowseCache());
        QCOMPARE(reloaded.filters().keys(), order);
        QCOMPARE(reloaded.filters().value(QStringLiteral("country")), QStringLiteral("DE"));
    }

    // The search itself succeeds and only the saving fails, so the user gets exactly one banner
    // about the cache.
    void refusedCacheWriteIsShown() {
        Catalogue c;
        c.preferences.refuseWrites = true;
        c.peer.answer("GET stations", page({"a"}));
        runCoroutine(c.catalogue.search({}), 10s);
        QCOMPARE(c.banners, QStringList{QStringLiteral("Failed to save the station list cache")});
    }

    // The per-station fallback sent "stations/a%2520b" for "a b": the id was encoded twice.
    void hydrateFallbackEncodesEachIdOnce() {
        Catalogue c;
        // Refusing the batch request is what sends hydrate to its fallback of one GET per id.
        c.peer.on("POST stations/batch", [](const CloudApiPeer::Request &) {
            return CloudApiPeer::Reply{404, CloudApiPeer::errorBody("not_found"), false};
        });
        c.peer.on("GET stations/*", [](const CloudApiPeer::Request &) {
            return CloudApiPeer::Reply{404, CloudApiPeer::errorBody("station_not_found"), false};
        });
        runCoroutine(c.catalogue.hydrate({QStringLiteral("a b"), QStringLiteral("x/y"),
                                          QStringLiteral("100%"), QStringLiteral("café")}),
                     10s);
        std::vector<std::string> asked;
        for (const auto &request : c.peer.requests()) {
            // The batch attempt is a POST and is left out, so only the fallback requests are
            // compared.
            if (request.method == "GET") {
                asked.push_back(request.path);
            }
        }
        // Each id has a character that must be escaped: a space, a slash that would split the
        // path, a percent sign, and é, which is two bytes in UTF-8. A second encoding would turn
        // %20 into %2520.
        const std::vector<std::string> expected{"stations/a%20b", "stations/x%2Fy",
                                                "stations/100%25", "stations/caf%C3%A9"};
        QCOMPARE(asked, expected);
    }

    void disabledStationsLeaveTheLists() {
        Catalogue c;
        c.peer.answer("GET stations", page({"a", "b", "c"}));
        runCoroutine(c.catalogue.search({}), 10s);
        c.peer.answer("GET catalog/disabled", Json{{"items", Json::array({"c", "a"})}});
        bool changed = false;
        // The lambda object lives until the end of this full expression, so its references stay
        // valid while runCoroutine waits.
        runCoroutine(
            [&]() -> QCoro::Task<> { changed = co_await c.catalogue.refreshStationVisibility(); }(),
            10s);
        QVERIFY(changed);
        QCOMPARE(teststations::ids(c.catalogue.stations()), QStringList{QStringLiteral("b")});
        QVERIFY(!c.catalogue.stationsById().contains(QStringLiteral("a")));
        // The peer sent c before a, but the stored list is sorted, so the same set gives the same
        // text whatever order it arrives in.
        QCOMPARE(c.preferences.values.value(preferencekeys::hiddenStations(c.api.origin())),
                 QStringLiteral("[\"a\",\"c\"]"));
        // The same set again changes nothing.
        runCoroutine(
            [&]() -> QCoro::Task<> { changed = co_await c.catalogue.refreshStationVisibility(); }(),
            10s);
        QVERIFY(!changed);
    }
};

QTEST_GUILESS_MAIN(TestStationCatalogue)
#include "tst_station_catalogue.moc"
