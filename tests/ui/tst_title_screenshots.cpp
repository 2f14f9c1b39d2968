// Pictures of the song-title lines (mini player, player sheet), the track history page and
// its Me tab rows for review, written to $QUILLON_BINARY_DIR/screenshots/ in English and
// Chinese at 1x and 2x.

#include "base/l10n/l10n.h"
#include "core/artwork/station_artwork_cache.h"
#include "core/radio_controller.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/core/support/hurried_clock.h"
#include "tests/support/coro_test.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tools/standin/server/standin_server.h"
#include "ui/me/settings_row.h"
#include "ui/player/player_sheet.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/widgets/page_stack.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>

// Each data row builds its own app, brings it into one state and saves it under the row's name. It
// is also a real test: a title that does not arrive or a clipped text fails the row.
class TestTitleScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        folder_ = screenshotFolder();
        // Creates missing parent folders too and succeeds if the folder already exists.
        QVERIFY(QDir().mkpath(folder_));
        standin_.start();
    }

    // Gives twelve rows: for both languages four views at phone size, plus the sheet and the
    // history at desktop size. The row name, such as zh-sheet-desktop, becomes part of the file
    // name.
    void titles_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QSize>("window");
        const QSize phone(420, 760);
        for (const char *language : {"en", "zh"}) {
            for (const char *view : {"mini", "sheet", "history", "me"}) {
                QTest::addRow("%s-%s", language, view)
                    << QString::fromLatin1(language) << QString::fromLatin1(view) << phone;
            }
            QTest::addRow("%s-sheet-desktop", language)
                << QString::fromLatin1(language) << QStringLiteral("sheet") << QSize(1400, 860);
            QTest::addRow("%s-history-desktop", language)
                << QString::fromLatin1(language) << QStringLiteral("history") << QSize(1400, 860);
        }
    }

    void titles() {
        QFETCH(QString, language);
        QFETCH(QString, view);
        QFETCH(QSize, window);
        // Hurried: every title shown stays long enough for the history at once.
        UiTestHarness harness(standin_.url(), std::make_unique<HurriedClock>());
        harness.fetchLogosFrom(standin_.url());
        RadioApp &app = harness.createApp();
        app.resize(window);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(harness.waitUntilReady());
        // Set before the stations load and the titles arrive, so the views opened later are built
        // in this language.
        harness.setLanguage(language);
        RadioController &c = harness.controller();
        runCoroutine(c.catalogue().local());
        QVERIFY(!c.catalogue().stations().isEmpty());
        // Must come before play(), so that the load it starts can finish by itself.
        harness.player().setLoadsCompleteAtOnce(true);
        runCoroutine(c.play(c.catalogue().stations().first(), c.catalogue().stations()));
        RadioHomeState &home = harness.home();
        home.setSelectedTab(RadioHomeState::StationsTab);

        // Three shapes of title: artist and song, a plain text without a separator, and a long one
        // that tests the space. The last is the current title in the pictures, the others fill the
        // history.
        const QStringList songs =
            language == QLatin1String("zh")
                ? QStringList{QStringLiteral("陈绮贞 - 旅行的意义"), QStringLiteral("新闻与天气"),
                              QStringLiteral("周深 - 大鱼（电影《大鱼海棠》印象曲）")}
                : QStringList{QStringLiteral("Copper Tide - Night Ferry"),
                              QStringLiteral("Morning News"),
                              QStringLiteral("Mira Solvane - Slow River (Extended Night Mix)")};
        for (const QString &song : songs) {
            harness.player().announceTitle(song);
            // Both waits must pass before the next title is announced, or it could replace this
            // one before the history has it. The newest entry comes first, and value(0) gives an
            // empty entry while the history is still empty.
            QTRY_COMPARE_WITH_TIMEOUT(c.titles().streamTitle(c.playback().station()), song, 5000);
            QTRY_COMPARE_WITH_TIMEOUT(c.titles().history().value(0).title, song, 5000);
        }

        if (view == QLatin1String("sheet")) {
            home.showPlayer();
            // Waits until the sheet is fully open, so no picture catches it halfway. The mini view
            // has no branch, as it needs only the Stations tab.
            QTRY_COMPARE(home.playerSheet()->progress(), 1.0);
        } else if (view == QLatin1String("history") || view == QLatin1String("me")) {
            home.setSelectedTab(RadioHomeState::MeTab);
            auto *row = app.findChild<SettingsRow *>(QStringLiteral("me-track-history"));
            QVERIFY(row);
            if (view == QLatin1String("history")) {
                emit row->activated();
                // A depth of 1 means that the history page now lies above the tabs.
                QTRY_COMPARE(app.pages()->depth(), 1);
            } else {
                // The new rows in view, wherever the tab's list starts.
                for (QWidget *up = row->parentWidget(); up; up = up->parentWidget()) {
                    // Climbs from the row to the nearest enclosing scroll area and stops there.
                    if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                        scroll->ensureWidgetVisible(
                            app.findChild<SettingsRow *>(QStringLiteral("me-clear-track-history")));
                        break;
                    }
                }
            }
        }
        // Lets the new view lay itself out and ask for its logos first, otherwise the count below
        // could be zero too early. The second pass after the wait gives arrived logos a chance to
        // be drawn.
        QApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(harness.artwork().inFlightCount(), 0, 15000);
        QApplication::processEvents();
        // Checked before saving, with the offending texts joined in the failure message.
        QVERIFY2(UiTestHarness::clippedTexts(&app).isEmpty(),
                 qPrintable(UiTestHarness::clippedTexts(&app).join(QStringLiteral(" | "))));
        save(app, QStringLiteral("titles-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    }

private:
    void save(QWidget &widget, const QString &name) { saveScreenshots(widget, folder_, name); }

    // Set once in initTestCase() and only read afterwards.
    QString folder_;
    StandinServer standin_;
};

// Runs all rows in one process, so they share the server while each has its own harness.
QTEST_MAIN(TestTitleScreenshots)
#include "tst_title_screenshots.moc"
