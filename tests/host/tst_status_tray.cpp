// The tray icon on the path it takes on a desktop: Qt on X11 (xcb) with its D-Bus tray icons,
// a session bus of the test's own, and a stand-in for a panel's StatusNotifierWatcher that comes
// after the program, goes and comes back; and an XEmbed tray's selection on the X server. The
// offscreen platform has no D-Bus tray at all, so this program starts itself again under
// dbus-run-session and xvfb-run; without them it skips.
#include "host/status_controls.h"
#include "host/tray_watch.h"
#include "tests/support/desktop_session.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

constexpr int kWaitMs = 20000;

/// The stand-in watcher, as a panel that starts and quits.
class Panel {
public:
    Panel() {
        process_.setProgram(QStringLiteral(QUILLON_TRAY_WATCHER));
        process_.start();
    }
    ~Panel() { quit(); }
    Panel(const Panel &) = delete;
    Panel &operator=(const Panel &) = delete;

    /// The next line the watcher prints, or an empty text when none comes.
    QByteArray nextLine() {
        if (!QTest::qWaitFor([this] { return process_.canReadLine(); }, kWaitMs)) {
            return {};
        }
        return process_.readLine().trimmed();
    }

    void quit() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(kWaitMs);
        }
    }

private:
    QProcess process_;
};

QIcon someIcon() {
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkCyan);
    return QIcon(pixmap);
}

} // namespace

class TestStatusTray : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!desktopsession::active()) {
            QSKIP("needs dbus-run-session and xvfb-run (scripts/install-deps installs them)");
        }
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    // The icon never appeared when the panel started after the program: now it registers with
    // the watcher when that comes, leaves with it, and registers again when it is back.
    void iconFollowsATrayThatComesLater() {
        TrayWatch watch(QDBusConnection::sessionBus());
        StatusControls controls(someIcon(), watch.isAvailable());
        connect(&watch, &TrayWatch::availableChanged, &controls, &StatusControls::setTrayAvailable);
        controls.updateStatusPlayback(true);
        QVERIFY(!controls.isShown());

        for (int round = 0; round < 2; ++round) {
            Panel panel;
            QCOMPARE(panel.nextLine(), QByteArray("ready"));
            const QByteArray item = panel.nextLine();
            QVERIFY2(item.startsWith("item "), item.constData());
            QTRY_VERIFY_WITH_TIMEOUT(controls.isShown(), kWaitMs);
            QCOMPARE(itemStatus(QString::fromUtf8(item.mid(5))), QStringLiteral("Active"));
            // What App reported before the tray came.
            QCOMPARE(controls.menu()->actions().at(1)->property("symbol").toString(),
                     QStringLiteral("pause.fill"));
            panel.quit();
            QTRY_VERIFY_WITH_TIMEOUT(!controls.isShown(), kWaitMs);
        }
    }

    // On X11 an XEmbed tray, the owner of the selection _NET_SYSTEM_TRAY_S0, counts as a tray
    // at start; it is asked on Qt's X connection, never through Qt's tray icon.
    void xembedTrayCountsAtStart() {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        QVERIFY(x11);
        xcb_connection_t *connection = x11->connection();
        const QByteArray name("_NET_SYSTEM_TRAY_S0");
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()),
            nullptr);
        QVERIFY(atom);
        const xcb_atom_t selection = atom->atom;
        std::free(atom);
        QVERIFY(!TrayWatch(QDBusConnection::sessionBus()).isAvailable());

        QWidget tray;
        xcb_set_selection_owner(connection, static_cast<xcb_window_t>(tray.winId()), selection,
                                XCB_CURRENT_TIME);
        xcb_flush(connection);
        QVERIFY(TrayWatch(QDBusConnection::sessionBus()).isAvailable());
        xcb_set_selection_owner(connection, XCB_WINDOW_NONE, selection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }

private:
    // The status of the StatusNotifierItem that `service` offers, read as the panel reads it.
    static QString itemStatus(const QString &service) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments({QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Status")});
        // The item lives in this process: a blocking call would wait on the loop that answers it.
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(get);
        if (!QTest::qWaitFor([&pending] { return pending.isFinished(); }, kWaitMs)) {
            return QStringLiteral("no answer");
        }
        const QDBusMessage reply = pending.reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return reply.errorMessage();
        }
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    }
};

int main(int argc, char *argv[]) {
    desktopsession::enter(argc, argv);
    QApplication application(argc, argv);
    TestStatusTray test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_status_tray.moc"
