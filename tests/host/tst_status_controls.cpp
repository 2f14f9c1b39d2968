// The tray strip: its menu's items send the media keys' commands (queued until App is ready),
// the play/pause item follows what App reports, and a desktop without a tray gets no icon until
// one comes. The real D-Bus tray path runs in tst_status_tray.
// Writes a picture of the menu to $QUILLON_BINARY_DIR/screenshots/.
#include "host/media_controls.h"
#include "host/status_controls.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

// Drives StatusControls through its public calls and reads the result back from the tray icon, its
// menu and its signals. Tray availability goes in through the constructor or setTrayAvailable(),
// playback state through updateStatusPlayback() and the song through setStreamTitle(); clicks are
// simulated by triggering menu actions or emitting the icon's signal. Actions are found by object
// name, and their symbol property tells which picture they carry, so no pixels are compared. Tests
// that need a StatusControls build their own, so no state passes between them.
class TestStatusControls : public QObject {
    Q_OBJECT

private slots:
    void withoutATrayThereIsNoIcon() {
        StatusControls controls(QIcon(), false);
        QVERIFY(!controls.trayIcon());
        QVERIFY(!controls.menu());
        // There is neither icon nor menu to update, but the report must still be accepted.
        controls.updateStatusPlayback(true);
    }

    // A tray that comes after App reported its state shows that state; one that goes and comes
    // back keeps the same icon.
    void lateTrayShowsWhatWasReported() {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::darkCyan);
        StatusControls controls(QIcon(pixmap), false);
        // Both reports come before there is a menu to show them, so the checks below pass only if
        // they were stored.
        controls.updateStatusPlayback(true);
        controls.setStreamTitle(QStringLiteral("Radio Zoor"), QStringLiteral("A - B"));
        QVERIFY(!controls.isShown());
        controls.setTrayAvailable(true);
        QVERIFY(controls.isShown());
        QSystemTrayIcon *icon = controls.trayIcon();
        QCOMPARE(action(controls, "toggle")->property("symbol").toString(),
                 QStringLiteral("pause.fill"));
        QCOMPARE(icon->toolTip(), QString::fromUtf8("澄铃 / Quillon\nA - B\nRadio Zoor"));
        controls.setTrayAvailable(false);
        QVERIFY(!controls.isShown());
        controls.setTrayAvailable(true);
        QVERIFY(controls.isShown());
        QCOMPARE(controls.trayIcon(), icon);
    }

    void menuHoldsTheStripsButtonsInOrder() {
        StatusControls controls(QIcon(), true);
        QVERIFY(controls.trayIcon());
        QCOMPARE(controls.trayIcon()->contextMenu(), controls.menu());
        QCOMPARE(controls.trayIcon()->toolTip(), QString::fromUtf8("澄铃 / Quillon"));
        QStringList items;
        for (QAction *action : controls.menu()->actions()) {
            // A dash stands for a separator, so its position is checked along with the order of
            // the items.
            items << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        }
        QCOMPARE(items, QStringList({"previous", "toggle", "next", "-", "showWindow"}));
        QCOMPARE(action(controls, "previous")->text(), QString::fromUtf8("上一台 / Previous"));
        QCOMPARE(action(controls, "toggle")->text(), QString::fromUtf8("播放 / Play"));
        QCOMPARE(action(controls, "next")->text(), QString::fromUtf8("下一台 / Next"));
        QCOMPARE(action(controls, "showWindow")->text(), QString::fromUtf8("澄铃 / Quillon"));
        // The app icon passed in is empty, so these pictures must come from somewhere else.
        for (const char *name : {"previous", "toggle", "next"}) {
            QVERIFY(!action(controls, name)->icon().isNull());
        }
    }

    // The strip's clicks are the media keys' commands, queued until App is ready.
    void clicksAreQueuedCommands() {
        StatusControls controls(QIcon(), true);
        // Nothing marks this MediaControls as ready, so what it is delivered stays readable in
        // queuedCommands().
        MediaControls media;
        connect(&controls, &StatusControls::commandRequested, &media, &MediaControls::deliver);
        for (const char *name : {"previous", "toggle", "next"}) {
            action(controls, name)->trigger();
        }
        // The item now reads as pause, yet its click must still send toggle: the command does not
        // depend on the shown state.
        controls.updateStatusPlayback(true);
        action(controls, "toggle")->trigger();
        QStringList queued;
        for (const EncodableValue &command : media.queuedCommands()) {
            queued << QString::fromStdString(command["type"].get<std::string>());
        }
        QCOMPARE(queued, QStringList({"previous", "toggle", "next", "toggle"}));
    }

    void showWindowFromTheMenuOrTheIcon() {
        StatusControls controls(QIcon(), true);
        QSignalSpy show(&controls, &StatusControls::showWindowRequested);
        action(controls, "showWindow")->trigger();
        // Emitted by hand in place of real clicks. Trigger, a plain click, asks for the window;
        // Context, the request for the menu, does not. One request from the menu item and one from
        // Trigger make the 2 expected.
        emit controls.trayIcon()->activated(QSystemTrayIcon::Trigger);
        emit controls.trayIcon()->activated(QSystemTrayIcon::Context);
        QCOMPARE(show.size(), 2);
    }

    void playPauseFollowsTheReportedState() {
        StatusControls controls(QIcon(), true);
        QAction *toggle = action(controls, "toggle");
        controls.updateStatusPlayback(true);
        QCOMPARE(toggle->text(), QString::fromUtf8("暂停 / Pause"));
        QCOMPARE(toggle->toolTip(), QString::fromUtf8("暂停 / Pause"));
        QCOMPARE(toggle->property("symbol").toString(), QStringLiteral("pause.fill"));
        QCOMPARE(toggle->objectName(), QStringLiteral("toggle"));
        savePicture(controls, QStringLiteral("tray-menu-playing"));
        controls.updateStatusPlayback(false);
        QCOMPARE(toggle->text(), QString::fromUtf8("播放 / Play"));
        QCOMPARE(toggle->property("symbol").toString(), QStringLiteral("play.fill"));
        savePicture(controls, QStringLiteral("tray-menu"));
    }

    // The song the station announces shows under the app's name; a long one is cut.
    void tooltipShowsTheSong() {
        StatusControls controls(QIcon(), true);
        controls.setStreamTitle(QStringLiteral("Radio Zoor"), QStringLiteral("A - B"));
        QCOMPARE(controls.trayIcon()->toolTip(),
                 QString::fromUtf8("澄铃 / Quillon\nA - B\nRadio Zoor"));
        // 1000 characters are cut to at most 96, the ellipsis U+2026 included. The count of three
        // lines shows that the station still follows the shortened song.
        controls.setStreamTitle(QStringLiteral("Radio Zoor"), QString(1000, u'x'));
        const QStringList lines = controls.trayIcon()->toolTip().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(1).size() <= 96);
        QVERIFY(lines.at(1).endsWith(QChar(0x2026)));
        // An empty song drops the station line too, even though a station is given.
        controls.setStreamTitle(QStringLiteral("Radio Zoor"), QString());
        QCOMPARE(controls.trayIcon()->toolTip(), QString::fromUtf8("澄铃 / Quillon"));
    }

    // Each row gives a symbol name and the text that stands in for it. U+FE0E asks for the plain
    // text form of the triangle rather than an emoji; the last row shows that an unknown symbol
    // gets the play text.
    void fallbackTitles_data() {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::newRow("previous") << "backward.end.fill" << QString::fromUtf8("|\u25C0\uFE0E");
        QTest::newRow("pause") << "pause.fill" << QString::fromUtf8("\u2161");
        QTest::newRow("next") << "forward.end.fill" << QString::fromUtf8("\u25B6\uFE0E|");
        QTest::newRow("play") << "play.fill" << QString::fromUtf8("\u25B6\uFE0E");
        QTest::newRow("any other") << "star" << QString::fromUtf8("\u25B6\uFE0E");
    }

    void fallbackTitles() {
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QCOMPARE(StatusControls::fallbackTitle(symbol), title);
    }

private:
    // Looks among the menu's child objects first, then through its action list, because an action
    // can sit in a menu without being its child. Null when neither has the name.
    static QAction *action(const StatusControls &controls, const char *name) {
        QAction *found = controls.menu()->findChild<QAction *>(QString::fromLatin1(name));
        if (!found) {
            for (QAction *candidate : controls.menu()->actions()) {
                if (candidate->objectName() == QLatin1String(name)) {
                    found = candidate;
                }
            }
        }
        return found;
    }

    static void savePicture(const StatusControls &controls, const QString &name) {
        const QString folder = QDir(qEnvironmentVariable("QUILLON_BINARY_DIR", QDir::tempPath()))
                                   .filePath("screenshots");
        QDir().mkpath(folder);
        QMenu *menu = controls.menu();
        // The menu has not been shown, so it is given its proper size before grab() renders it.
        menu->adjustSize();
        const QPixmap picture = menu->grab();
        QVERIFY(picture.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    }
};

QTEST_MAIN(TestStatusControls)
#include "tst_status_controls.moc"
