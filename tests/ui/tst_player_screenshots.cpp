// Pictures of the mini player and the player sheet for review, written to
// $QUILLON_BINARY_DIR/screenshots/.

#include "base/l10n/l10n.h"
#include "core/artwork/station_artwork_cache.h"
#include "core/radio_controller.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/support/coro_test.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tools/standin/server/standin_server.h"
#include "ui/player/player_details.h"
#include "ui/player/player_sheet.h"
#include "ui/player/player_view_state.h"
#include "ui/player/sleep_menu.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

class TestPlayerScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Keeps the app's files apart from the real user's settings and data.
        QStandardPaths::setTestModeEnabled(true);
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        folder_ = screenshotFolder();
        QVERIFY(QDir().mkpath(folder_));
        standin_.start();
    }

    void player_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QSize>("window");
        const QSize phone(420, 760);
        // Two languages by ten states make 20 rows, such as "zh-recording-sleep". The desktop pair
        // and en-short below bring the total to 23.
        for (const char *language : {"en", "zh"}) {
            const QString code = QString::fromLatin1(language);
            for (const char *state : {"mini", "playing", "paused", "connecting", "recording",
                                      "recording-sleep", "finished", "sleep", "error", "snack"}) {
                QTest::addRow("%s-%s", language, state)
                    << code << QString::fromLatin1(state) << phone;
            }
        }
        for (const char *language : {"en", "zh"}) {
            QTest::addRow("%s-desktop", language)
                << QString::fromLatin1(language) << QStringLiteral("recording-sleep")
                << QSize(1400, 860);
        }
        // The error state puts up two messages, the controller's and the recorder's, here in a
        // window only 420 high.
        QTest::addRow("en-short") << QStringLiteral("en") << QStringLiteral("error")
                                  << QSize(420, 420);
    }

    void player() {
        QFETCH(QString, language);
        QFETCH(QString, state);
        QFETCH(QSize, window);
        UiTestHarness harness(standin_.url());
        harness.fetchLogosFrom(standin_.url());
        RadioApp &app = harness.createApp();
        app.resize(window);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(harness.waitUntilReady());
        harness.setLanguage(language);
        RadioController &c = harness.controller();
        runCoroutine(c.catalogue().local());
        QVERIFY(!c.catalogue().stations().isEmpty());
        // Has to come before play(), so that the fake player finishes this load without being
        // told.
        harness.player().setLoadsCompleteAtOnce(true);
        runCoroutine(c.play(c.catalogue().stations().first(), c.catalogue().stations()));
        RadioHomeState &home = harness.home();
        home.setSelectedTab(RadioHomeState::StationsTab);

        if (state == QLatin1String("paused")) {
            runCoroutine(c.togglePlayback());
        } else if (state.endsWith(QLatin1String("sleep"))) {
            // Both "sleep" and "recording-sleep" get here, because only the end of the name is
            // compared.
            c.playback().sleep(90);
        } else if (state == QLatin1String("error")) {
            c.setError(l10n::appText(
                QStringLiteral("播放源中断（-2），2秒后重新连接（1/3）"),
                QStringLiteral("Stream interrupted (-2). Reconnecting in 2s (1/3).")));
            c.notifyListeners();
        }
        // "mini" leaves the sheet closed, so the two showState() calls below first ask whether
        // there is a sheet. For the others, progress 1.0 means that the sheet has come to rest and
        // can be pictured.
        if (state != QLatin1String("mini")) {
            home.showPlayer();
            QVERIFY(home.playerSheet());
            QTRY_COMPARE(home.playerSheet()->progress(), 1.0);
        }
        // Recorder states that a test cannot hold a real recorder in.
        PlayerViewState view = PlayerViewState::of(c);
        if (state == QLatin1String("connecting")) {
            view.recorderConnecting = true;
        } else if (state.startsWith(QLatin1String("recording"))) {
            view.recording = true;
            // 1.5 × 1024 × 1024 bytes, for a size with a fraction to show.
            view.bytesWritten = 1572864;
        } else if (state == QLatin1String("finished")) {
            view.finishedRecordingHere = true;
        } else if (state == QLatin1String("error")) {
            view.recorderError =
                l10n::appText(QStringLiteral("录音失败：连接被拒绝"),
                              QStringLiteral("Recording failed: connection refused"));
        }
        if (home.playerSheet()) {
            home.playerSheet()->details()->showState(view);
        }

        QApplication::processEvents();
        // Events run first so that work still queued can start its logo requests before they are
        // counted. A count of 0 says only that the requests are over, so events run once more to
        // let the logos reach the widgets.
        QTRY_COMPARE_WITH_TIMEOUT(harness.artwork().inFlightCount(), 0, 15000);
        QApplication::processEvents();
        if (state == QLatin1String("snack")) {
            // Signed out, the heart's refusal shows above the sheet.
            home.findChild<QToolButton *>(QStringLiteral("player-favorite"))->click();
            QTRY_VERIFY(home.findChild<QWidget *>(QStringLiteral("snack-bar"))->isVisible());
        }
        if (home.playerSheet()) {
            // A refresh that a logo or a tick caused would undo the recorder state above.
            home.playerSheet()->details()->showState(view);
            QApplication::processEvents();
        }
        // The row's tag keeps the names apart: "en-mini" is saved as "player-en-mini".
        save(app, QStringLiteral("player-%1").arg(QString::fromLatin1(QTest::currentDataTag())));

        // Compared whole this time, so "recording-sleep" adds no second picture of the same menu.
        // The menu is a window of its own and has to be saved apart from the app.
        if (state == QLatin1String("sleep")) {
            SleepMenu *menu = home.playerSheet()->details()->sleepMenu();
            menu->popup(QPoint(0, 0));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            save(*menu, QStringLiteral("player-%1-sleep-menu").arg(language));
            menu->hide();
        }
        // Ends the countdown before the harness of this row goes away.
        c.playback().sleep(0);
    }

private:
    void save(QWidget &widget, const QString &name) { saveScreenshots(widget, folder_, name); }

    QString folder_;
    StandinServer standin_;
};

QTEST_MAIN(TestPlayerScreenshots)
#include "tst_player_screenshots.moc"
