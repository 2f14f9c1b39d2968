#include "core/host/ios_radio_bridge.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "embedding/platform_exception.h"
#include "tests/support/coro_test.h"

#include <QTest>

namespace {

// Both ends of "quil/ios": the host end records what the app sends and answers "ready" and
// "drain" with `queued`; the bridge sits on the app end and keeps every batch it receives.
class Ends {
public:
    Ends() {
        BinaryMessenger::pair(hostEnd, appEnd);
        MethodChannel(&hostEnd, QStringLiteral("quil/ios"))
            .setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodResult> {
                asked << call.method;
                if (call.method == QLatin1String("state")) {
                    states.append(call.arguments);
                    if (refuseState) {
                        throw PlatformException(QStringLiteral("state"), QStringLiteral("No"));
                    }
                }
                co_return MethodResult::success(queued);
            });
    }

    /// The app calling the host end's "quil/ios" from the host's side.
    QCoro::Task<EncodableValue> hostCalls(QString method, EncodableValue arguments) {
        co_return co_await MethodChannel(&hostEnd, QStringLiteral("quil/ios"))
            .invokeMethod(method, std::move(arguments));
    }

    BinaryMessenger hostEnd;
    BinaryMessenger appEnd;
    QStringList asked;
    QList<EncodableValue> states;
    EncodableValue queued = EncodableValue::array();
    bool refuseState = false;
    QList<QList<EncodableValue>> batches;
    IosRadioBridge bridge{&appEnd, [this](QList<EncodableValue> commands) {
                              batches.append(std::move(commands));
                              return []() -> QCoro::Task<> { co_return; }();
                          }};
};

EncodableValue nowPlaying(bool playing) {
    return {{"stationId", "s1"}, {"name", "One"}, {"country", ""},
            {"language", ""},    {"favicon", ""}, {"playing", playing}};
}

} // namespace

class TestIosRadioBridge : public QObject {
    Q_OBJECT

private slots:
    // "ready" and "drain" both answer with the commands the host queued; each batch reaches the
    // controller's handler, maps only.
    void queuedCommandsReachTheHandler_data() {
        QTest::addColumn<QString>("method");
        QTest::newRow("ready") << QStringLiteral("ready");
        QTest::newRow("drain") << QStringLiteral("drain");
    }

    void queuedCommandsReachTheHandler() {
        QFETCH(QString, method);
        Ends ends;
        ends.queued.push_back({{"type", "play"}});
        ends.queued.push_back("not a command");
        runCoroutine([](Ends &ends, QString method) -> QCoro::Task<> {
            if (method == QLatin1String("ready")) {
                co_await ends.bridge.ready();
            } else {
                co_await ends.bridge.drain();
            }
        }(ends, method));
        QCOMPARE(ends.asked, QStringList{method});
        QCOMPARE(ends.batches.size(), qsizetype(1));
        QCOMPARE(ends.batches.first().size(), qsizetype(1));
        QCOMPARE(ends.batches.first().first().value("type", std::string()), std::string("play"));
    }

    // A "commands" call from the host hands its maps over and is answered with nothing; a
    // non-list argument, and any other method, change nothing and are answered with nothing.
    void hostCallsAreAnsweredWithNothing_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("batches");
        QTest::addColumn<int>("commands");
        const auto row = [](const char *name, const char *method, const char *arguments,
                            int batches, int commands) {
            QTest::newRow(name) << QString::fromLatin1(method) << QString::fromLatin1(arguments)
                                << batches << commands;
        };
        row("commands", "commands", R"([{"type":"next"},1,{"type":"pause"}])", 1, 2);
        row("no list", "commands", R"({"type":"next"})", 0, 0);
        row("text", "commands", R"("next")", 0, 0);
        row("other method", "volume", R"([{"type":"next"}])", 0, 0);
    }

    void hostCallsAreAnsweredWithNothing() {
        QFETCH(QString, method);
        QFETCH(QString, arguments);
        QFETCH(int, batches);
        QFETCH(int, commands);
        Ends ends;
        EncodableValue answer = "unset";
        runCoroutine([](Ends &ends, QString method, QString arguments,
                        EncodableValue &answer) -> QCoro::Task<> {
            answer =
                co_await ends.hostCalls(method, EncodableValue::parse(arguments.toStdString()));
        }(ends, method, arguments, answer));
        QVERIFY(answer.is_null());
        QCOMPARE(ends.batches.size(), qsizetype(batches));
        if (batches > 0) {
            QCOMPARE(ends.batches.first().size(), qsizetype(commands));
        }
    }

    // Two equal maps send one "state"; a change sends again.
    void publishSendsOnlyChanges() {
        Ends ends;
        runCoroutine([](Ends &ends) -> QCoro::Task<> {
            co_await ends.bridge.publish(nowPlaying(false));
            co_await ends.bridge.publish(nowPlaying(false));
            co_await ends.bridge.publish(nowPlaying(true));
        }(ends));
        QCOMPARE(ends.states.size(), qsizetype(2));
        QCOMPARE(ends.states[0].dump(), nowPlaying(false).dump());
        QCOMPARE(ends.states[1].dump(), nowPlaying(true).dump());
        QCOMPARE(ends.bridge.lastPublished(),
                 std::optional(QString::fromStdString(nowPlaying(true).dump())));
    }

    // A refused send is swallowed and forgotten, so the same map goes out again next time.
    void failedPublishSendsAgain() {
        Ends ends;
        ends.refuseState = true;
        runCoroutine([](Ends &ends) -> QCoro::Task<> {
            co_await ends.bridge.publish(nowPlaying(false));
            CO_VERIFY(!ends.bridge.lastPublished().has_value());
            ends.refuseState = false;
            co_await ends.bridge.publish(nowPlaying(false));
        }(ends));
        QCOMPARE(ends.states.size(), qsizetype(2));
        QVERIFY(ends.bridge.lastPublished().has_value());
    }

    // A host without "stop" answers not-implemented; stop() never fails.
    void stopSwallowsEveryFailure() {
        BinaryMessenger hostEnd;
        BinaryMessenger appEnd;
        BinaryMessenger::pair(hostEnd, appEnd);
        IosRadioBridge bridge(&appEnd, [](QList<EncodableValue>) -> QCoro::Task<> { co_return; });
        runCoroutine(bridge.stop());
        runCoroutine(bridge.setLanguagePreference());
    }

    // Once disposed, the app's end no longer answers the host's commands.
    void disposeRemovesTheHandler() {
        Ends ends;
        ends.bridge.dispose();
        QVERIFY(!ends.appEnd.hasMessageHandler(QStringLiteral("quil/ios")));
    }
};

QTEST_GUILESS_MAIN(TestIosRadioBridge)
#include "tst_ios_radio_bridge.moc"
