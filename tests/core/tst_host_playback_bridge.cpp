#include "base/l10n/l10n.h"
#include "core/host/host_playback_bridge.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "embedding/platform_exception.h"
#include "platform/detached_task.h"
#include "platform/latch.h"
#include "tests/core/support/station_builder.h"
#include "tests/support/coro_test.h"

#include <QTest>

#include <map>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QString dumped(const EncodableValue &value) {
    return QString::fromStdString(value.dump());
}

Station station(const QString &id) {
    return teststations::station(id);
}

// One "commands" call of the host; `answered` is set once the app has answered it.
QCoro::Task<> sendCommands(BinaryMessenger &host, EncodableValue commands,
                           std::shared_ptr<bool> answered) {
    const MethodChannel channel(&host, QStringLiteral("quil/ios"));
    const QString method = QStringLiteral("commands");
    co_await channel.invokeMethod(method, std::move(commands));
    *answered = true;
}

// The host's side of "quil/ios" on a paired messenger. Like the desktop host, it queues the
// commands it is given until the app has called "ready" and sends them at once from then on.
class HostEnd {
public:
    HostEnd() {
        BinaryMessenger::pair(host, app);
        MethodChannel(&host, QStringLiteral("quil/ios"))
            .setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodResult> {
                asked << call.method;
                if (call.method == QLatin1String("activateAudio") && refuseAudio) {
                    throw PlatformException(QStringLiteral("audio"), QStringLiteral("No audio"));
                }
                if (call.method == QLatin1String("state")) {
                    states.append(call.arguments);
                }
                if (call.method == QLatin1String("ready") ||
                    call.method == QLatin1String("drain")) {
                    ready = true;
                    EncodableValue queued = EncodableValue::array();
                    for (EncodableValue &command : queue) {
                        queued.push_back(std::move(command));
                    }
                    queue.clear();
                    co_return MethodResult::success(std::move(queued));
                }
                co_return MethodResult::success();
            });
    }

    /// A media key or the tray strip: queued before ready, sent as its own call after.
    void command(EncodableValue command) {
        if (!ready) {
            queue.append(std::move(command));
            return;
        }
        sent.append(std::make_shared<bool>(false));
        runDetached(&host,
                    sendCommands(host, EncodableValue::array({std::move(command)}), sent.last()));
    }

    BinaryMessenger host;
    BinaryMessenger app;
    QStringList asked;
    QList<EncodableValue> states;
    QList<EncodableValue> queue;
    QList<std::shared_ptr<bool>> sent;
    bool ready = false;
    bool refuseAudio = false;
};

// A controller reduced to what the commands reach: it logs each operation and plays at once,
// unless `holdPlays` keeps a play waiting for `release`.
class ScriptedController {
public:
    HostPlaybackHooks hooks() {
        return HostPlaybackHooks{
            .disposed = [this] { return disposed; },
            .station = [this] { return current; },
            .playing = [this] { return playing; },
            .knownStation = [this](const QString &id) -> std::optional<Station> {
                const auto it = known.find(id);
                return it == known.end() ? std::nullopt : std::optional(it->second);
            },
            .fetchStation = [this](QString id) -> QCoro::Task<Station> {
                log << QStringLiteral("fetch ") + id;
                if (!service.contains(id)) {
                    throw std::runtime_error("Station not found");
                }
                known.insert_or_assign(id, service.at(id));
                co_return service.at(id);
            },
            .recent = [this] { return recent; },
            .favorites = [this] { return favorites; },
            .stations = [this] { return stations; },
            .play = [this](Station chosen, QList<Station> queue) -> QCoro::Task<> {
                log << QStringLiteral("play %1 [%2]")
                           .arg(chosen.id(), teststations::ids(queue).join(QLatin1Char(',')));
                if (holdPlays) {
                    co_await release->wait();
                }
                current = chosen;
                playing = true;
            },
            .playAlarm = [this](Station chosen) -> QCoro::Task<> {
                log << QStringLiteral("alarm ") + chosen.id();
                current = chosen;
                playing = true;
                co_return;
            },
            .togglePlayback = [this]() -> QCoro::Task<> {
                log << QStringLiteral("toggle");
                if (current) {
                    playing = !playing;
                }
                co_return;
            },
            .skip = [this](int delta) -> QCoro::Task<> {
                log << QStringLiteral("skip %1").arg(delta);
                co_return;
            },
        };
    }

    // A bridge over these hooks whose failures land in `banners`.
    std::unique_ptr<HostPlaybackBridge> bridge(BinaryMessenger *messenger) {
        auto made = std::make_unique<HostPlaybackBridge>(messenger, hooks());
        QObject::connect(made.get(), &HostPlaybackBridge::failed,
                         [this](const QString &message) { banners << message; });
        return made;
    }

    std::optional<Station> current;
    bool playing = false;
    bool disposed = false;
    bool holdPlays = false;
    std::unique_ptr<Latch> release = std::make_unique<Latch>();
    std::map<QString, Station> known;
    std::map<QString, Station> service;
    QList<Station> recent;
    QList<Station> favorites;
    QList<Station> stations;
    QStringList log;
    QStringList banners;
};

EncodableValue command(const char *type, EncodableValue stationId = nullptr) {
    EncodableValue map = {{"type", type}};
    if (!stationId.is_null()) {
        map["stationId"] = std::move(stationId);
    }
    return map;
}

// Runs `commands` as one batch, the way a "commands" call of the host does.
void runBatch(HostPlaybackBridge &bridge, QList<EncodableValue> commands) {
    runCoroutine(bridge.handleCommands(std::move(commands)), 10s);
}

} // namespace

class TestHostPlaybackBridge : public QObject {
    Q_OBJECT

private slots:
    void init() { l10n::setLanguageOverride(QStringLiteral("en")); }
    void cleanup() { l10n::setLanguageOverride(QStringLiteral("system")); }

    void callsTheHostInOrder() {
        HostEnd end;
        HostPlaybackBridge bridge(&end.app);
        runCoroutine([&]() -> QCoro::Task<> {
            co_await bridge.ready();
            co_await bridge.activateAudio();
            co_await bridge.resume();
        }());
        QCOMPARE(end.asked, (QStringList{QStringLiteral("ready"), QStringLiteral("activateAudio"),
                                         QStringLiteral("drain")}));
        bridge.dispose();
        QTRY_COMPARE_WITH_TIMEOUT(end.asked.last(), QStringLiteral("stop"), 5000);
    }

    void refusedAudioPassesToTheCaller() {
        HostEnd end;
        end.refuseAudio = true;
        HostPlaybackBridge bridge(&end.app);
        runCoroutine([&]() -> QCoro::Task<> {
            CO_VERIFY_THROWS(bridge.activateAudio(), PlatformException);
        }());
    }

    // Commands pressed before the app was ready wait in the host and run, in order, once the
    // app says it is ready; later ones arrive one call each and run as they come.
    void commandsFromTheHostReachTheControllerInOrder() {
        HostEnd end;
        ScriptedController controller;
        controller.recent = {station(QStringLiteral("r1"))};
        controller.favorites = {station(QStringLiteral("f1")), station(QStringLiteral("r1"))};
        controller.known.insert_or_assign(QStringLiteral("a1"), station(QStringLiteral("a1")));
        const auto made = controller.bridge(&end.app);
        HostPlaybackBridge &bridge = *made;

        end.command(command("play"));
        end.command(command("pause"));
        end.command(command("toggle"));
        QCoreApplication::processEvents();
        QVERIFY(controller.log.isEmpty());

        runCoroutine(bridge.ready());
        QCOMPARE(controller.log, (QStringList{QStringLiteral("play r1 [r1,f1]"),
                                              QStringLiteral("toggle"), QStringLiteral("toggle")}));
        QVERIFY(controller.playing);

        controller.log.clear();
        end.command(command("next"));
        end.command(command("previous"));
        end.command(command("alarm", "a1"));
        QTRY_COMPARE_WITH_TIMEOUT(controller.log.size(), 3, 5000);
        QCOMPARE(controller.log, (QStringList{QStringLiteral("skip 1"), QStringLiteral("skip -1"),
                                              QStringLiteral("alarm a1")}));
        // Each call of the host is answered once its command has run.
        QTRY_VERIFY_WITH_TIMEOUT(*end.sent.last(), 5000);
        QVERIFY(controller.banners.isEmpty());
    }

    // A batch that arrives while an earlier one is still starting a station runs after it.
    void batchesNeverOverlap() {
        HostEnd end;
        ScriptedController controller;
        controller.stations = {station(QStringLiteral("s1")), station(QStringLiteral("s2"))};
        controller.holdPlays = true;
        const auto made = controller.bridge(&end.app);
        HostPlaybackBridge &bridge = *made;
        runCoroutine(bridge.ready());

        end.command(command("play"));
        QTRY_COMPARE_WITH_TIMEOUT(controller.log.size(), 1, 5000);
        end.command(command("next"));
        end.command(command("pause"));
        QTest::qWait(50);
        QCOMPARE(controller.log, QStringList{QStringLiteral("play s1 [s1]")});

        controller.release->open();
        QTRY_COMPARE_WITH_TIMEOUT(controller.log.size(), 3, 5000);
        QCOMPARE(controller.log, (QStringList{QStringLiteral("play s1 [s1]"),
                                              QStringLiteral("skip 1"), QStringLiteral("toggle")}));
    }

    // Without a current station a command starts one: the alarm's or the given id, else the
    // first recent play, else the first favorite, else the first listed station.
    void commandsWithoutAStationChooseOne_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("stationId");
        QTest::addColumn<QStringList>("lists");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{QStringLiteral("recent"), QStringLiteral("favorites"),
                              QStringLiteral("stations")};
        const auto row = [](const char *name, const char *type, const char *id,
                            const QStringList &lists, const QStringList &expected) {
            QTest::newRow(name) << QString::fromLatin1(type) << QString::fromLatin1(id) << lists
                                << expected;
        };
        row("toggle plays the first recent", "toggle", "", all,
            {QStringLiteral("play r1 [r1,f1,f2]")});
        row("then the first favorite", "toggle", "",
            {QStringLiteral("favorites"), QStringLiteral("stations")},
            {QStringLiteral("play f1 [f1,f2]")});
        row("then the first listed", "toggle", "", {QStringLiteral("stations")},
            {QStringLiteral("play l1 [l1]")});
        row("nothing to play", "toggle", "", {}, {QStringLiteral("toggle")});
        row("play with nothing to play", "play", "", {}, {QStringLiteral("toggle")});
        row("a known id", "play", "k1", all, {QStringLiteral("play k1 [k1,f1,f2]")});
        row("an unknown id is fetched", "toggle", "x1", all,
            {QStringLiteral("fetch x1"), QStringLiteral("play x1 [x1,f1,f2]")});
        row("next starts, then skips", "next", "", all,
            {QStringLiteral("play r1 [r1,f1,f2]"), QStringLiteral("skip 1")});
        row("previous with nothing", "previous", "", {}, {QStringLiteral("skip -1")});
        row("alarm by id", "alarm", "x1", all,
            {QStringLiteral("fetch x1"), QStringLiteral("alarm x1")});
        row("alarm without an id", "alarm", "", all, {QStringLiteral("alarm r1")});
    }

    void commandsWithoutAStationChooseOne() {
        QFETCH(QString, type);
        QFETCH(QString, stationId);
        QFETCH(QStringList, lists);
        QFETCH(QStringList, expected);
        ScriptedController controller;
        if (lists.contains(QStringLiteral("recent"))) {
            controller.recent = {station(QStringLiteral("r1")), station(QStringLiteral("r2"))};
        }
        if (lists.contains(QStringLiteral("favorites"))) {
            controller.favorites = {station(QStringLiteral("f1")), station(QStringLiteral("f2"))};
        }
        if (lists.contains(QStringLiteral("stations"))) {
            controller.stations = {station(QStringLiteral("l1"))};
        }
        controller.known.insert_or_assign(QStringLiteral("k1"), station(QStringLiteral("k1")));
        controller.service.insert_or_assign(QStringLiteral("x1"), station(QStringLiteral("x1")));
        HostEnd end;
        const auto made = controller.bridge(&end.app);
        HostPlaybackBridge &bridge = *made;
        runBatch(bridge, {command(type.toUtf8().constData(),
                                  stationId.isEmpty() ? EncodableValue()
                                                      : EncodableValue(stationId.toStdString()))});
        QCOMPARE(controller.log, expected);
    }

    // With a station: "play" and "pause" only act when they change something; an alarm still
    // chooses its own station; a station id is then not looked at.
    void commandsWithAStation_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](const char *type, bool playing, const QStringList &expected) {
            QTest::addRow("%s %s", type, playing ? "playing" : "paused")
                << QString::fromLatin1(type) << playing << expected;
        };
        row("play", true, {});
        row("play", false, {QStringLiteral("toggle")});
        row("pause", false, {});
        row("pause", true, {QStringLiteral("toggle")});
        row("toggle", true, {QStringLiteral("toggle")});
        row("alarm", true, {QStringLiteral("alarm k1")});
        row("rewind", true, {});
    }

    void commandsWithAStation() {
        QFETCH(QString, type);
        QFETCH(bool, playing);
        QFETCH(QStringList, expected);
        ScriptedController controller;
        controller.current = station(QStringLiteral("c1"));
        controller.playing = playing;
        controller.known.insert_or_assign(QStringLiteral("k1"), station(QStringLiteral("k1")));
        HostEnd end;
        const auto made = controller.bridge(&end.app);
        HostPlaybackBridge &bridge = *made;
        runBatch(bridge, {command(type.toUtf8().constData(), "k1")});
        QCOMPARE(controller.log, expected);
    }

    // A failing command puts its failure in the banner; the batch goes on with the next.
    void aFailedCommandShowsInTheBannerAndTheBatchGoesOn() {
        ScriptedController controller;
        controller.current = station(QStringLiteral("c1"));
        HostEnd end;
        const auto made = controller.bridge(&end.app);
        HostPlaybackBridge &bridge = *made;
        runBatch(bridge, {command("alarm", "gone"), command("toggle", 42), command("next")});
        QCOMPARE(controller.log,
                 (QStringList{QStringLiteral("fetch gone"), QStringLiteral("skip 1")}));
        QCOMPARE(controller.banners.size(), qsizetype(2));
        QCOMPARE(controller.banners.first(),
                 QStringLiteral("System playback control failed: Station not found"));
        QVERIFY(controller.banners.last().startsWith(
            QStringLiteral("System playback control failed: ")));
    }

    // Once the controller is disposed, the rest of the batch is dropped.
    void disposalStopsTheBatch() {
        ScriptedController controller;
        controller.current = station(QStringLiteral("c1"));
        HostEnd end;
        const auto made = controller.bridge(&end.app);
        HostPlaybackBridge &bridge = *made;
        runBatch(bridge, {command("toggle")});
        controller.disposed = true;
        runBatch(bridge, {command("toggle"), command("next")});
        QCOMPARE(controller.log, QStringList{QStringLiteral("toggle")});
    }

    // The map the host shows: the station's fields, or the product name in the app language.
    void nowPlayingDescribesTheStation() {
        ScriptedController controller;
        HostEnd end;
        const auto made = controller.bridge(&end.app);
        HostPlaybackBridge &bridge = *made;
        QCOMPARE(dumped(bridge.nowPlaying()), dumped({{"stationId", ""},
                                                      {"name", "Quillon"},
                                                      {"country", ""},
                                                      {"language", ""},
                                                      {"favicon", ""},
                                                      {"playing", false}}));
        l10n::setLanguageOverride(QStringLiteral("zh"));
        QCOMPARE(dumped(bridge.nowPlaying()["name"]), dumped("澄铃"));

        controller.current = teststations::station(
            QStringLiteral("c1"), {.logo = "03/c1.png", .languages = {"german", "english"}});
        controller.playing = true;
        const EncodableValue map = bridge.nowPlaying();
        QCOMPARE(dumped(map["stationId"]), dumped("c1"));
        QCOMPARE(dumped(map["name"]), dumped("Station c1"));
        QCOMPARE(dumped(map["country"]), dumped(controller.current->flag().toStdString()));
        QCOMPARE(dumped(map["language"]), dumped("german, english"));
        QCOMPARE(dumped(map["favicon"]), dumped(controller.current->logoUrl().toStdString()));
        QVERIFY(!map["favicon"].get<std::string>().empty());
        QCOMPARE(dumped(map["playing"]), dumped(true));
    }

    // Two notifications without a change send one "state"; none once disposed.
    void publishingSendsChangesOnly() {
        ScriptedController controller;
        HostEnd end;
        const auto made = controller.bridge(&end.app);
        HostPlaybackBridge &bridge = *made;
        bridge.publishPlayback();
        bridge.publishPlayback();
        QTRY_COMPARE_WITH_TIMEOUT(end.states.size(), qsizetype(1), 5000);
        controller.current = station(QStringLiteral("c1"));
        bridge.publishPlayback();
        QTRY_COMPARE_WITH_TIMEOUT(end.states.size(), qsizetype(2), 5000);
        controller.playing = true;
        controller.disposed = true;
        bridge.publishPlayback();
        QTest::qWait(50);
        QCOMPARE(end.states.size(), qsizetype(2));
    }
};

QTEST_GUILESS_MAIN(TestHostPlaybackBridge)
#include "tst_host_playback_bridge.moc"
