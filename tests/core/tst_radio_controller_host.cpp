#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/core/support/controller_harness.h"
#include "tests/core/support/station_builder.h"
#include "tests/core/support/steered_clock.h"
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
    /// On `clock`, or on the system's clock without one.
    explicit Harness(std::unique_ptr<Clock> clock = nullptr) {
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
        Setup setup;
        setup.clock = std::move(clock);
        start(std::move(setup));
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

// A Monday, half a minute before a daily alarm of s1 at 07:00 that ramps its volume.
const QDateTime kStart(QDate(2026, 3, 2), QTime(6, 59, 30), Qt::LocalTime);
const QDateTime kDue(QDate(2026, 3, 2), QTime(7, 0), Qt::LocalTime);

// The host hands over an alarm launch: s1, planned for `ringTime`.
Json alarmLaunch(const QDateTime &ringTime) {
    return Json::array(
        {{{"type", "alarm"}, {"stationId", "s1"}, {"at", ringTime.toMSecsSinceEpoch()}}});
}

// The controller of a signed-in user whose document has the daily alarm of s1, started and
// ready on a held clock at kStart: its tick runs, and the ramp waits for the test.
struct AlarmRig {
    AlarmRig() : AlarmRig(heldClock()) {}

    explicit AlarmRig(std::unique_ptr<SteeredClock> held) : clock(*held), harness(std::move(held)) {
        const Json profile{{"id", "u1"}, {"account", "u1@b.test"}, {"nickname", "u1"}};
        const Json alarm{{"id", "wake"},     {"stationId", "s1"},
                         {"type", "weekly"}, {"enabled", true},
                         {"time", "07:00"},  {"weekdays", Json::array({1, 2, 3, 4, 5, 6, 7})}};
        const Json state{{"favorites", Json::array()},
                         {"recent", Json::array()},
                         {"alarms", Json::array({alarm})},
                         {"settings", {{"alarmFadeEnabled", true}}}};
        const Json stations = Json::array({teststations::json("s1")});
        const QString origin = harness.controller->api().origin();
        harness.preferences.values.insert(QStringLiteral("radio-profile-") + origin,
                                          QString::fromStdString(profile.dump()));
        harness.preferences.values.insert(
            QStringLiteral("radio-") + origin + QStringLiteral("-u1"),
            QString::fromStdString(
                Json{{"state", state}, {"revision", 1}, {"stations", stations}}.dump()));
        MethodChannel(&harness.hostEnd, QStringLiteral("quil/credentials"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(EncodableValue("token-1"));
            });
        harness.peer.answer("GET me", profile);
        harness.peer.answer("GET me/state", Json{{"revision", 1}, {"state", state}});
        harness.peer.answer("GET catalog/disabled", Json{{"items", Json::array()}});
        runCoroutine(harness.controller->initialize(), 20s);
    }

    static std::unique_ptr<SteeredClock> heldClock() {
        auto clock = std::make_unique<SteeredClock>(kStart);
        clock->setHurried(false);
        return clock;
    }

    /// How often the ramp's timer has been started.
    [[nodiscard]] qsizetype ramps() const {
        return clock.delaysOf(QStringLiteral("alarmFadeTimer")).size();
    }

    SteeredClock &clock;
    Harness harness;
};

Json page(const std::vector<std::string> &ids) {
    Json items = Json::array();
    for (const auto &id : ids) {
        items.push_back(teststations::json(id));
    }
    return Json{{"items", items}, {"total", ids.size()}, {"tooBroad", false}};
}

QStringList ids(const QList<Station> &stations) {
    QStringList list;
    for (const Station &station : stations) {
        list.append(station.id());
    }
    return list;
}

// A started controller whose signed-in document holds `recent` and `favorites`, with k1 and
// those stations known, `listed` as the Stations tab's list and x1 only at the service.
struct ChoiceRig {
    ChoiceRig(const std::vector<std::string> &recent, const std::vector<std::string> &favorites,
              const std::vector<std::string> &listed) {
        const Json profile{{"id", "u1"}, {"account", "u1@b.test"}, {"nickname", "u1"}};
        Json state{{"favorites", Json::array()},
                   {"recent", Json::array()},
                   {"alarms", Json::array()},
                   {"settings", Json::object()}};
        Json stations = Json::array({teststations::json("k1")});
        for (const auto &id : recent) {
            state["recent"].push_back({{"stationId", id}});
            stations.push_back(teststations::json(id));
        }
        for (const auto &id : favorites) {
            state["favorites"].push_back({{"stationId", id}});
            stations.push_back(teststations::json(id));
        }
        const QString origin = h.controller->api().origin();
        h.preferences.values.insert(QStringLiteral("radio-profile-") + origin,
                                    QString::fromStdString(profile.dump()));
        h.preferences.values.insert(
            QStringLiteral("radio-") + origin + QStringLiteral("-u1"),
            QString::fromStdString(
                Json{{"state", state}, {"revision", 1}, {"stations", stations}}.dump()));
        MethodChannel(&h.hostEnd, QStringLiteral("quil/credentials"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(EncodableValue("token-1"));
            });
        h.peer.answer("GET me", profile);
        h.peer.answer("GET me/state", Json{{"revision", 1}, {"state", state}});
        h.peer.answer("GET catalog/disabled", Json{{"items", Json::array()}});
        h.peer.answer("GET stations/x1", teststations::json("x1"));
        if (!listed.empty()) {
            h.peer.answer("GET stations", page(listed));
            runCoroutine(h.controller->catalogue().search({{QStringLiteral("q"), QString()}}), 10s);
        }
        runCoroutine(h.controller->initialize(), 20s);
    }

    Harness h;
};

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
        runCoroutine(h.controller->catalogue().search({{QStringLiteral("q"), QString()}}), 10s);
        h.queued.push_back({{"type", "toggle"}});

        runCoroutine(h.controller->initialize(), 20s);
        QVERIFY(h.hostCalls.contains(QStringLiteral("ready")));
        QVERIFY(h.controller->playback().station());
        QCOMPARE(h.controller->playback().station()->id(), QStringLiteral("s1"));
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

    // A key pressed during a first start ran before the service had answered, found no
    // station and was dropped: the app ended start-up with nothing playing.
    void firstStartKeysWaitForTheAccount_data() {
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QStringList>("favorites");
        QTest::addColumn<QStringList>("played");
        QTest::newRow("favorites")
            << QStringList{} << QStringList{"f1", "f2"} << QStringList{"f1", "f2"};
        QTest::newRow("a recent play first")
            << QStringList{"r1"} << QStringList{"f1"} << QStringList{"r1", "f1"};
    }

    void firstStartKeysWaitForTheAccount() {
        QFETCH(QStringList, recent);
        QFETCH(QStringList, favorites);
        QFETCH(QStringList, played);
        Harness h;
        // A saved token, and nothing cached: no station list, no profile, no document.
        MethodChannel(&h.hostEnd, QStringLiteral("quil/credentials"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(EncodableValue("token-1"));
            });
        Json state{{"favorites", Json::array()},
                   {"recent", Json::array()},
                   {"alarms", Json::array()},
                   {"settings", Json::object()}};
        Json stations = Json::array();
        for (const QString &id : recent) {
            state["recent"].push_back({{"stationId", id.toStdString()}});
            stations.push_back(teststations::json(id.toStdString()));
        }
        for (const QString &id : favorites) {
            state["favorites"].push_back({{"stationId", id.toStdString()}});
            stations.push_back(teststations::json(id.toStdString()));
        }
        const Json profile{{"id", "u1"}, {"account", "u1@b.test"}, {"nickname", "u1"}};
        // A slow service: nothing is answered until the test lets it.
        h.peer.on("*", [profile, state, stations](const CloudApiPeer::Request &request) {
            Json body{{"items", Json::array()}};
            if (request.path == "me") {
                body = profile;
            } else if (request.path == "me/state" && request.method == "PUT") {
                body = Json{{"revision", 2}, {"state", Json::parse(request.body)["state"]}};
            } else if (request.path == "me/state") {
                body = Json{{"revision", 1}, {"state", state}};
            } else if (request.path == "stations/batch") {
                body = Json{{"items", stations}};
            }
            return CloudApiPeer::Reply{200, body, true};
        });
        h.queued = Json::array({{{"type", "toggle"}}, {{"type", "next"}}});

        QCoro::Task<> initializing = h.controller->initialize();
        QTRY_VERIFY(h.hostCalls.contains(QStringLiteral("ready")));
        // Start-up goes on to the service while the keys wait.
        QTRY_VERIFY(!h.peer.requests().empty());
        QVERIFY(h.player->loadedUrls().isEmpty());
        QVERIFY(!h.controller->ready());

        h.peer.release();
        runCoroutine(std::move(initializing), 20s);
        QVERIFY(h.controller->ready());
        QTRY_COMPARE(h.player->loadedUrls().size(), played.size());
        for (qsizetype i = 0; i < played.size(); ++i) {
            QVERIFY2(h.player->loadedUrls().at(i).toString().contains(played.at(i)),
                     qPrintable(h.player->loadedUrls().at(i).toString()));
        }
        QCOMPARE(h.controller->playback().station()->id(), played.last());
        QVERIFY(h.player->playing());
        QVERIFY2(!h.controller->error(), qPrintable(h.controller->error().value_or(QString())));
    }

    // Nothing to play once ready: the key is dropped, and the keys after it still run.
    void firstStartKeyWithNothingToPlayHoldsNothingUp() {
        Harness h;
        h.queued = Json::array({{{"type", "toggle"}}});
        runCoroutine(h.controller->initialize(), 20s);
        QVERIFY(h.player->loadedUrls().isEmpty());
        h.peer.answer("GET stations/x9", teststations::json("x9"));
        h.send(Json::array({{{"type", "play"}, {"stationId", "x9"}}}));
        QCOMPARE(h.controller->playback().station()->id(), QStringLiteral("x9"));
        QVERIFY(h.player->playing());
    }

    // A batch queued before ready reaches the controller's own operations in order: the
    // play starts the first listed station, the pause pauses it, the alarm starts its
    // station, the toggle pauses that one.
    void aQueuedBatchRunsInOrderAfterStartUp() {
        Harness h;
        h.peer.answer("GET stations", page({"s1", "s2"}));
        runCoroutine(h.controller->catalogue().search({{QStringLiteral("q"), QString()}}), 10s);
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
        QCOMPARE(h.controller->playback().station()->id(), QStringLiteral("s2"));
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
        QVERIFY(h.controller->playback().station());
        QCOMPARE(h.controller->playback().station()->id(), QStringLiteral("x9"));
        QVERIFY(h.controller->catalogue().stationsById().contains(QStringLiteral("x9")));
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
        QVERIFY(!h.controller->playback().station());
        QVERIFY(h.controller->error());
        QVERIFY2(
            h.controller->error()->startsWith(QStringLiteral("System playback control failed: ")),
            qPrintable(*h.controller->error()));
        QVERIFY(notified > 0);
    }

    // An alarm rang twice when the app's tick had rung it and the alarm's launch then handed
    // the same ring time over: a second stream request, and the ramp began again.
    void handedOverAlarmTheTickRangIsDropped() {
        AlarmRig rig;
        Harness &h = rig.harness;
        QVERIFY(h.controller->ready());
        rig.clock.setNow(kDue.addMSecs(400));
        QTRY_COMPARE(h.player->loads().size(), 1);
        QTRY_COMPARE(rig.ramps(), 1);
        QVERIFY(rig.clock.fire(QStringLiteral("alarmFadeTimer")));
        QTRY_COMPARE(h.player->volume(), 0.2);

        // The job's launch comes a moment later with the ring time the tick has rung.
        rig.clock.setNow(kDue.addMSecs(900));
        h.send(alarmLaunch(kDue));
        QCOMPARE(h.player->loads().size(), 1);
        QCOMPARE(rig.ramps(), 2);
        QCOMPARE(h.player->volume(), 0.2);
        QVERIFY2(!h.controller->error(), qPrintable(h.controller->error().value_or(QString())));

        // Another ring time of the same alarm rings.
        h.send(alarmLaunch(kDue.addDays(-1)));
        QCOMPARE(h.player->loads().size(), 2);
        QCOMPARE(h.player->volume(), 0.1);
    }

    // An alarm the app has not rung (it slept through the ring time, or the launch came first)
    // rings once when it is handed over, however often it is.
    void handedOverAlarmNotRungRingsOnce() {
        AlarmRig rig;
        Harness &h = rig.harness;
        rig.clock.setNow(kDue.addMSecs(-200));
        h.send(alarmLaunch(kDue));
        QCOMPARE(h.player->loads().size(), 1);
        QVERIFY(h.player->loadedUrls().first().toString().contains(QLatin1String("s1")));
        QCOMPARE(h.player->volume(), 0.1);
        QCOMPARE(rig.ramps(), 1);

        h.send(alarmLaunch(kDue));
        QCOMPARE(h.player->loads().size(), 1);
        QCOMPARE(rig.ramps(), 1);
    }

    // Without a current station a command starts one: the alarm's or the given id, else the
    // first recent play, else the first favorite, else the first listed station. The queue is
    // the station and the favorites; an alarm's is its station alone.
    void commandsWithoutAStationChooseOne_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("stationId");
        QTest::addColumn<QStringList>("lists");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<int>("loads");
        QTest::addColumn<bool>("fetched");
        const QStringList all{QStringLiteral("recent"), QStringLiteral("favorites"),
                              QStringLiteral("stations")};
        const auto row = [](const char *name, const char *type, const char *id,
                            const QStringList &lists, const char *station, const QStringList &queue,
                            int loads, bool fetched) {
            QTest::newRow(name) << QString::fromLatin1(type) << QString::fromLatin1(id) << lists
                                << QString::fromLatin1(station) << queue << loads << fetched;
        };
        const QString r1 = QStringLiteral("r1");
        const QString f1 = QStringLiteral("f1");
        const QString f2 = QStringLiteral("f2");
        row("toggle plays the first recent", "toggle", "", all, "r1", {r1, f1, f2}, 1, false);
        row("then the first favorite", "toggle", "",
            {QStringLiteral("favorites"), QStringLiteral("stations")}, "f1", {f1, f2}, 1, false);
        row("then the first listed", "toggle", "", {QStringLiteral("stations")}, "l1",
            {QStringLiteral("l1")}, 1, false);
        row("nothing to play", "toggle", "", {}, "", {}, 0, false);
        row("play with nothing to play", "play", "", {}, "", {}, 0, false);
        row("a known id", "play", "k1", all, "k1", {QStringLiteral("k1"), f1, f2}, 1, false);
        row("an unknown id is fetched", "toggle", "x1", all, "x1", {QStringLiteral("x1"), f1, f2},
            1, true);
        row("next starts, then skips", "next", "", all, "f1", {r1, f1, f2}, 2, false);
        row("previous with nothing", "previous", "", {}, "", {}, 0, false);
        row("alarm by id", "alarm", "x1", all, "x1", {QStringLiteral("x1")}, 1, true);
        row("alarm without an id", "alarm", "", all, "r1", {r1}, 1, false);
    }

    void commandsWithoutAStationChooseOne() {
        QFETCH(QString, type);
        QFETCH(QString, stationId);
        QFETCH(QStringList, lists);
        QFETCH(QString, station);
        QFETCH(QStringList, queue);
        QFETCH(int, loads);
        QFETCH(bool, fetched);
        const auto listed = [&](const char *list, std::vector<std::string> ids) {
            return lists.contains(QLatin1String(list)) ? ids : std::vector<std::string>();
        };
        ChoiceRig rig(listed("recent", {"r1", "r2"}), listed("favorites", {"f1", "f2"}),
                      listed("stations", {"l1"}));
        Harness &h = rig.h;
        QVERIFY(!h.controller->playback().station());
        Json command{{"type", type.toStdString()}};
        if (!stationId.isEmpty()) {
            command["stationId"] = stationId.toStdString();
        }
        h.send(Json::array({command}));
        QCOMPARE(h.controller->playback().station() ? h.controller->playback().station()->id()
                                                    : QString(),
                 station);
        QCOMPARE(ids(h.controller->playback().queue()), queue);
        QCOMPARE(h.player->loads().size(), qsizetype(loads));
        QCOMPARE(h.requestedPaths().contains(QStringLiteral("GET stations/x1")), fetched);
        QVERIFY2(!h.controller->error(), qPrintable(h.controller->error().value_or(QString())));
    }

    // With a station: "play" and "pause" only act when they change something; an alarm still
    // chooses its own station; a station id is then not looked at.
    void commandsWithAStation_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("station");
        QTest::addColumn<bool>("playingAfter");
        QTest::addColumn<int>("pauses");
        const auto row = [](const char *type, bool playing, const char *station, bool playingAfter,
                            int pauses) {
            QTest::addRow("%s %s", type, playing ? "playing" : "paused")
                << QString::fromLatin1(type) << playing << QString::fromLatin1(station)
                << playingAfter << pauses;
        };
        row("play", true, "c1", true, 0);
        row("play", false, "c1", true, 1);
        row("pause", false, "c1", false, 1);
        row("pause", true, "c1", false, 1);
        row("toggle", true, "c1", false, 1);
        row("alarm", true, "k1", true, 0);
        row("rewind", true, "c1", true, 0);
    }

    void commandsWithAStation() {
        QFETCH(QString, type);
        QFETCH(bool, playing);
        QFETCH(QString, station);
        QFETCH(bool, playingAfter);
        QFETCH(int, pauses);
        Harness h;
        h.peer.answer("GET stations", page({"c1", "k1"}));
        runCoroutine(h.controller->catalogue().search({{QStringLiteral("q"), QString()}}), 10s);
        runCoroutine(h.controller->initialize(), 20s);
        const Station current = h.controller->catalogue().stations().first();
        runCoroutine(h.controller->play(current, {current}), 10s);
        if (!playing) {
            runCoroutine(h.controller->togglePlayback(), 10s);
        }
        QCOMPARE(h.player->playing(), playing);
        h.send(Json::array({{{"type", type.toStdString()}, {"stationId", "k1"}}}));
        QCOMPARE(h.controller->playback().station()->id(), station);
        QCOMPARE(h.player->playing(), playingAfter);
        QCOMPARE(h.player->pauseCount(), pauses);
        QCOMPARE(h.player->loads().size(), qsizetype(station == QLatin1String("k1") ? 2 : 1));
        QVERIFY2(!h.controller->error(), qPrintable(h.controller->error().value_or(QString())));
    }

    // With nothing known at all, "toggle" and "next" start nothing.
    void nothingToPlayPlaysNothing() {
        Harness h;
        h.send(Json::array({{{"type", "toggle"}}, {{"type", "next"}}, {{"type", "play"}}}));
        QVERIFY(h.player->loads().isEmpty());
        QVERIFY(!h.controller->playback().station());
        QVERIFY(!h.controller->error().has_value());
    }
};

QTEST_GUILESS_MAIN(TestRadioControllerHost)
#include "tst_radio_controller_host.moc"
