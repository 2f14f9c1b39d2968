/*
 * Checks the host's media controls from both ends of a messenger pair: the tests press commands
 * and watch signals on MediaControls directly, and play App by calling channel "quil/ios" from the
 * other end. Commands pile up in a queue until App calls "ready", whose answer hands the queue
 * over; after that a command travels to App as a "commands" call carrying a list. In the other
 * direction, "state" and "title" calls come out as nowPlayingChanged and streamTitleChanged. The
 * fixture is rebuilt before a test or data row runs, so queue and readiness do not carry over.
 */
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "embedding/missing_plugin_exception.h"
#include "host/media_controls.h"
#include "tests/support/coro_test.h"

#include <QSignalSpy>
#include <QTest>
#include <QtCore/qfloat16.h>

class TestMediaControls : public QObject {
    Q_OBJECT

private slots:
    void init() {
        received_.clear();
        hostEnd_ = std::make_unique<BinaryMessenger>();
        appEnd_ = std::make_unique<BinaryMessenger>();
        // Joins the ends: what a channel on appEnd_ invokes is answered by MediaControls on
        // hostEnd_, and commands take the opposite way.
        BinaryMessenger::pair(*hostEnd_, *appEnd_);
        controls_ = std::make_unique<MediaControls>(hostEnd_.get());
    }

    // Commands pressed during start-up wait for App; only the newest 20 survive.
    void queueKeepsTheNewestUntilReady() {
        // Three more than fit, so indexes 0 to 2 drop out. Because the types alternate, dropping
        // one too many or too few would put "previous" at the front and fail the check below.
        for (int i = 0; i < MediaControls::kQueueLimit + 3; ++i) {
            controls_->deliver(i % 2 ? QStringLiteral("next") : QStringLiteral("previous"));
        }
        // The messenger is a parameter rather than a capture: parameters are copied into the
        // coroutine frame, while captures stay in the closure object and would dangle if the
        // coroutine outlived it.
        runCoroutine([](BinaryMessenger *app) -> QCoro::Task<> {
            const MethodChannel channel(app, QStringLiteral("quil/ios"));
            const EncodableValue queued = co_await channel.invokeMethod(QStringLiteral("ready"));
            CO_COMPARE(queued.size(), std::size_t(MediaControls::kQueueLimit));
            // The 4th command (index 3, "next") is the oldest kept.
            CO_COMPARE(queued.front()["type"].get<std::string>(), std::string("next"));
            // "ready" has already handed the queue over, so a following "drain" must find nothing;
            // otherwise App would carry out the same commands twice.
            const EncodableValue again = co_await channel.invokeMethod(QStringLiteral("drain"));
            CO_VERIFY(again.empty());
        }(appEnd_.get()));
        QVERIFY(controls_->mediaReady());
    }

    void afterReadyACommandGoesStraightToApp() {
        QList<EncodableValue> received;
        // The channel object is a temporary; the handler outlives it and serves calls that reach
        // appEnd_ later in the test.
        MethodChannel(appEnd_.get(), QStringLiteral("quil/ios"))
            .setMethodCallHandler([&received](MethodCall call) -> QCoro::Task<MethodResult> {
                if (call.method == QLatin1String("commands")) {
                    received.append(call.arguments);
                }
                co_return MethodResult();
            });
        runCoroutine([](BinaryMessenger *app) -> QCoro::Task<> {
            co_await MethodChannel(app, QStringLiteral("quil/ios"))
                .invokeMethod(QStringLiteral("ready"));
        }(appEnd_.get()));
        controls_->deliver(QStringLiteral("toggle"));
        // The command crosses the messenger asynchronously, so the check retries while the event
        // loop runs instead of reading the list at once.
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().dump(), std::string(R"([{"type":"toggle"}])"));
        QVERIFY(controls_->queuedCommands().isEmpty());
    }

    void stateReportsNowPlaying() {
        QSignalSpy spy(controls_.get(), &MediaControls::nowPlayingChanged);
        runCoroutine([](BinaryMessenger *app) -> QCoro::Task<> {
            EncodableValue state = EncodableValue::object();
            state["playing"] = true;
            state["name"] = "Radio Zoor";
            // Deliberately a number: a language that is not text must arrive as an empty third
            // argument, without stopping the signal.
            state["language"] = 3;
            co_await MethodChannel(app, QStringLiteral("quil/ios"))
                .invokeMethod(QStringLiteral("state"), state);
        }(appEnd_.get()));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().at(0).toBool(), true);
        QCOMPARE(spy.first().at(1).toString(), QStringLiteral("Radio Zoor"));
        QCOMPARE(spy.first().at(2).toString(), QString());
    }

    // App's song titles reach the host as outside input: sanitized again, missing fields empty.
    void titleReportsTheSong_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("title");
        QTest::newRow("song") << QByteArray(
                                     R"({"stationId":"s","station":"Radio Zoor","title":"A - B"})")
                              << QStringLiteral("Radio Zoor") << QStringLiteral("A - B");
        QTest::newRow("cleared") << QByteArray(R"({"station":"Radio Zoor","title":""})")
                                 << QStringLiteral("Radio Zoor") << QString();
        // The JSON escapes decode to real control characters. The U+0007 after "R" has to vanish,
        // while U+0001 and the newline between "A" and "B" together become one space.
        QTest::newRow("control characters")
            << QByteArray("{\"station\":\"R\\u0007\",\"title\":\"A\\u0001\\nB\"}")
            << QStringLiteral("R") << QStringLiteral("A B");
        // A number and a list in place of texts count as missing: both arguments are empty, yet
        // the signal is still emitted once.
        QTest::newRow("wrong types")
            << QByteArray(R"({"station":1,"title":[]})") << QString() << QString();
    }

    void titleReportsTheSong() {
        QFETCH(QByteArray, json);
        QFETCH(QString, station);
        QFETCH(QString, title);
        QSignalSpy spy(controls_.get(), &MediaControls::streamTitleChanged);
        runCoroutine([](BinaryMessenger *app, EncodableValue arguments) -> QCoro::Task<> {
            co_await MethodChannel(app, QStringLiteral("quil/ios"))
                .invokeMethod(QStringLiteral("title"), std::move(arguments));
        }(appEnd_.get(), EncodableValue::parse(json.toStdString())));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().at(0).toString(), station);
        QCOMPARE(spy.first().at(1).toString(), title);
    }

    // An alarm launch is queued before the channel opens and is the first thing App gets.
    void alarmLaunchIsTheFirstQueuedCommand() {
        // Built without a messenger, so that commands can be queued before any channel exists.
        MediaControls controls;
        // The time does not fit into 32 bits, so narrowing it anywhere on the way to App would
        // change the expected answer.
        controls.queueAlarm(QStringLiteral("st-7"), 1772316000000);
        controls.deliver(QStringLiteral("next"));
        // controls_ from init() sits on the same hostEnd_ with an empty queue. The expected answer
        // shows that the controls opened last are the ones that reply.
        controls.open(hostEnd_.get());
        QCOMPARE(
            readyAnswer(),
            std::string(
                R"([{"type":"alarm","stationId":"st-7","at":1772316000000},{"type":"next"}])"));
    }

    // After ready, a later launch's alarm goes to App at once rather than waiting in the queue.
    void alarmAfterReadyIsSentAtOnce() {
        receiveCommands();
        // With nothing queued the answer is an empty list, not null. The call also makes the
        // controls ready, which the direct sending below depends on.
        QCOMPARE(readyAnswer(), std::string("[]"));
        controls_->queueAlarm(QStringLiteral("st-8"), 1772316000000);
        QTRY_COMPARE(received_.size(), 1);
        QCOMPARE(received_.first().dump(),
                 std::string(R"([{"type":"alarm","stationId":"st-8","at":1772316000000}])"));
        QVERIFY(controls_->queuedCommands().isEmpty());
    }

    // 25 presses before ready: the last 20, oldest first; the next press goes out at once.
    void twentyFivePressesBeforeReady() {
        receiveCommands();
        QStringList types;
        for (int i = 0; i < 25; ++i) {
            types << QStringLiteral("t%1").arg(i);
            controls_->deliver(types.last());
        }
        EncodableValue expected = EncodableValue::array();
        // Of t0 to t24 the first five are pushed out, leaving t5 to t24. Comparing the dumped text
        // checks order as well as content.
        for (const QString &type : types.mid(5)) {
            expected.push_back({{"type", type.toStdString()}});
        }
        QCOMPARE(readyAnswer(), expected.dump());
        controls_->deliver(QStringLiteral("next"));
        // One call, for the new press: the queued twenty came back as the answer to "ready" and
        // must not arrive as "commands" too.
        QTRY_COMPARE(received_.size(), 1);
        QCOMPARE(received_.first().dump(), std::string(R"([{"type":"next"}])"));
    }

    void stateEdgeCases_data() {
        QTest::addColumn<QByteArray>("state"); // JSON
        QTest::addColumn<bool>("reported");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::newRow("paused") << QByteArray(R"({"playing":false,"name":"A","language":"de"})")
                                << true << false << "A"
                                << "de";
        // The number 1 is not taken as true; playing falls back to false.
        QTest::newRow("playing not a boolean")
            << QByteArray(R"({"playing":1,"name":"A"})") << true << false << "A"
            << "";
        QTest::newRow("empty name is kept")
            << QByteArray(R"({"playing":true,"name":""})") << true << true << ""
            << "";
        // A missing name is replaced by "Quillon", unlike the present but empty name in the row
        // above.
        QTest::newRow("no name") << QByteArray(R"({"playing":true})") << true << true << "Quillon"
                                 << "";
        // Values of the wrong type are treated like missing ones, and the absent "playing" counts
        // as false.
        QTest::newRow("name not a text")
            << QByteArray(R"({"name":5,"language":["x"]})") << true << false << "Quillon"
            << "";
        // A list is no state at all, so no signal is expected; the last three columns are then not
        // compared.
        QTest::newRow("not a map") << QByteArray(R"(["playing"])") << false << false << ""
                                   << "";
    }

    void stateEdgeCases() {
        QFETCH(QByteArray, state);
        QFETCH(bool, reported);
        QFETCH(bool, playing);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QSignalSpy spy(controls_.get(), &MediaControls::nowPlayingChanged);
        // Starts as a non-null value, so that is_null() below proves an answer was written.
        EncodableValue answer = "unset";
        runCoroutine(
            [](BinaryMessenger *app, EncodableValue value, EncodableValue &out) -> QCoro::Task<> {
                out = co_await MethodChannel(app, QStringLiteral("quil/ios"))
                          .invokeMethod(QStringLiteral("state"), std::move(value));
            }(appEnd_.get(), EncodableValue::parse(state.toStdString()), answer));
        QVERIFY(answer.is_null());
        QCOMPARE(spy.size(), reported ? 1 : 0);
        if (reported) {
            QCOMPARE(spy.first().at(0).toBool(), playing);
            QCOMPARE(spy.first().at(1).toString(), title);
            QCOMPARE(spy.first().at(2).toString(), artist);
        }
    }

    void activateAudioAnswersNoValue() {
        EncodableValue answer = "unset";
        runCoroutine([](BinaryMessenger *app, EncodableValue &out) -> QCoro::Task<> {
            out = co_await MethodChannel(app, QStringLiteral("quil/ios"))
                      .invokeMethod(QStringLiteral("activateAudio"));
        }(appEnd_.get(), answer));
        QVERIFY(answer.is_null());
        // Activating audio is not the same as "ready": commands must go on waiting in the queue.
        QVERIFY(!controls_->mediaReady());
    }

    // Once the controls are gone every call is answered with no value, "stop" included.
    void goneControlsAnswerNoValue() {
        // The messengers stay paired, so the call still has to complete. While the controls live,
        // the same "stop" throws, as unknownMethodsAreNotImplemented shows.
        controls_.reset();
        EncodableValue answer = "unset";
        runCoroutine([](BinaryMessenger *app, EncodableValue &out) -> QCoro::Task<> {
            out = co_await MethodChannel(app, QStringLiteral("quil/ios"))
                      .invokeMethod(QStringLiteral("stop"));
        }(appEnd_.get(), answer));
        QVERIFY(answer.is_null());
    }

    void unknownMethodsAreNotImplemented() {
        runCoroutine([](BinaryMessenger *app) -> QCoro::Task<> {
            // Checked after the try block, so a call that returns normally fails the test as well.
            bool missing = false;
            try {
                co_await MethodChannel(app, QStringLiteral("quil/ios"))
                    .invokeMethod(QStringLiteral("stop"));
            } catch (const MissingPluginException &) {
                missing = true;
            }
            CO_VERIFY(missing);
        }(appEnd_.get()));
    }

private:
    // Plays App's start and returns the queued commands as JSON text. This changes state: the
    // queue is handed over and later commands are sent directly.
    std::string readyAnswer() {
        std::string answer;
        runCoroutine([](BinaryMessenger *app, std::string &out) -> QCoro::Task<> {
            const EncodableValue queued = co_await MethodChannel(app, QStringLiteral("quil/ios"))
                                              .invokeMethod(QStringLiteral("ready"));
            out = queued.dump();
        }(appEnd_.get(), answer));
        return answer;
    }

    // Makes App's end record commands. Call it before the command that is to be sent directly, or
    // there is no handler to take it.
    void receiveCommands() {
        MethodChannel(appEnd_.get(), QStringLiteral("quil/ios"))
            .setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodResult> {
                if (call.method == QLatin1String("commands")) {
                    received_.append(call.arguments);
                }
                co_return MethodResult();
            });
    }

    // One entry per "commands" call, holding its whole argument list rather than a single command.
    QList<EncodableValue> received_;
    std::unique_ptr<BinaryMessenger> hostEnd_;
    std::unique_ptr<BinaryMessenger> appEnd_;
    // Declared after hostEnd_, so when the test object is destroyed the controls go before the
    // messenger they were built on.
    std::unique_ptr<MediaControls> controls_;
};

// A QCoreApplication is enough: the retrying checks need an event loop but no display.
QTEST_GUILESS_MAIN(TestMediaControls)
#include "tst_media_controls.moc"
