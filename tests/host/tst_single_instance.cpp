// One program per session bus: the first holds the name, a later one hands over its arguments.
#include "host/single_instance.h"
#include "tests/host/support/private_session_bus.h"

#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

// Claims the single-instance name on a private session bus, shared by the tests through bus_, and
// checks the role that claim() returns: First, HandedOver or Alone. Each program is played by a
// SingleInstance on a named connection of its own, so that two of them in one process look like
// separate clients to the bus. Connections outlive the objects that use them and are closed by
// name afterwards.
class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        bus_ = std::make_unique<PrivateSessionBus>();
        if (!bus_->skipReason().isEmpty()) {
            QSKIP(qPrintable(bus_->skipReason()));
        }
    }

    void laterLaunchHandsItsArgumentsOver() {
        SingleInstance first(bus_->connect(QStringLiteral("first")));
        QCOMPARE(first.claim({"/usr/bin/Quillon"}), SingleInstance::Role::First);
        QSignalSpy launched(&first, &SingleInstance::launched);

        // The later program calls from a thread of its own, as another process would.
        const QStringList arguments{"/usr/bin/Quillon", "--quil-alarm-station", "st-1",
                                    "--quil-alarm-at", "1772321400000"};
        // Starts as a value the check below rejects, so a claim() that did not run cannot pass.
        SingleInstance::Role role = SingleInstance::Role::Alone;
        QThread *later = QThread::create([this, &role, arguments] {
            SingleInstance second(bus_->connect(QStringLiteral("second")));
            role = second.claim(arguments);
        });
        later->start();
        // Waiting this way keeps this thread's event loop running, so that first can be served
        // meanwhile.
        QVERIFY(QTest::qWaitFor([later] { return later->isFinished(); }, 30000));
        delete later;
        QCOMPARE(role, SingleInstance::Role::HandedOver);
        // The signal may already have come during the wait above, and wait() sees only new ones.
        QVERIFY(launched.size() == 1 || launched.wait(10000));
        QCOMPARE(launched.first().first().toStringList(), arguments);
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    }

    void nameIsFreeAgainWhenTheFirstEnds() {
        {
            SingleInstance first(bus_->connect(QStringLiteral("gone")));
            QCOMPARE(first.claim({}), SingleInstance::Role::First);
        }
        // Both the object and its connection are gone before the next claim.
        QDBusConnection::disconnectFromBus(QStringLiteral("gone"));
        SingleInstance next(bus_->connect(QStringLiteral("next")));
        QCOMPARE(next.claim({}), SingleInstance::Role::First);
    }

    void withoutABusTheProgramRunsAlone() {
        SingleInstance alone(QDBusConnection(QStringLiteral("never-connected")));
        QCOMPARE(alone.claim({}), SingleInstance::Role::Alone);
    }

    void cleanup() {
        for (const char *name : {"first", "next"}) {
            QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
        }
    }

private:
    std::unique_ptr<PrivateSessionBus> bus_;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
