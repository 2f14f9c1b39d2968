#include "core/host/ios_radio_bridge.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "tests/support/coro_test.h"

#include <QTest>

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
        runCoroutine([](QString method) -> QCoro::Task<> {
            BinaryMessenger hostEnd;
            BinaryMessenger appEnd;
            BinaryMessenger::pair(hostEnd, appEnd);
            QStringList asked;
            MethodChannel(&hostEnd, QStringLiteral("quil/ios"))
                .setMethodCallHandler([&asked](MethodCall call) -> QCoro::Task<MethodResult> {
                    asked << call.method;
                    EncodableValue queued = EncodableValue::array();
                    queued.push_back({{"type", "play"}});
                    queued.push_back("not a command");
                    co_return MethodResult::success(std::move(queued));
                });
            QList<EncodableValue> received;
            IosRadioBridge bridge(&appEnd, [&received](QList<EncodableValue> commands) {
                received = std::move(commands);
                return []() -> QCoro::Task<> { co_return; }();
            });
            if (method == QLatin1String("ready")) {
                co_await bridge.ready();
            } else {
                co_await bridge.drain();
            }
            CO_COMPARE(asked, QStringList{method});
            CO_COMPARE(received.size(), qsizetype(1));
            CO_COMPARE(received.first().value("type", std::string()), std::string("play"));
        }(method));
    }
};

QTEST_GUILESS_MAIN(TestIosRadioBridge)
#include "tst_ios_radio_bridge.moc"
