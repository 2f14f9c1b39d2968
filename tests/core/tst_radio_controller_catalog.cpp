#include "core/l10n.h"
#include "core/local_stations_timeout_exception.h"
#include "core/local_stations_unavailable_exception.h"
#include "core/radio_api.h"
#include "core/radio_controller.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "platform/testing/fake_audio_player.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/support/cloud_api_peer.h"
#include "tests/support/coro_test.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

Json stationJson(const std::string &id, const std::string &logo = {}) {
    return Json{{"id", id},
                {"name", "Station " + id},
                {"country_code", "DE"},
                {"favicon", "https://logos.test/" + id + ".png"},
                {"local_favicon", logo},
                {"stream_url", "http://radio.test/" + id + ".mp3"},
                {"language", Json::array({"german"})},
                {"tags", Json::array()}};
}

Json page(const std::vector<std::string> &ids, std::int64_t total) {
    Json items = Json::array();
    for (const auto &id : ids) {
        items.push_back(stationJson(id));
    }
    return Json{{"items", items}, {"total", total}, {"tooBroad", false}};
}

std::string queryValue(const std::string &query, const std::string &name) {
    for (const QString &pair : QString::fromStdString(query).split(QLatin1Char('&'))) {
        const auto parts = pair.split(QLatin1Char('='));
        if (parts.size() == 2 && parts[0].toStdString() == name) {
            return parts[1].toStdString();
        }
    }
    return {};
}

QStringList ids(const QList<Station> &stations) {
    QStringList list;
    for (const Station &station : stations) {
        list.append(station.id());
    }
    return list;
}

// The controller on a fake player against the scripted cloud peer; the test plays the host on
// the one messenger.
class Harness {
public:
    Harness() {
        RadioControllerServices services;
        auto fake = std::make_unique<FakeAudioPlayer>();
        player = fake.get();
        services.player = std::move(fake);
        services.preferences = &preferences;
        services.directories = {folder.path() + QStringLiteral("/support"),
                                folder.path() + QStringLiteral("/documents")};
        QDir().mkpath(services.directories.applicationSupport);
        services.messenger = &messenger;
        controller = std::make_unique<RadioController>(std::make_unique<RadioApi>(peer.url()),
                                                       std::move(services));
        MethodChannel(&messenger, QStringLiteral("quil/ios"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(EncodableValue::array());
            });
    }

    [[nodiscard]] QString key(const QString &prefix) const {
        return prefix + controller->api().origin();
    }
    [[nodiscard]] Json stored(const QString &prefix) const {
        return Json::parse(preferences.values.value(key(prefix)).toStdString());
    }

    void search(const QMap<QString, QString> &filters, bool more = false) {
        runCoroutine(controller->search(filters, more), 10s);
    }

    CloudApiPeer peer;
    QTemporaryDir folder;
    BinaryMessenger messenger;
    MemoryPreferencesStore preferences;
    FakeAudioPlayer *player = nullptr;
    std::unique_ptr<RadioController> controller;
};

const QString kBrowseCache = QStringLiteral("radio-browse-cache-v1-");

} // namespace

class TestRadioControllerCatalog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
    }

    void furtherPageAppendsTheNext50() {
        Harness h;
        h.peer.on("GET stations", [](const CloudApiPeer::Request &request) {
            const int offset = std::stoi(queryValue(request.query, "offset"));
            std::vector<std::string> list;
            for (int i = offset; i < offset + 50; ++i) {
                list.push_back("s" + std::to_string(i));
            }
            return CloudApiPeer::Reply{200, page(list, 120), false};
        });
        const QMap<QString, QString> filters{{QStringLiteral("country"), QStringLiteral("DE")},
                                             {QStringLiteral("q"), QStringLiteral("jazz")}};
        h.search(filters);
        h.search(filters, true);

        const auto requests = h.peer.requests();
        QCOMPARE(requests.size(), 2u);
        QCOMPARE(requests[0].query, std::string("country=DE&q=jazz&offset=0&limit=50"));
        QCOMPARE(requests[1].query, std::string("country=DE&q=jazz&offset=50&limit=50"));
        const auto &stations = h.controller->stations();
        QCOMPARE(stations.size(), 100);
        QCOMPARE(stations.first().id(), QStringLiteral("s0"));
        QCOMPARE(stations[50].id(), QStringLiteral("s50"));
        QCOMPARE(stations.last().id(), QStringLiteral("s99"));
        QCOMPARE(h.controller->total(), 120);
        QCOMPARE(h.controller->filters(), filters);
        QCOMPARE(h.controller->stationsById().size(), 100u);
        QCOMPARE(h.stored(kBrowseCache)["items"].size(), 100u);
    }

    void searchOvertakenByANewerOneIsDropped() {
        Harness h;
        h.peer.on("GET stations", [](const CloudApiPeer::Request &request) {
            if (queryValue(request.query, "q") == "first") {
                Json answer = page({}, 1);
                answer["items"].push_back(stationJson("old", "01/old.png"));
                return CloudApiPeer::Reply{200, answer, true};
            }
            return CloudApiPeer::Reply{200, page({"new"}, 1), false};
        });
        auto first = h.controller->search({{QStringLiteral("q"), QStringLiteral("first")}});
        QTRY_COMPARE_WITH_TIMEOUT(h.peer.requests().size(), 1u, 5000);
        h.search({{QStringLiteral("q"), QStringLiteral("second")}});
        h.peer.release();
        runCoroutine(std::move(first), 10s);

        QCOMPARE(ids(h.controller->stations()), QStringList{QStringLiteral("new")});
        QCOMPARE(h.controller->filters().value(QStringLiteral("q")), QStringLiteral("second"));
        QVERIFY(!h.controller->stationsById().contains(QStringLiteral("old")));
        // The dropped page's logo paths still reach the artwork index.
        QCOMPARE(h.controller->artworkCache().value(QStringLiteral("old")).second,
                 QStringLiteral("01/old.png"));
    }

    void slowLocalEndsInTheTimeoutWithTheOldList() {
        Harness h;
        h.peer.answer("GET stations", page({"kept"}, 1));
        h.search({});
        h.peer.on("GET local", [](const CloudApiPeer::Request &) {
            return CloudApiPeer::Reply{200, page({"late"}, 1), true};
        });
        h.controller->setLocalStationsBudget(200ms);

        QElapsedTimer clock;
        clock.start();
        runCoroutine([&]() -> QCoro::Task<> {
            bool timedOut = false;
            try {
                co_await h.controller->local(QStringLiteral("DE"));
            } catch (const LocalStationsTimeoutException &) {
                timedOut = true;
            }
            CO_VERIFY(timedOut);
        }());
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(ids(h.controller->stations()), QStringList{QStringLiteral("kept")});
        QVERIFY(!h.controller->localLocation());
    }

    void countrySelection_data() {
        QTest::addColumn<bool>("withItem");
        QTest::newRow("listed stations are shown") << true;
        QTest::newRow("nothing listed: the place is unavailable") << false;
    }

    void countrySelection() {
        QFETCH(bool, withItem);
        Harness h;
        h.peer.answer("GET stations", page({"kept"}, 1));
        h.search({});
        Json answer = page(withItem ? std::vector<std::string>{"near"} : std::vector<std::string>{},
                           withItem ? 1 : 0);
        answer["needsCountrySelection"] = true;
        answer["countryCode"] = "DE";
        h.peer.answer("GET local", answer);

        bool unavailable = false;
        runCoroutine([&]() -> QCoro::Task<> {
            try {
                co_await h.controller->local(QStringLiteral("DE"));
            } catch (const LocalStationsUnavailableException &) {
                unavailable = true;
            }
        }());

        QCOMPARE(h.peer.requests().back().query, std::string("country=DE&offset=0&limit=50"));
        QCOMPARE(unavailable, !withItem);
        QCOMPARE(h.controller->needsCountrySelection(), withItem);
        QCOMPARE(ids(h.controller->stations()),
                 QStringList{withItem ? QStringLiteral("near") : QStringLiteral("kept")});
        QCOMPARE(h.controller->localPlace(), withItem ? QStringLiteral("DE") : QString());
    }

    void disabledCurrentStationStopsPlayback() {
        Harness h;
        h.peer.answer("GET stations", page({"on", "off"}, 2));
        h.search({});
        const QList<Station> listed = h.controller->stations();
        h.player->setLoadsCompleteAtOnce(true);
        runCoroutine(h.controller->play(listed[1], listed), 10s);
        QVERIFY(h.player->state().playing);
        const auto generation = h.controller->playbackGeneration();
        h.peer.answer("GET catalog/disabled", Json{{"items", Json::array({"off"})}});

        bool changed = false;
        runCoroutine([&]() -> QCoro::Task<> {
            changed = co_await h.controller->refreshStationVisibility();
        }());

        QVERIFY(changed);
        QVERIFY(!h.controller->station());
        QVERIFY(!h.controller->playbackWanted());
        QCOMPARE(h.controller->playbackGeneration(), generation + 1);
        QVERIFY(!h.player->state().playing);
        QCOMPARE(h.player->stopCount(), 1);
        QCOMPARE(ids(h.controller->stations()), QStringList{QStringLiteral("on")});
        QCOMPARE(ids(h.controller->queue()), QStringList{QStringLiteral("on")});
        QVERIFY(!h.controller->stationsById().contains(QStringLiteral("off")));
        QVERIFY(h.stored(QStringLiteral("radio-hidden-stations-v1-")) == Json::array({"off"}));
        QCOMPARE(h.stored(kBrowseCache)["items"].size(), 1u);

        // The same list again changes nothing.
        runCoroutine([&]() -> QCoro::Task<> {
            changed = co_await h.controller->refreshStationVisibility();
        }());
        QVERIFY(!changed);
    }

    void hydrateFetchesOneByOneWithoutTheBatchEndpoint() {
        Harness h;
        const Json profile{{"id", 7}, {"account", "a@b.test"}, {"nickname", "A"}};
        h.preferences.values.insert(QStringLiteral("radio-profile-") + h.controller->api().origin(),
                                    QString::fromStdString(profile.dump()));
        Json state{{"favorites", Json::array({{{"stationId", "a"}}, {{"stationId", "gone"}}})},
                   {"recent", Json::array({{{"stationId", "c"}}, {{"stationId", "a"}}})},
                   {"alarms", Json::array()},
                   {"settings", Json::object()}};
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
        h.peer.on("GET stations/*", [](const CloudApiPeer::Request &request) {
            const std::string id = request.path.substr(std::string("stations/").size());
            if (id == "gone") {
                return CloudApiPeer::Reply{404, CloudApiPeer::errorBody("station_not_found"),
                                           false};
            }
            return CloudApiPeer::Reply{200, stationJson(id, "02/" + id + ".png"), false};
        });
        runCoroutine(h.controller->initialize(), 20s);
        QVERIFY(h.controller->account());
        QVERIFY(!h.controller->error());
        const auto before = h.peer.requests().size();

        runCoroutine(h.controller->hydrate(), 10s);

        std::vector<std::string> asked;
        const auto requests = h.peer.requests();
        for (auto it = requests.begin() + static_cast<std::ptrdiff_t>(before); it != requests.end();
             ++it) {
            asked.push_back(it->method + " " + it->path);
        }
        const std::vector<std::string> expected{"POST stations/batch", "GET stations/a",
                                                "GET stations/gone", "GET stations/c"};
        QCOMPARE(asked, expected);
        QVERIFY(Json::parse(requests[before].body) == (Json{{"ids", {"a", "gone", "c"}}}));
        QVERIFY(h.controller->stationsById().contains(QStringLiteral("a")));
        QVERIFY(h.controller->stationsById().contains(QStringLiteral("c")));
        QVERIFY(!h.controller->stationsById().contains(QStringLiteral("gone")));
        QCOMPARE(h.controller->artworkCache().value(QStringLiteral("c")).second,
                 QStringLiteral("02/c.png"));
    }
};

QTEST_GUILESS_MAIN(TestRadioControllerCatalog)
#include "tst_radio_controller_catalog.moc"
