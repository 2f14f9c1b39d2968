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

// A controller reduced to a log of the commands it is handed, each as its type, its station id
// and its ring time. A command for a station in `failing` fails; `holdPlays` keeps a "play"
// waiting for `release`.
class ScriptedController {
public:
    // A bridge that hands its commands to this controller and whose failures land in `banners`.
    std::unique_ptr<HostPlaybackBridge> bridge(BinaryMessenger *messenger) {
        auto made = std::make_unique<HostPlaybackBridge>(
            messenger, [this](HostCommand command) { return run(std::move(command)); });
        QObject::connect(made.get(), &HostPlaybackBridge::failed,
                         [this](const QString &message) { banners << message; });
        return made;
    }

    QStringList failing;
    bool holdPlays = false;
    std::unique_ptr<Latch> release = std::make_unique<Latch>();
    QStringList log;
    QStringList banners;

private:
    QCoro::Task<> run(HostCommand command) {
        QString entry = command.type;
        if (command.stationId) {
            entry += QLatin1Char(' ') + *command.stationId;
        }
        if (command.ringTime) {
            entry += QStringLiteral(" at %1").arg(command.ringTime->toMSecsSinceEpoch());
        }
        log << entry;
        if (command.stationId && failing.contains(*command.stationId)) {
            throw std::runtime_error("Station not found");
        }
        if (holdPlays && command.type == QLatin1String("play")) {
            co_await release->wait();
        }
    }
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
        const auto made = controller.bridge(&end.app);
        HostPlaybackBridge &bridge = *made;

        end.command(command("play"));
        end.command(command("pause"));
        end.command(command("toggle"));
        QCoreApplication::processEvents();
        QVERIFY(controller.log.isEmpty());

        runCoroutine(bridge.ready());
        QCOMPARE(controller.log, (QStringList{QStringLiteral("play"), QStringLiteral("pause"),
                                              QStringLiteral("toggle")}));

        controller.log.clear();
        end.command(command("next"));
        end.command(command("previous"));
        end.command(command("alarm", "a1"));
        QTRY_COMPARE_WITH_TIMEOUT(controller.log.size(), 3, 5000);
        QCOMPARE(controller.log, (QStringList{QStringLiteral("next"), QStringLiteral("previous"),
                                              QStringLiteral("alarm a1")}));
        // Each call of the host is answered once its command has run.
        QTRY_VERIFY_WITH_TIMEOUT(*end.sent.last(), 5000);
        QVERIFY(controller.banners.isEmpty());
    }

    // A batch that arrives while an earlier one is still starting a station runs after it.
    void batchesNeverOverlap() {
        HostEnd end;
        ScriptedController controller;
        controller.holdPlays = true;
        const auto made = controller.bridge(&end.app);
        HostPlaybackBridge &bridge = *made;
        runCoroutine(bridge.ready());

        end.command(command("play"));
        QTRY_COMPARE_WITH_TIMEOUT(controller.log.size(), 1, 5000);
        end.command(command("next"));
        end.command(command("pause"));
        QTest::qWait(50);
        QCOMPARE(controller.log, QStringList{QStringLiteral("play")});

        controller.release->open();
        QTRY_COMPARE_WITH_TIMEOUT(controller.log.size(), 3, 5000);
        QCOMPARE(controller.log, (QStringList{QStringLiteral("play"), QStringLiteral("next"),
                                              QStringLiteral("pause")}));
    }

    // Each command reaches the controller with its station id, and an alarm with its ring
    // time; a pause names no station, and a type the app does not know passes as it is.
    void commandsAreReadFromTheirMaps() {
        ScriptedController controller;
        HostEnd end;
        const auto made = controller.bridge(&end.app);
        EncodableValue alarm = command("alarm", "a1");
        alarm["at"] = 1772431200000;
        EncodableValue nullAt = command("alarm", "a2");
        nullAt["at"] = nullptr;
        runBatch(*made, {command("toggle"), command("play", "k1"), command("pause", 42), alarm,
                         nullAt, command("rewind", "k1")});
        QCOMPARE(controller.log,
                 (QStringList{QStringLiteral("toggle"), QStringLiteral("play k1"),
                              QStringLiteral("pause"), QStringLiteral("alarm a1 at 1772431200000"),
                              QStringLiteral("alarm a2"), QStringLiteral("rewind k1")}));
        QVERIFY(controller.banners.isEmpty());
    }

    // A failing command puts its failure in the banner; the batch goes on with the next.
    void aFailedCommandShowsInTheBannerAndTheBatchGoesOn() {
        ScriptedController controller;
        controller.failing = {QStringLiteral("gone")};
        HostEnd end;
        const auto made = controller.bridge(&end.app);
        HostPlaybackBridge &bridge = *made;
        runBatch(bridge, {command("alarm", "gone"), command("toggle", 42), command("next")});
        QCOMPARE(controller.log,
                 (QStringList{QStringLiteral("alarm gone"), QStringLiteral("next")}));
        QCOMPARE(controller.banners.size(), qsizetype(2));
        QCOMPARE(controller.banners.first(),
                 QStringLiteral("System playback control failed: Station not found"));
        QVERIFY(controller.banners.last().startsWith(
            QStringLiteral("System playback control failed: ")));
    }

    // Once disposed, the rest of the batch is dropped.
    void disposalStopsTheBatch() {
        ScriptedController controller;
        HostEnd end;
        const auto made = controller.bridge(&end.app);
        HostPlaybackBridge &bridge = *made;
        runBatch(bridge, {command("toggle")});
        bridge.dispose();
        runBatch(bridge, {command("toggle"), command("next")});
        QCOMPARE(controller.log, QStringList{QStringLiteral("toggle")});
    }

    // The map the host shows: the station's fields, or the product name in the app language.
    void nowPlayingDescribesTheStation() {
        QCOMPARE(dumped(HostPlaybackBridge::nowPlaying(std::nullopt, false)),
                 dumped({{"stationId", ""},
                         {"name", "Quillon"},
                         {"country", ""},
                         {"language", ""},
                         {"favicon", ""},
                         {"playing", false}}));
        l10n::setLanguageOverride(QStringLiteral("zh"));
        QCOMPARE(dumped(HostPlaybackBridge::nowPlaying(std::nullopt, false)["name"]),
                 dumped("澄铃"));

        const std::optional<Station> current = teststations::station(
            QStringLiteral("c1"), {.logo = "03/c1.png", .languages = {"german", "english"}});
        const EncodableValue map = HostPlaybackBridge::nowPlaying(current, true);
        QCOMPARE(dumped(map["stationId"]), dumped("c1"));
        QCOMPARE(dumped(map["name"]), dumped("Station c1"));
        QCOMPARE(dumped(map["country"]), dumped(current->flag().toStdString()));
        QCOMPARE(dumped(map["language"]), dumped("german, english"));
        QCOMPARE(dumped(map["favicon"]), dumped(current->logoUrl().toStdString()));
        QVERIFY(!map["favicon"].get<std::string>().empty());
        QCOMPARE(dumped(map["playing"]), dumped(true));
    }

    // Two publications without a change send one "state"; none once disposed.
    void publishingSendsChangesOnly() {
        ScriptedController controller;
        HostEnd end;
        const auto made = controller.bridge(&end.app);
        HostPlaybackBridge &bridge = *made;
        bridge.publishPlayback(std::nullopt, false);
        bridge.publishPlayback(std::nullopt, false);
        QTRY_COMPARE_WITH_TIMEOUT(end.states.size(), qsizetype(1), 5000);
        const std::optional<Station> current = station(QStringLiteral("c1"));
        bridge.publishPlayback(current, false);
        QTRY_COMPARE_WITH_TIMEOUT(end.states.size(), qsizetype(2), 5000);
        bridge.dispose();
        bridge.publishPlayback(current, true);
        QTest::qWait(50);
        QCOMPARE(end.states.size(), qsizetype(2));
    }
};

QTEST_GUILESS_MAIN(TestHostPlaybackBridge)
#include "tst_host_playback_bridge.moc"
