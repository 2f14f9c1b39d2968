#include "core/host/host_playback_bridge.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "embedding/platform_exception.h"
#include "tests/support/coro_test.h"

#include <QTest>

// The host's side of "quil/ios" on a paired messenger, recording the methods the app calls.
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
                co_return MethodResult::success(EncodableValue::array());
            });
    }

    BinaryMessenger host;
    BinaryMessenger app;
    QStringList asked;
    bool refuseAudio = false;
};

class TestHostPlaybackBridge : public QObject {
    Q_OBJECT

private slots:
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
};

QTEST_GUILESS_MAIN(TestHostPlaybackBridge)
#include "tst_host_playback_bridge.moc"
