// Pictures of the home screen for review, written to $QUILLON_BINARY_DIR/screenshots/.

#include "base/l10n/l10n.h"
#include "core/artwork/station_artwork_cache.h"
#include "core/radio_controller.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/support/coro_test.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tools/standin/server/standin_server.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/stations/station_list_model.h"
#include "ui/stations/station_list_view.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

class TestHomeScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        folder_ = screenshotFolder();
        QVERIFY(QDir().mkpath(folder_));
        standin_.start();
    }

    void home_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("withBanner");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("playing");
        const QSize phone(420, 760);
        for (const char *language : {"en", "zh", "de"}) {
            const QString code = QString::fromLatin1(language);
            QTest::addRow("%s-stations", language)
                << code << int(RadioHomeState::StationsTab) << false << phone << false;
            QTest::addRow("%s-recent", language)
                << code << int(RadioHomeState::RecentTab) << false << phone << false;
            QTest::addRow("%s-stations-error", language)
                << code << int(RadioHomeState::StationsTab) << true << phone << false;
        }
        // A wide desktop window: the rail, the centred column, the mini player.
        for (const char *language : {"en", "zh"}) {
            QTest::addRow("%s-wide", language)
                << QString::fromLatin1(language) << int(RadioHomeState::StationsTab) << false
                << QSize(1400, 860) << true;
        }
    }

    void home() {
        QFETCH(QString, language);
        QFETCH(int, tab);
        QFETCH(bool, withBanner);
        QFETCH(QSize, window);
        QFETCH(bool, playing);
        UiTestHarness harness(standin_.url());
        harness.fetchLogosFrom(standin_.url());
        RadioApp &app = harness.createApp();
        app.resize(window);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(harness.waitUntilReady());
        harness.setLanguage(language);
        runCoroutine(harness.controller().catalogue().local());
        if (playing) {
            RadioController &c = harness.controller();
            harness.player().setLoadsCompleteAtOnce(true);
            runCoroutine(c.play(c.catalogue().stations().first(), c.catalogue().stations()));
        }
        RadioHomeState &home = harness.home();
        home.setSelectedTab(tab);
        if (withBanner) {
            harness.controller().setError(l10n::appText(
                QStringLiteral("定位电台加载超时，请重试或使用搜索。原有电台列表已保留。"),
                QStringLiteral("Local stations timed out. Retry or use search. Your previous "
                               "station list is unchanged.")));
            harness.controller().notifyListeners();
            home.context().showSnackBar(l10n::appText(QStringLiteral("请先登录你的账号"),
                                                      QStringLiteral("Please sign in first")));
        }
        // The visible rows ask for their logos on the first paint; wait until all have arrived.
        QApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(harness.artwork().inFlightCount(), 0, 15000);
        QApplication::processEvents();

        const QString name =
            QStringLiteral("home-%1").arg(QString::fromLatin1(QTest::currentDataTag()));
        saveScreenshots(app, folder_, name);
    }

    // The desktop window: its default size, the keyboard's row, the refresh spinner; then the
    // end of a long list with the back-to-top button.
    void desktop() {
        UiTestHarness harness(standin_.url());
        harness.fetchLogosFrom(standin_.url());
        RadioApp &app = harness.createApp();
        app.resize(app.sizeHint());
        app.show();
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QVERIFY(harness.waitUntilReady());
        runCoroutine(harness.controller().catalogue().local(QStringLiteral("CN")));
        RadioHomeState &home = harness.home();
        home.setSelectedTab(RadioHomeState::StationsTab);
        auto *list = home.findChild<StationListView *>(QStringLiteral("browse-list"));
        QVERIFY(list);
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(list->stationModel()->index(2));
        list->setRefreshing(true);
        QApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(harness.artwork().inFlightCount(), 0, 15000);
        QApplication::processEvents();
        save(app, QStringLiteral("home-desktop"));
        list->setRefreshing(false);

        app.resize(420, 760);
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(!home.browseBusy(), 15000);
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(harness.artwork().inFlightCount(), 0, 15000);
        QApplication::processEvents();
        save(app, QStringLiteral("home-list-end"));
    }

private:
    // The desktop pictures at 1x only.
    void save(QWidget &widget, const QString &name) {
        saveScreenshots(widget, folder_, name, {1.0});
    }

    QString folder_;
    StandinServer standin_;
};

QTEST_MAIN(TestHomeScreenshots)
#include "tst_home_screenshots.moc"
