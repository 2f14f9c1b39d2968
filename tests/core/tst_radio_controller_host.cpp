#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/core/support/controller_harness.h"
#include "tests/core/support/station_builder.h"
#include "tests/support/coro_test.h"

#include <QStandardPaths>
#include <QTest>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// One "commands" call of the host, answered once the app has run them.
QCoro::Task<> sendCommands(BinaryMessenger &host, Json commands) {
    const MethodChannel channel(&host, QStringLiteral("quil/ios"));
    const QString method = QStringLiteral("commands");
    co_await channel.invokeMethod(method, std::move(commands));
}

// The controller against the scripted cloud peer, with the host on the other end of its
// messenger: the host queues `queued` for "ready" and records every "state".
class Harness : public ControllerHarness {
public:
    Harness() {
        BinaryMessenger::pair(hostEnd, messenger);
        MethodChannel(&hostEnd, QStringLiteral("quil/ios"))
            .setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodResult> {
                hostCalls.append(call.method);
                if (call.method == QLatin1String("state")) {
                    states.append(call.arguments);
                }
                if (call.method == QLatin1String("ready") ||
                    call.method == QLatin1String("drain")) {
                    co_return MethodResult::success(std::exchange(queued, Json::array()));
                }
                co_return MethodResult::success();
            });
        start();
        player->setLoadsCompleteAtOnce(true);
    }

    // The host sends one "commands" call and waits for its answer.
    void send(Json commands) { runCoroutine(sendCommands(hostEnd, std::move(commands)), 10s); }

    [[nodiscard]] QStringList requestedPaths() const {
        QStringList paths;
        for (const auto &request : peer.requests()) {
            paths.append(QString::fromStdString(request.method + " " + request.path));
        }
        return paths;
    }

    BinaryMessenger hostEnd;
    Json queued = Json::array();
    QList<Json> states;
};

Json page(const std::vector<std::string> &ids) {
    Json items = Json::array();
    for (const auto &id : ids) {
        items.push_back(teststations::json(id));
    }
    return Json{{"items", items}, {"total", ids.size()}, {"tooBroad", false}};
}

} // namespace

class TestRadioControllerHost : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
    }

    // A media key pressed while the app started waits in the host; the end of the start-up
    // runs it: "toggle" with no recent play or favorite plays the first listed station, and
    // the host then hears that it plays.
    void commandsQueuedBeforeReadyRunAfterStartUp() {
        Harness h;
        h.peer.answer("GET stations", page({"s1", "s2"}));
        runCoroutine(h.controller->search({{QStringLiteral("q"), QString()}}), 10s);
        h.queued.push_back({{"type", "toggle"}});

        runCoroutine(h.controller->initialize(), 20s);
        QVERIFY(h.hostCalls.contains(QStringLiteral("ready")));
        QVERIFY(h.controller->station());
        QCOMPARE(h.controller->station()->id(), QStringLiteral("s1"));
        QVERIFY(h.player->playing());
        QTRY_VERIFY_WITH_TIMEOUT(!h.states.isEmpty() && h.states.last()["playing"] == true, 5000);
        QCOMPARE(h.states.last()["stationId"].get<std::string>(), std::string("s1"));
        QCOMPARE(h.states.last()["name"].get<std::string>(), std::string("Station s1"));

        // Two notifications without a change send nothing more.
        const auto sent = h.states.size();
        h.controller->notifyListeners();
        h.controller->notifyListeners();
        QTest::qWait(50);
        QCOMPARE(h.states.size(), sent);
    }

    // A batch queued before ready reaches the controller's own operations in order: the
    // play starts the first listed station, the pause pauses it, the alarm starts its
    // station, the toggle pauses that one.
    void aQueuedBatchRunsInOrderAfterStartUp() {
        Harness h;
        h.peer.answer("GET stations", page({"s1", "s2"}));
        runCoroutine(h.controller->search({{QStringLiteral("q"), QString()}}), 10s);
        h.queued = Json::array({{{"type", "play"}},
                                {{"type", "pause"}},
                                {{"type", "alarm"}, {"stationId", "s2"}},
                                {{"type", "toggle"}}});

        runCoroutine(h.controller->initialize(), 20s);
        QStringList loaded;
        for (const QUrl &url : h.player->loadedUrls()) {
            loaded.append(url.toString());
        }
        QCOMPARE(loaded.size(), qsizetype(2));
        QVERIFY2(loaded.first().contains(QLatin1String("s1")), qPrintable(loaded.first()));
        QVERIFY2(loaded.last().contains(QLatin1String("s2")), qPrintable(loaded.last()));
        QCOMPARE(h.controller->station()->id(), QStringLiteral("s2"));
        QVERIFY(!h.player->playing());
        QVERIFY(!h.controller->error().has_value());
        // What the host heard last: the alarm's station, paused.
        QTRY_VERIFY_WITH_TIMEOUT(!h.states.isEmpty() && h.states.last()["playing"] == false &&
                                     h.states.last()["stationId"] == "s2",
                                 5000);
    }

    // An alarm for a station the app has never seen asks the service for it first.
    void alarmForAnUnknownStationFetchesIt() {
        Harness h;
        h.peer.answer("GET stations/x9", teststations::json("x9"));
        h.send(Json::array({{{"type", "alarm"}, {"stationId", "x9"}}}));
        QVERIFY(h.requestedPaths().contains(QStringLiteral("GET stations/x9")));
        QVERIFY(h.controller->station());
        QCOMPARE(h.controller->station()->id(), QStringLiteral("x9"));
        QVERIFY(h.controller->stationsById().contains(QStringLiteral("x9")));
        QCOMPARE(h.player->loadedUrls().size(), qsizetype(1));
        QVERIFY(!h.controller->error().has_value());
    }

    // When the service cannot give the station, the banner says so and nothing plays. The id
    // comes from outside: it names one station and never another path of the service.
    void failedFetchShowsInTheBannerAndPlaysNothing() {
        Harness h;
        int notified = 0;
        connect(h.controller.get(), &RadioController::changed, this, [&notified] { ++notified; });
        h.send(Json::array({{{"type", "alarm"}, {"stationId", "../me"}}}));
        QVERIFY(h.requestedPaths().contains(QStringLiteral("GET stations/..%2Fme")));
        QVERIFY(h.player->loads().isEmpty());
        QVERIFY(!h.controller->station());
        QVERIFY(h.controller->error());
        QVERIFY2(
            h.controller->error()->startsWith(QStringLiteral("System playback control failed: ")),
            qPrintable(*h.controller->error()));
        QVERIFY(notified > 0);
    }

    // With nothing known at all, "toggle" and "next" start nothing.
    void nothingToPlayPlaysNothing() {
        Harness h;
        h.send(Json::array({{{"type", "toggle"}}, {{"type", "next"}}, {{"type", "play"}}}));
        QVERIFY(h.player->loads().isEmpty());
        QVERIFY(!h.controller->station());
        QVERIFY(!h.controller->error().has_value());
    }
};

QTEST_GUILESS_MAIN(TestRadioControllerHost)
#include "tst_radio_controller_host.moc"
