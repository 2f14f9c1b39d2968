// The end signals as quit requests: each arrives on the event loop as its number, and the
// earlier handlers come back when the object goes. The signals are raised in this process.
#include "host/quit_signals.h"

#include <QSignalSpy>
#include <QTest>

#include <array>
#include <csignal>

class TestQuitSignals : public QObject {
    Q_OBJECT

private slots:
    void eachEndSignalAsksToQuit_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    // SIGTERM, SIGINT and SIGHUP ended the program on the spot, cutting its recording.
    void eachEndSignalAsksToQuit() {
        QFETCH(int, signal);
        QuitSignals quitSignals;
        QVERIFY(quitSignals.installed());
        QSignalSpy requests(&quitSignals, &QuitSignals::quitRequested);
        QCOMPARE(std::raise(signal), 0);
        // Nothing happens inside the handler; the request comes from the event loop.
        QCOMPARE(requests.size(), 0);
        QVERIFY(requests.wait(10000));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().first().toInt(), signal);
    }

    void twoSignalsAreTwoRequests() {
        QuitSignals quitSignals;
        QSignalSpy requests(&quitSignals, &QuitSignals::quitRequested);
        QCOMPARE(std::raise(SIGTERM), 0);
        QCOMPARE(std::raise(SIGTERM), 0);
        QTRY_COMPARE(requests.size(), 2);
    }

    // The handlers that were there before (here QtTest's own) come back.
    void theEarlierHandlersComeBack() {
        const std::array<int, 3> ends = {SIGTERM, SIGINT, SIGHUP};
        std::array<struct sigaction, 3> before = {};
        for (std::size_t i = 0; i < ends.size(); ++i) {
            QCOMPARE(::sigaction(ends[i], nullptr, &before[i]), 0);
        }
        {
            QuitSignals quitSignals;
            struct sigaction installed = {};
            QCOMPARE(::sigaction(SIGTERM, nullptr, &installed), 0);
            QVERIFY(installed.sa_handler != before[0].sa_handler);
        }
        for (std::size_t i = 0; i < ends.size(); ++i) {
            struct sigaction after = {};
            QCOMPARE(::sigaction(ends[i], nullptr, &after), 0);
            QVERIFY2(after.sa_handler == before[i].sa_handler,
                     qPrintable(QString::number(ends[i])));
        }
    }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quit_signals.moc"
