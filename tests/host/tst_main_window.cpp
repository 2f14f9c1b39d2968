// The host window with a stand-in App (probe_app): the start-up wires the plugins and the
// four channels before App's first message is handled, an alarm launch is the first command App
// gets, the first window fits a small, highly scaled screen, and size and position come back
// at the next start. Runs on a 1600×1000 offscreen screen with window frames at scale 2.
#include "embedding/app_engine.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "host/main_window.h"
#include "host/media_controls.h"
#include "platform/clock.h"
#include "tests/support/coro_test.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr qint64 kNowMs = 1772316000000;

class FixedClock : public Clock {
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(kNowMs); }
};

BinaryMessenger *probeMessenger() {
    QLibrary probe(QStringLiteral(QUILLON_PROBE_APP));
    using Messenger = BinaryMessenger *(*)();
    const auto messenger = reinterpret_cast<Messenger>(probe.resolve("probe_app_messenger"));
    return messenger ? messenger() : nullptr;
}

// What App gets for an alarm launch of alarmLaunch(atMs).
std::string alarmCommands(qint64 atMs) {
    return R"([{"type":"alarm","stationId":"st-9","at":)" + std::to_string(atMs) + "}]";
}

QStringList alarmLaunch(qint64 atMs) {
    return {QStringLiteral("/usr/bin/Quillon"), QStringLiteral("--quil-alarm-station"),
            QStringLiteral("st-9"), QStringLiteral("--quil-alarm-at"), QString::number(atMs)};
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        setup_.appLibrary = QStringLiteral(QUILLON_PROBE_APP);
        setup_.directories = {dir_->filePath("support"), dir_->filePath("documents")};
        QDir().mkpath(setup_.directories.applicationSupport);
        setup_.alarmJobsFolder = dir_->filePath("jobs");
        setup_.userUnitsFolder = dir_->filePath("units");
        setup_.systemctl = QStringLiteral("true");
        setup_.program = QStringLiteral("/usr/bin/Quillon");
        setup_.windowStateFile = dir_->filePath("window.ini");
        setup_.clock = &clock_;
    }

    void startUpWiresEverythingBeforeApp() {
        MainWindow window(setup_);
        window.start(alarmLaunch(kNowMs - 30000));
        QCOMPARE(window.engine()->pluginRegistry()->names(),
                 QStringList({"secure_store", "preferences_store"}));
        for (const char *channel :
             {"quil/ios", "quil/credentials", "lumetide/alarms", "lumetide/recordings"}) {
            QVERIFY2(window.engine()->messenger()->hasMessageHandler(QString::fromLatin1(channel)),
                     channel);
        }
        QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("probeRoot"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Quillon Probe"));
        // Nothing reaches App before it asks; then the alarm comes first.
        QCOMPARE(window.mediaControls()->queuedCommands().size(), 1);
        QCOMPARE(ready(), alarmCommands(kNowMs - 30000));
    }

    void launchOutsideTheWindowQueuesNothing() {
        MainWindow window(setup_);
        window.start(alarmLaunch(kNowMs - 120000));
        QCOMPARE(ready(), std::string("[]"));
    }

    // A later launch: before App is ready its alarm waits in the queue, after it goes at once.
    // An alarm launch leaves the window where it is (App may have rung that alarm already);
    // any other launch brings it to the front.
    void laterLaunchQueuesItsAlarm() {
        MainWindow window(setup_);
        window.start({QStringLiteral("/usr/bin/Quillon")});
        window.showMinimized();
        window.handleLaunch(alarmLaunch(kNowMs));
        QVERIFY(window.isMinimized());
        QCOMPARE(ready(), alarmCommands(kNowMs));
        QList<EncodableValue> received;
        MethodChannel(probeMessenger(), QStringLiteral("quil/ios"))
            .setMethodCallHandler([&received](MethodCall call) -> QCoro::Task<MethodResult> {
                received.append(call.arguments);
                co_return MethodResult();
            });
        window.handleLaunch(alarmLaunch(kNowMs + 1000));
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().dump(), alarmCommands(kNowMs + 1000));
        QVERIFY(window.isMinimized());
        window.handleLaunch({QStringLiteral("/usr/bin/Quillon")});
        QVERIFY(!window.isMinimized());
        QVERIFY(window.isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(received.size(), 1);
    }

    // A 1600×1000 screen at scale 2 is 800×500: App asks for 560 of height, the window fits.
    void firstWindowFitsTheScreen() {
        MainWindow window(setup_);
        window.start({QStringLiteral("/usr/bin/Quillon")});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect available = window.screen()->availableGeometry();
        QCOMPARE(available.size(), QSize(800, 500));
        QVERIFY2(available.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())
                                .arg(window.frameGeometry().width())
                                .arg(window.frameGeometry().height())));
        QVERIFY(window.centralWidget()->height() > 300);
    }

    void sizeAndPositionComeBack() {
        QRect kept;
        {
            MainWindow window(setup_);
            window.start({QStringLiteral("/usr/bin/Quillon")});
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.setGeometry(QRect(QPoint(60, 50), QSize(700, 460)));
            QTRY_COMPARE(window.geometry().size(), QSize(700, 460));
            kept = window.geometry();
            window.close();
        }
        MainWindow again(setup_);
        again.start({QStringLiteral("/usr/bin/Quillon")});
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.geometry(), kept);
    }

    void aboutShowsTheVersion() {
        QCOMPARE(MainWindow::aboutVersion(QString()), QStringLiteral("0.1.4"));
        QCOMPARE(MainWindow::aboutVersion(QStringLiteral("1.6.25")), QStringLiteral("1.6.25"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.6.25"));
        MainWindow window(setup_);
        window.start({QStringLiteral("/usr/bin/Quillon")});
        auto *menu = window.menuBar()->findChild<QMenu *>(QStringLiteral("applicationMenu"));
        QVERIFY(menu);
        QAction *about = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->objectName() == QLatin1String("showRadioAbout")) {
                about = action;
            }
        }
        QVERIFY(about);
        about->trigger();
        auto *box = window.findChild<QMessageBox *>(QStringLiteral("aboutBox"));
        QVERIFY(box);
        QVERIFY2(box->text().contains(QStringLiteral("1.6.25")), qPrintable(box->text()));
        QCoreApplication::setApplicationVersion(QString());
        box->close();
    }

private:
    static std::string ready() {
        std::string answer = "no answer";
        BinaryMessenger *app = probeMessenger();
        if (!app) {
            return "no probe";
        }
        runCoroutine([](BinaryMessenger *messenger, std::string &out) -> QCoro::Task<> {
            const EncodableValue queued =
                co_await MethodChannel(messenger, QStringLiteral("quil/ios"))
                    .invokeMethod(QStringLiteral("ready"));
            out = queued.dump();
        }(app, answer));
        return answer;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    FixedClock clock_;
    HostSetup setup_;
};

int main(int argc, char *argv[]) {
    // A laptop screen as the offscreen platform's only screen, with window frames, at scale 2.
    QTemporaryDir config;
    const QString file = config.filePath(QStringLiteral("screens.json"));
    QFile json(file);
    if (!json.open(QIODevice::WriteOnly)) {
        return 1;
    }
    json.write(R"({"windowFrameMargins": true, "screens": [{"name": "laptop", "x": 0, "y": 0,
                 "width": 1600, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96}]})");
    json.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).toUtf8());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main_window.moc"
