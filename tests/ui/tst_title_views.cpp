/*
 * Drives the whole app window through a harness with a fake audio player and a hurried clock, and
 * checks what becomes of announced song titles. A title enters at the fake player, passes through
 * the controller's titles() and ends up in the mini player, the player sheet and the track
 * history. Each test gets its own harness and plays a station before it announces anything. Most
 * checks on widgets poll with the QTRY macros, because the views follow the controller only after
 * events have run.
 */
#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/core/support/hurried_clock.h"
#include "tests/core/support/station_builder.h"
#include "tests/support/coro_test.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tests/ui/support/visible_snack_bars.h"
#include "ui/me/settings_row.h"
#include "ui/me/track_history_page.h"
#include "ui/player/player_sheet.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/shell/snack_bar.h"
#include "ui/widgets/page_stack.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

// The song title under the station's name in the mini player and the sheet, and the track
// history behind the Me tab.
class TestTitleViews : public QObject {
    Q_OBJECT

private:
    // Set by init() and emptied by cleanup(), so home(), c() and the helpers below work only while
    // a test runs.
    std::unique_ptr<UiTestHarness> harness_;

    RadioHomeState &home() { return harness_->home(); }
    RadioController &c() { return harness_->controller(); }

    // The player is told to complete loads at once before play() is called, so the setting already
    // holds for the load that play() starts. The station is also the only one in its list.
    void playStation(const QString &id) {
        const Station station = teststations::station(id);
        harness_->player().setLoadsCompleteAtOnce(true);
        runCoroutine(c().play(station, {station}), 10s);
    }

    // Returns null when no descendant has both this object name and the type T.
    template <typename T> T *find(const char *name) {
        return harness_->app().findChild<T *>(QLatin1String(name));
    }

    // Titles of one station wait out an interval, and stay a while before the history keeps
    // them; the condition waits see the latest.
    void announce(const QString &title) {
        harness_->player().announceTitle(title);
        QTRY_COMPARE_WITH_TIMEOUT(c().titles().streamTitle(c().playback().station()), title, 5000);
        // The newest entry is at index 0. value(0) also copes with a history that is still empty
        // while the wait polls.
        QTRY_COMPARE_WITH_TIMEOUT(c().titles().history().value(0).title, title, 5000);
    }

private slots:
    // Runs once before the first harness is built, so paths from QStandardPaths point to test
    // folders and not to the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() {
        // Hurried: every title shown stays long enough for the history at once.
        harness_ = std::make_unique<UiTestHarness>(QUrl(QStringLiteral("http://127.0.0.1:9")),
                                                   std::make_unique<HurriedClock>());
        RadioApp &app = harness_->createApp();
        // Sized before it is shown, so the elision and height checks start from the same width.
        app.resize(420, 760);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(harness_->waitUntilReady());
    }

    // Without this reset, the next init() would build its new harness while the old one still
    // existed, since make_unique runs before the assignment lets go of the old object.
    void cleanup() { harness_.reset(); }

    // No title, no line: the bar and the sheet keep the station's own lines and their height.
    void theSongShowsUnderTheNameAndGoesWithIt() {
        playStation(QStringLiteral("a"));
        auto *song = find<QLabel>("mini-player-song");
        QVERIFY(song);
        QVERIFY(!song->isVisible());
        home().showPlayer();
        // A child of a hidden widget is never visible, so the check on the sheet's song line means
        // something only once the sheet is open.
        QTRY_COMPARE(home().playerSheet()->progress(), 1.0);
        auto *sheetSong = find<QLabel>("player-stream-title");
        QVERIFY(!sheetSong->isVisible());
        QWidget *bar = find<QWidget>("mini-player");
        // Taken while the song line is hidden; compared again after the switch to station "b".
        const int plainHeight = bar->height();

        announce(QStringLiteral("Mira Solvane - Slow River"));
        QTRY_VERIFY(song->isVisible());
        QCOMPARE(song->text(), QStringLiteral("Mira Solvane - Slow River"));
        QTRY_VERIFY(sheetSong->isVisible());
        QCOMPARE(sheetSong->text(), QStringLiteral("Mira Solvane - Slow River"));
        QVERIFY(bar->accessibleName().contains(QStringLiteral("Slow River")));
        QVERIFY(UiTestHarness::clippedTexts(&harness_->app()).isEmpty());

        // The next station starts without the last one's song.
        playStation(QStringLiteral("b"));
        QTRY_VERIFY(!song->isVisible());
        QTRY_VERIFY(!sheetSong->isVisible());
        QTRY_COMPARE(bar->height(), plainHeight);
    }

    // A long title is cut in the bar, with the whole of it in the tooltip.
    void aLongSongIsElided() {
        playStation(QStringLiteral("a"));
        // 9 + 400 = 409 characters, far too wide for a window of 420 pixels.
        const QString title = QStringLiteral("Artist - ") + QString(400, u'w');
        announce(title);
        auto *song = find<QLabel>("mini-player-song");
        QTRY_VERIFY(song->isVisible());
        QVERIFY(song->text().endsWith(QChar(0x2026)));
        QCOMPARE(song->toolTip(), title);
    }

    void historyIsListedCopiedAndCleared() {
        playStation(QStringLiteral("a"));
        announce(QStringLiteral("First - Song"));
        announce(QStringLiteral("Second - Song"));
        home().setSelectedTab(RadioHomeState::MeTab);
        auto *row = find<SettingsRow>("me-track-history");
        QVERIFY(row);
        // Emitting the signal directly keeps the test independent of where the row sits or how far
        // the tab is scrolled.
        emit row->activated();
        auto *page = find<TrackHistoryPage>("track-history-page");
        QVERIFY(page);
        QTRY_COMPARE(harness_->app().pages()->top(), page);
        auto *first = page->findChild<QFrame *>(QStringLiteral("track-entry-0"));
        QVERIFY(first);
        // Takes the first label found in the entry, so the title has to come before any other
        // label there.
        QVERIFY(first->findChild<QLabel *>()->text() == QStringLiteral("Second - Song"));
        QVERIFY(page->findChild<QFrame *>(QStringLiteral("track-entry-1")));
        QVERIFY(!page->findChild<QLabel *>(QStringLiteral("track-history-empty"))->isVisible());

        first->findChild<QToolButton *>(QStringLiteral("track-entry-copy"))->click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Second - Song"));

        // New titles show while the page is open.
        announce(QStringLiteral("Third - Song"));
        // Two entries were listed before, so index 2 exists only if the open page took in the
        // third title.
        QTRY_VERIFY(page->findChild<QFrame *>(QStringLiteral("track-entry-2")));

        page->findChild<QToolButton *>(QStringLiteral("track-history-back"))->click();
        QTRY_COMPARE(harness_->app().pages()->depth(), 0);
        emit find<SettingsRow>("me-clear-track-history")->activated();
        QTRY_VERIFY(c().titles().history().isEmpty());
        // Built from both texts through l10n::tr, so the check does not assume a language.
        const QString cleared = l10n::tr(&home(), QStringLiteral("歌曲记录已清除"),
                                         QStringLiteral("Track history cleared"));
        // The list is tested for emptiness first, because first() must not be called before a
        // snack bar is there.
        QTRY_VERIFY(!visibleSnackBars(home()).isEmpty() &&
                    visibleSnackBars(home()).first()->text() == cleared);
    }
};

QTEST_MAIN(TestTitleViews)
#include "tst_title_views.moc"
