#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "embedding/missing_plugin_exception.h"
#include "host/media_controls.h"
#include "tests/support/coro_test.h"

#include <QSignalSpy>
#include <QTest>

class TestMediaControls : public QObject {
    Q_OBJECT

private slots:
    void init() {
        hostEnd_ = std::make_unique<BinaryMessenger>();
        appEnd_ = std::make_unique<BinaryMessenger>();
        BinaryMessenger::pair(*hostEnd_, *appEnd_);
        controls_ = std::make_unique<MediaControls>(hostEnd_.get());
    }

    // Commands pressed during start-up wait for App; only the newest 20 survive.
    void queueKeepsTheNewestUntilReady() {
        for (int i = 0; i < MediaControls::kQueueLimit + 3; ++i) {
            controls_->deliver(i % 2 ? QStringLiteral("next") : QStringLiteral("previous"));
        }
        runCoroutine([](BinaryMessenger *app) -> QCoro::Task<> {
            const MethodChannel channel(app, QStringLiteral("quil/ios"));
            const EncodableValue queued = co_await channel.invokeMethod(QStringLiteral("ready"));
            CO_COMPARE(queued.size(), std::size_t(MediaControls::kQueueLimit));
            // The 4th command (index 3, "next") is the oldest kept.
            CO_COMPARE(queued.front()["type"].get<std::string>(), std::string("next"));
            const EncodableValue again = co_await channel.invokeMethod(QStringLiteral("drain"));
            CO_VERIFY(again.empty());
        }(appEnd_.get()));
        QVERIFY(controls_->mediaReady());
    }

    void afterReadyACommandGoesStraightToApp() {
        QList<EncodableValue> received;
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
            state["language"] = 3;
            co_await MethodChannel(app, QStringLiteral("quil/ios"))
                .invokeMethod(QStringLiteral("state"), state);
        }(appEnd_.get()));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().at(0).toBool(), true);
        QCOMPARE(spy.first().at(1).toString(), QStringLiteral("Radio Zoor"));
        QCOMPARE(spy.first().at(2).toString(), QString());
    }

    void unknownMethodsAreNotImplemented() {
        runCoroutine([](BinaryMessenger *app) -> QCoro::Task<> {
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
    std::unique_ptr<BinaryMessenger> hostEnd_;
    std::unique_ptr<BinaryMessenger> appEnd_;
    std::unique_ptr<MediaControls> controls_;
};

QTEST_GUILESS_MAIN(TestMediaControls)
#include "tst_media_controls.moc"
