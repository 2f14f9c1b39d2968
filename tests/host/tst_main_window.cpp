// The host window with a stand-in App (probe_app): the start-up wires the plugins and the
// four channels before App's first message is handled, an alarm launch is the first command App
// gets, a timer's later launch leaves the window where it is, the first window fits a small, highly
// scaled screen, and size and position come back at the next start, and every way of quitting waits
// for App to finish, at most for a time limit. Runs on a 1600×1000 offscreen screen with window
// frames at scale 2.
#include "embedding/app_engine.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "host/main_window.h"
#include "host/media_controls.h"
#include "platform/clock.h"
#include "platform/latch.h"
#include "tests/support/coro_test.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kNowMs = 1772316000000;

// A fixed time; time limits wait until the test fires them, the other timers run as started.
class FixedClock : public Clock {
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(kNowMs); }

    void start(QTimer &timer, std::chrono::milliseconds delay) override {
        if (timer.objectName() == QLatin1String("time limit")) {
            limits.append(delay);
            held_.append(&timer);
            return;
        }
        Clock::start(timer, delay);
    }

    /// Fires the time limits waiting so far; false when none does.
    bool fireLimits() {
        bool fired = false;
        for (const QPointer<QTimer> &timer : std::exchange(held_, {})) {
            if (timer) {
                timer->start(0);
                fired = true;
            }
        }
        return fired;
    }

    QList<std::chrono::milliseconds> limits;

private:
    QList<QPointer<QTimer>> held_;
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

QCoro::Task<MethodResult> countAndAnswer(MethodCall call, int *calls, Latch *answer) {
    if (call.method == QLatin1String("quit")) {
        ++*calls;
        co_await answer->wait();
    }
    co_return MethodResult();
}

// App's end of "quil/lifecycle": counts the "quit" calls and answers each once `answer` opens.
void answerQuitWhenOpen(int &calls, Latch &answer) {
    MethodChannel(probeMessenger(), QStringLiteral("quil/lifecycle"))
        .setMethodCallHandler([&calls, &answer](MethodCall call) {
            return countAndAnswer(std::move(call), &calls, &answer);
        });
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
        clock_.limits.clear();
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

    // A scheduled recording's start, and an alarm's that came too late or too early to ring,
    // brought the window to the front as a start by the user does.
    void timerLaunchesLeaveTheWindowWhereItIs_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("alarm past its window") << alarmLaunch(kNowMs - 120000);
        QTest::newRow("alarm before its window") << alarmLaunch(kNowMs + 61000);
        QTest::newRow("scheduled recording")
            << QStringList{"/usr/bin/Quillon", "--quil-record-schedule", "s-1", "--quil-record-at",
                           QString::number(kNowMs)};
    }

    void timerLaunchesLeaveTheWindowWhereItIs() {
        QFETCH(QStringList, arguments);
        MainWindow window(setup_);
        window.start({QStringLiteral("/usr/bin/Quillon")});
        window.showMinimized();
        window.handleLaunch(arguments);
        QVERIFY(window.isMinimized());
        QCOMPARE(ready(), std::string("[]"));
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

    void everyQuitWaitsForApp_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("the menu's Quit") << "menu";
        QTest::newRow("closing the window") << "close";
        // What MPRIS Quit and the end signals call.
        QTest::newRow("quit()") << "quit";
    }

    // Only closing the window ended the program, and without waiting for App's recording.
    void everyQuitWaitsForApp() {
        QFETCH(QString, how);
        MainWindow window(setup_);
        window.start({QStringLiteral("/usr/bin/Quillon")});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int calls = 0;
        Latch answer;
        answerQuitWhenOpen(calls, answer);
        QSignalSpy exit(&window, &MainWindow::readyToExit);

        if (how == QLatin1String("menu")) {
            auto *quit = window.menuBar()->findChild<QAction *>(QStringLiteral("quit"));
            QVERIFY(quit);
            quit->trigger();
        } else if (how == QLatin1String("close")) {
            QVERIFY(!window.close());
        } else {
            window.quit();
        }
        QTRY_COMPARE(calls, 1);
        QVERIFY(window.quitting());
        QVERIFY(!window.isVisible());
        QVERIFY(QFileInfo::exists(setup_.windowStateFile));
        QCOMPARE(clock_.limits, QList<std::chrono::milliseconds>{40s});
        // Asking again while App finishes changes nothing.
        window.quit();
        QVERIFY(!window.close());
        window.handleLaunch({QStringLiteral("/usr/bin/Quillon")});
        QVERIFY(!window.isVisible());
        QCOMPARE(exit.size(), 0);

        answer.open();
        QVERIFY(exit.wait(10000));
        QCOMPARE(exit.size(), 1);
        QCOMPARE(calls, 1);
        // Now the window may close.
        QVERIFY(window.close());
    }

    // A stuck App (FFmpeg or the network hanging) must not keep the program from ending.
    void appThatDoesNotAnswerIsLeftAfterTheLimit() {
        MainWindow window(setup_);
        window.start({QStringLiteral("/usr/bin/Quillon")});
        int calls = 0;
        Latch never;
        answerQuitWhenOpen(calls, never);
        QSignalSpy exit(&window, &MainWindow::readyToExit);
        window.quit();
        QTRY_COMPARE(calls, 1);
        QCOMPARE(clock_.limits, QList<std::chrono::milliseconds>{40s});
        QCOMPARE(exit.size(), 0);
        QVERIFY(clock_.fireLimits());
        QVERIFY(exit.wait(10000));
        never.open();
    }

    void appWithoutTheCallIsNotWaitedFor() {
        MainWindow window(setup_);
        window.start({QStringLiteral("/usr/bin/Quillon")});
        QSignalSpy exit(&window, &MainWindow::readyToExit);
        window.quit();
        QVERIFY(exit.wait(10000));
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
