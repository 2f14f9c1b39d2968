#include "base/l10n/l10n.h"
#include "core/artwork/station_artwork_cache.h"
#include "core/radio_controller.h"
#include "embedding/method_channel.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/support/coro_test.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tests/ui/support/visible_snack_bars.h"
#include "tools/standin/server/standin_server.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/shell/snack_bar.h"
#include "ui/stations/recent_page.h"
#include "ui/stations/station_list_model.h"
#include "ui/stations/station_list_view.h"
#include "ui/stations/station_row_delegate.h"
#include "ui/stations/stations_page.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

using namespace std::chrono_literals;
using Filters = SearchFilters;

namespace {

// Builds the header text from the catalogue's own numbers, so a test need not know how many
// stations the server holds. The order matters: a missing country hides the count altogether. A
// total of 500 still gets the plain text, 501 gets the maximum note, and so does a smaller total
// once the catalogue calls the query too broad.
QString expectedHeader(const RadioController &c) {
    if (c.catalogue().needsCountrySelection()) {
        return QStringLiteral("Location unavailable. Search for stations.");
    }
    if (c.catalogue().tooBroad() || c.catalogue().total() > 500) {
        return QStringLiteral("%1 stations found (maximum 500 returned)")
            .arg(c.catalogue().total());
    }
    return QStringLiteral("%1 stations found").arg(c.catalogue().total());
}

} // namespace

// The helpers sit in the plain private section, because Qt Test runs private slots as tests. A new
// test goes among the slots, a new helper does not.
class TestStationsPage : public QObject {
    Q_OBJECT

private:
    // Started once for the whole run and shared, so a test must not count on being the first to
    // talk to it.
    StandinServer standin_;
    // Exists only between init() and cleanup(). The accessors below dereference it unchecked and
    // must not be called outside a test.
    std::unique_ptr<UiTestHarness> harness_;
    // Read by the host call handler at the time of each call, so a test can switch it on after the
    // app has started. init() clears it for the next test.
    bool refuseAudio_ = false;

    RadioController &c() const { return harness_->controller(); }
    RadioHomeState &home() const { return harness_->home(); }
    // Looked up by object name on each call, so renaming the widget makes this return null.
    StationListView *list() const {
        return home().findChild<StationListView *>(QStringLiteral("browse-list"));
    }
    QLabel *header() const { return home().findChild<QLabel *>(QStringLiteral("browse-header")); }

    // The find-local action of the app bar, as the user starts a local query.
    void findLocal() {
        auto *action = home().findChild<QToolButton *>(QStringLiteral("home-local"));
        QVERIFY(action && action->isVisible() && action->isEnabled());
        action->click();
        // The click has to set the busy state before it returns. Without this check the wait below
        // could pass at once, before any query had begun.
        QVERIFY(home().browseBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!home().browseBusy(), 15000);
        QVERIFY(!c().catalogue().stations().isEmpty());
    }

    // A list of more than one page: stations in one country (local mode) or a search.
    void fillSeveralPages(const Filters &filters) {
        // Empty filters stand for local mode here.
        if (filters.isEmpty()) {
            runCoroutine(c().catalogue().local(QStringLiteral("CN")));
        } else {
            // The search below goes straight to the catalogue and past the home state, so the same
            // filters are set there by hand. Later checks compare both sides with the filters of
            // the data row.
            home().setSearchFilters(filters);
            runCoroutine(c().catalogue().search(filters));
        }
        // A page holds 50 stations. The total must be larger, or scrolling to the end would have
        // nothing left to load.
        QCOMPARE(list()->stationModel()->rowCount(), 50);
        QVERIFY(c().catalogue().total() > 50);
    }

    // Shared rows for the tests that must hold in both modes. Their _data slots forward to this.
    void pages_data() {
        QTest::addColumn<Filters>("filters");
        QTest::newRow("local mode") << Filters();
        QTest::newRow("search mode") << Filters{{"language", "english"}};
    }

private slots:
    void initTestCase() {
        // Keeps settings and caches in Qt's test locations, away from those of the user who runs
        // the tests.
        QStandardPaths::setTestModeEnabled(true);
        // The expected texts are written in English, so the language must not depend on the
        // machine.
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        standin_.start();
    }

    void init() {
        harness_ = std::make_unique<UiTestHarness>(standin_.url());
        // Logos keep the build's logo base; only their download goes to the stand-in.
        harness_->fetchLogosFrom(standin_.url());
        refuseAudio_ = false;
        // Installed before the app is created, so that host calls made during start-up already
        // find an answer. Everything succeeds except activateAudio while refuseAudio_ is set.
        MethodChannel(&harness_->hostMessenger(), QStringLiteral("quil/ios"))
            .setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodResult> {
                if (call.method == QLatin1String("activateAudio") && refuseAudio_) {
                    co_return MethodResult::error(QStringLiteral("audio"),
                                                  QStringLiteral("No audio output"));
                }
                co_return MethodResult::success(EncodableValue::array());
            });
        // A narrow, phone-like window. Tests of the wide layout resize it themselves.
        harness_->createApp().resize(420, 760);
        harness_->app().show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness_->app()));
        QVERIFY(harness_->waitUntilReady());
        // The tab is chosen explicitly, since the visibility check below and clicks on rows need
        // the list to be on show.
        home().setSelectedTab(RadioHomeState::StationsTab);
        QVERIFY(list());
        QVERIFY(list()->isVisible());
    }

    void cleanup() { harness_.reset(); }

    void cleanupTestCase() {
        // Removes the override set in initTestCase().
        l10n::setSystemPreferredLanguages(std::nullopt);
        standin_.stop();
    }

    // Also shows that start-up by itself loads no stations: the header gives a count of zero, not
    // the text about a missing location.
    void emptyListBeforeAnyQuery() {
        QCOMPARE(list()->stationModel()->rowCount(), 0);
        QCOMPARE(list()->emptyText(),
                 QStringLiteral("No cached stations. Pull down to refresh or use search."));
        QCOMPARE(header()->text(), QStringLiteral("0 stations found"));
    }

    void localQueryFillsListAndHeader() {
        findLocal();
        QCOMPARE(list()->stationModel()->rowCount(), c().catalogue().stations().size());
        QCOMPARE(list()->stationModel()->stationAt(0).id(),
                 c().catalogue().stations().first().id());
        QCOMPARE(header()->text(), expectedHeader(c()));
        // A local query is told apart from a search by its empty filters.
        QVERIFY(home().searchFilters().isEmpty());
        auto *place = home().findChild<QLabel *>(QStringLiteral("browse-place"));
        QVERIFY(!c().catalogue().localPlace().isEmpty());
        QVERIFY(place->isVisible());
        QCOMPARE(place->toolTip(), c().catalogue().localPlace());
        // The label is held to 110 pixels however long the place name is, which is why the tooltip
        // must carry the full name.
        QVERIFY(place->width() <= 110);
    }

    void headerOfABroadSearch() {
        runCoroutine(c().catalogue().search({}));
        // Either condition leads to the same header, so the test accepts both and does not depend
        // on the server's exact total.
        QVERIFY(c().catalogue().tooBroad() || c().catalogue().total() > 500);
        QCOMPARE(header()->text(), QStringLiteral("%1 stations found (maximum 500 returned)")
                                       .arg(c().catalogue().total()));
    }

    void scrollingToTheEndLoadsTheNextPageOnce_data() { pages_data(); }

    void scrollingToTheEndLoadsTheNextPageOnce() {
        QFETCH(Filters, filters);
        fillSeveralPages(filters);
        // Counts changes from idle to busy rather than signals, because rebuilt may be emitted
        // several times during one load. Busy, busy, idle counts as one start.
        int busyStarts = 0;
        bool wasBusy = false;
        connect(&home(), &RadioHomeState::rebuilt, this, [&] {
            if (home().browseBusy() && !wasBusy) {
                ++busyStarts;
            }
            wasBusy = home().browseBusy();
        });

        QScrollBar *bar = list()->verticalScrollBar();
        // Just short of half a viewport from the end: nothing yet.
        bar->setValue(bar->maximum() - list()->viewport()->height() / 2 - 1);
        QCOMPARE(busyStarts, 0);
        // Crosses the loading threshold by two pixels. With a maximum of 3000 and a viewport of
        // 600, the position before was 2699, 301 from the end, and this one is 2701, 299 from the
        // end. The next check needs the load to start within setValue itself, as no events run in
        // between.
        bar->setValue(bar->maximum() - list()->viewport()->height() / 2 + 1);
        QCOMPARE(busyStarts, 1);
        // Further scrolling while the page loads starts nothing.
        bar->setValue(bar->maximum());
        // A second, different value inside the loading zone, so the scroll bar reports another
        // change while the request is still running.
        bar->setValue(bar->maximum() - 10);
        QTRY_VERIFY_WITH_TIMEOUT(!home().browseBusy(), 15000);
        QCOMPARE(busyStarts, 1);
        // Two pages, or fewer when the total ends sooner: a total of 240 gives 100 stations, a
        // total of 73 gives 73.
        QCOMPARE(c().catalogue().stations().size(), qMin<qsizetype>(100, c().catalogue().total()));
        QCOMPARE(list()->stationModel()->rowCount(), c().catalogue().stations().size());
        // Loading a further page must continue the same query and leave its filters alone on both
        // sides.
        QCOMPARE(home().searchFilters(), filters);
        QCOMPARE(c().catalogue().filters(), filters);
    }

    void noRequestOnceEverythingIsLoaded() {
        fillSeveralPages({});
        QScrollBar *bar = list()->verticalScrollBar();
        // Each arriving page raises the scroll maximum, so moving to it again is a real change of
        // value and asks for the next page.
        while (c().catalogue().stations().size() < c().catalogue().total()) {
            bar->setValue(bar->maximum());
            QVERIFY(home().browseBusy());
            QTRY_VERIFY_WITH_TIMEOUT(!home().browseBusy(), 15000);
        }
        // The bar may already stand at its maximum, and setting an unchanged value emits no
        // signal. Going to the top first makes the next line a real arrival at the end.
        bar->setValue(0);
        bar->setValue(bar->maximum());
        QVERIFY(!home().browseBusy());
    }

    void backToTopAppearsPastTwoViewports() {
        fillSeveralPages({});
        auto *button = home().findChild<QToolButton *>(QStringLiteral("browse-back-to-top"));
        QVERIFY(button);
        QScrollBar *bar = list()->verticalScrollBar();
        const int twoViewports = 2 * list()->viewport()->height();
        // setValue() clamps to the maximum, so with a shorter list the threshold could not be
        // crossed and the checks below would mean nothing.
        QVERIFY(bar->maximum() > twoViewports + 1);

        // The limit is exclusive. With a viewport of 600 pixels the button is still hidden at 1200
        // and shows at 1201.
        bar->setValue(twoViewports);
        QVERIFY(!home().showBackToTop());
        QVERIFY(!button->isVisible());
        bar->setValue(twoViewports + 1);
        QVERIFY(home().showBackToTop());
        QVERIFY(button->isVisible());

        // Only on the Stations tab.
        home().setSelectedTab(RadioHomeState::RecentTab);
        QVERIFY(!button->isVisible());
        home().setSelectedTab(RadioHomeState::StationsTab);
        // Coming back shows the button without any scrolling, so changing tabs must not lose the
        // list's position.
        QVERIFY(button->isVisible());

        button->click();
        // Waits for the value, so the way back to the top may take some time.
        QTRY_COMPARE(bar->value(), 0);
        QVERIFY(!home().showBackToTop());
        QVERIFY(!button->isVisible());
    }

    void rowTapPlaysWithTheListAsQueue() {
        findLocal();
        // Lets the fake player finish loading without a further step from the test.
        harness_->player().setLoadsCompleteAtOnce(true);
        // The third row, so that playing the first station by mistake would be noticed.
        // visualRect() is in viewport coordinates, which is why the click goes to the viewport and
        // not to the list.
        const QRect row = list()->visualRect(list()->stationModel()->index(2));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row.center());
        QTRY_VERIFY(c().playback().station().has_value());
        QCOMPARE(c().playback().station()->id(), c().catalogue().stations().at(2).id());
        // The queue is the whole loaded list, not just the stations from the tapped one onward.
        QCOMPARE(c().playback().queue().size(), c().catalogue().stations().size());
    }

    void failingRowActionShowsOneSnackBar() {
        findLocal();
        // Switched on only now, so that start-up and the local query run with working audio.
        refuseAudio_ = true;
        const QRect row = list()->visualRect(list()->stationModel()->index(0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row.center());
        QTRY_COMPARE(visibleSnackBars(harness_->app()).size(), 1);
        QVERIFY2(visibleSnackBars(harness_->app()).first()->text().contains("No audio output"),
                 qPrintable(visibleSnackBars(harness_->app()).first()->text()));
        // A refused start must leave no station behind as if it were playing, nor keep the tab
        // busy.
        QVERIFY(!c().playback().station());
        QVERIFY(!home().browseBusy());
    }

    // Favorites need an account: the heart of a signed-out listener explains why nothing changed.
    void heartWhileSignedOutAsksToSignIn() {
        findLocal();
        const QRect row = list()->visualRect(list()->stationModel()->index(0));
        // favoriteRect() derives the heart's place from the row's rectangle, so the click follows
        // the delegate's layout instead of fixed pixels.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          StationRowDelegate::favoriteRect(row).center());
        QTRY_COMPARE(visibleSnackBars(harness_->app()).size(), 1);
        QCOMPARE(visibleSnackBars(harness_->app()).first()->text(),
                 QStringLiteral("Please sign in first"));
        QVERIFY(!c().documents().favorite(c().catalogue().stations().first().id()));
        // The heart lies inside the row, so its click must not also count as a tap that plays the
        // station.
        QVERIFY(!c().playback().station());
    }

    void refreshReloadsTheFirstPage_data() { pages_data(); }

    void refreshReloadsTheFirstPage() {
        QFETCH(Filters, filters);
        fillSeveralPages(filters);
        // Taken before scrolling, to prove first that the list grew and later that the refresh
        // shrank it again.
        const qsizetype firstPage = c().catalogue().stations().size();
        QScrollBar *bar = list()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(!home().browseBusy(), 15000);
        QVERIFY(c().catalogue().stations().size() > firstPage);
        // From the top: a refresh keeps the scroll position, and at the end of the shortened
        // list the next page would load by itself.
        bar->setValue(0);

        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_F5);
        // A refresh has its own indicator in the list and leaves the tab's busy state off, unlike
        // a local query or the loading of a further page.
        QVERIFY(list()->isRefreshing());
        QVERIFY(!home().browseBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!list()->isRefreshing(), 15000);
        // The first page again: for local mode that of the device's own place.
        QCOMPARE(c().catalogue().stations().size(),
                 qMin<qsizetype>(firstPage, c().catalogue().total()));
        QCOMPARE(list()->stationModel()->rowCount(), c().catalogue().stations().size());
        QCOMPARE(home().searchFilters(), filters);
    }

    // F5 reloaded only while the focus was inside the list.
    void f5ReloadsWhereverTheFocusIs() {
        runCoroutine(c().catalogue().local(QStringLiteral("CN")));
        // Qt reports a focus widget only for the active window, so the check below needs the
        // window activated first.
        harness_->app().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&harness_->app()));
        auto *search = home().findChild<QToolButton *>(QStringLiteral("home-search"));
        search->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), search);
        // The key goes to the button outside the list, so the refresh cannot come from the list's
        // own key handling alone.
        QTest::keyClick(search, Qt::Key_F5);
        QVERIFY(list()->isRefreshing());
        QTRY_VERIFY_WITH_TIMEOUT(!list()->isRefreshing(), 15000);
    }

    // Find local took the focus from the list and, once disabled, handed it to the search button.
    void findLocalLeavesTheFocusWhereItWas() {
        harness_->app().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&harness_->app()));
        list()->setFocus(Qt::OtherFocusReason);
        auto *action = home().findChild<QToolButton *>(QStringLiteral("home-local"));
        // A simulated mouse press, not click(), because only a real press can move the focus
        // according to the button's focus policy.
        QTest::mouseClick(action, Qt::LeftButton);
        QVERIFY(home().browseBusy());
        // Checked once while the query runs and again after it, since disabling or enabling the
        // button are both moments at which the focus could move.
        QCOMPARE(QApplication::focusWidget(), list());
        QTRY_VERIFY_WITH_TIMEOUT(!home().browseBusy(), 15000);
        QCOMPARE(QApplication::focusWidget(), list());
    }

    // At the end of the list the back-to-top button sat on the last row's heart.
    void lastRowClearsTheBackToTop() {
        fillSeveralPages({});
        QScrollBar *bar = list()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(!home().browseBusy(), 15000);
        // Rows reach the view at its own pace: scroll until the last one has arrived and shows.
        QRect heart;
        // The lambda runs again on each try. It scrolls anew because added rows raise the maximum,
        // and it looks up the last index afresh because the row count may have grown. A heart that
        // is only partly visible does not end the wait.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     bar->setValue(bar->maximum());
                                     const QModelIndex last = list()->stationModel()->index(
                                         list()->stationModel()->rowCount() - 1);
                                     heart =
                                         StationRowDelegate::favoriteRect(list()->visualRect(last));
                                     return list()->viewport()->rect().contains(heart);
                                 }()),
                                 15000);
        auto *backToTop = home().findChild<QToolButton *>(QStringLiteral("browse-back-to-top"));
        QVERIFY(backToTop->isVisible());
        // Moves the heart from viewport to home coordinates, to compare it with the button's
        // geometry.
        const QRect heartInHome(list()->viewport()->mapTo(&home(), heart.topLeft()), heart.size());
        QVERIFY2(!heartInHome.intersects(backToTop->geometry()),
                 qPrintable(QStringLiteral("heart %1,%2 button %3,%4")
                                .arg(heartInHome.x())
                                .arg(heartInHome.y())
                                .arg(backToTop->x())
                                .arg(backToTop->y())));
    }

    // The back-to-top button still covered the heart of the row beneath it at some positions.
    void backToTopCoversNoHeart() {
        fillSeveralPages({});
        auto *backToTop = home().findChild<QToolButton *>(QStringLiteral("browse-back-to-top"));
        QScrollBar *bar = list()->verticalScrollBar();
        StationListModel *model = list()->stationModel();
        // Starts at the first position that shows the button and moves on in small steps of 7
        // pixels, so that rows pass beneath it at many offsets.
        for (int value = 2 * list()->viewport()->height() + 1; value <= bar->maximum();
             value += 7) {
            bar->setValue(value);
            QVERIFY(backToTop->isVisible());
            for (int row = 0; row < model->rowCount(); ++row) {
                const QRect heart =
                    StationRowDelegate::favoriteRect(list()->visualRect(model->index(row))) &
                    list()->viewport()->rect();
                // The heart was clipped to the viewport above, so rows scrolled out of view give
                // an empty rectangle and cannot collide.
                if (heart.isEmpty()) {
                    continue;
                }
                const QRect inHome(list()->viewport()->mapTo(&home(), heart.topLeft()),
                                   heart.size());
                QVERIFY2(!inHome.intersects(backToTop->geometry()),
                         qPrintable(QStringLiteral("row %1 at scroll %2").arg(row).arg(value)));
            }
        }
        // The last steps come close enough to the end to start loading a page. Waiting here keeps
        // that request from still running when the app is torn down.
        QTRY_VERIFY_WITH_TIMEOUT(!home().browseBusy(), 15000);
    }

    // On a wide window the rows kept to a centred column, but the scroll bar and the
    // back-to-top button sat at the window's far edge.
    void scrollBarAndBackToTopKeepToTheColumn() {
        fillSeveralPages({});
        harness_->app().resize(1400, 800);
        // Delivers the pending layout requests now, so the rectangles below are those of the wide
        // window.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QScrollBar *bar = list()->verticalScrollBar();
        QVERIFY(bar->isVisible());
        const QRect row = list()->visualRect(list()->stationModel()->index(0));
        const QRect rowInHome(list()->viewport()->mapTo(&home(), row.topLeft()), row.size());
        const QRect barInHome(bar->mapTo(&home(), QPoint(0, 0)), bar->size());
        // QRect::right() is the last pixel inside the rectangle. For a row ending at 1059 the bar
        // may start from 1060, directly beside it, up to 1063.
        QVERIFY2(barInHome.left() > rowInHome.right() && barInHome.left() <= rowInHome.right() + 4,
                 qPrintable(QStringLiteral("row ends at %1, bar starts at %2")
                                .arg(rowInHome.right())
                                .arg(barInHome.left())));
        // The wheel works over the column's side margins too.
        const int before = bar->value();
        // Eight pixels in from the list's right edge, beyond the centred rows in a window this
        // wide.
        const QPoint margin(list()->width() - 8, list()->height() / 2);
        // An angle delta of -120 is one notch of an ordinary wheel towards the user, which scrolls
        // down.
        QWheelEvent wheel(margin, list()->mapToGlobal(margin), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list(), &wheel);
        QVERIFY(bar->value() > before);

        bar->setValue(2 * list()->viewport()->height() + 1);
        auto *backToTop = home().findChild<QToolButton *>(QStringLiteral("browse-back-to-top"));
        QVERIFY(backToTop->isVisible());
        QVERIFY(backToTop->geometry().right() <= barInHome.right());
        // Together with the line above this puts the button in the right half of the column.
        QVERIFY(backToTop->geometry().left() > rowInHome.center().x());
    }

    // The list moved down by the progress bar's height while a query ran.
    void progressBarLeavesTheListInPlace() {
        const QPoint before = list()->mapTo(&home(), QPoint(0, 0));
        // Sets the busy state directly, so the bar can be examined without a query that might end
        // in the meantime.
        home().setBrowseBusy(true);
        QVERIFY(home().findChild<QWidget *>(QStringLiteral("home-progress"))->isVisible());
        // Without this a shift of the list could still be waiting in the event queue and go
        // unseen.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(list()->mapTo(&home(), QPoint(0, 0)), before);
        home().setBrowseBusy(false);
    }

    // On a wide window a name and its heart were the whole window apart.
    void rowsKeepAReadableWidthOnAWideWindow() {
        runCoroutine(c().catalogue().local(QStringLiteral("CN")));
        harness_->app().resize(1400, 800);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QRect row = list()->visualRect(list()->stationModel()->index(0));
        QVERIFY2(row.width() <= 720, qPrintable(QString::number(row.width())));
        const QRect inHome(list()->viewport()->mapTo(&home(), row.topLeft()), row.size());
        // Centred in the content, right of the navigation rail that a wide window shows.
        const QWidget *page = home().page(RadioHomeState::StationsTab);
        const QRect pageInHome(page->mapTo(&home(), QPoint(0, 0)), page->size());
        // The tolerance of 16 pixels lets the rows sit slightly off centre.
        QVERIFY(qAbs(inHome.center().x() - pageInHome.center().x()) <= 16);
        // The header keeps to the same column.
        QVERIFY(header()->mapTo(&home(), QPoint(0, 0)).x() >= inHome.left());
    }

    // At the smallest window the count line wrapped and the place label pushed it apart.
    void headerFitsOneLineAtTheSmallestWindow_data() {
        QTest::addColumn<QString>("language");
        // One row per supported language, so a newly added translation is checked without touching
        // this test.
        for (const QString &code : l10n::supportedLanguageCodes()) {
            QTest::newRow(qPrintable(code)) << code;
        }
    }

    void headerFitsOneLineAtTheSmallestWindow() {
        QFETCH(QString, language);
        harness_->setLanguage(language);
        // A widget cannot be resized below its minimum, so a larger minimum size of the window
        // wins over these numbers.
        harness_->app().resize(150, 150);
        // The broad search gives the long header with the maximum note, the local query the one
        // that shares its line with the place label.
        for (const bool broad : {true, false}) {
            if (broad) {
                runCoroutine(c().catalogue().search({}));
            } else {
                runCoroutine(c().catalogue().local());
            }
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // Compares the height at the real width with that at unlimited width. A text of one 18
            // pixel line gives 18 for both, a wrapped one 36 against 18.
            QVERIFY2(
                header()->heightForWidth(header()->width()) ==
                    header()->heightForWidth(QWIDGETSIZE_MAX),
                qPrintable(
                    QStringLiteral("%1 in %2 px").arg(header()->text()).arg(header()->width())));
        }
    }

    // Every notification of the controller marked every row of the list changed.
    void aNotificationWithoutNewStationsRepaintsNoRow() {
        runCoroutine(c().catalogue().local(QStringLiteral("CN")));
        StationListModel *model = list()->stationModel();
        QVERIFY(model->rowCount() > 0);
        // The spies are created after the stations have loaded, so the signals of that load are
        // not counted.
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        c().notifyListeners();
        emit c().catalogueChanged();
        emit c().accountChanged();
        // Counts cannot be negative, so a sum of zero means that none of the three signals was
        // emitted.
        QCOMPARE(changed.count() + inserted.count() + reset.count(), 0);
    }

    void recentTabListsRecentStations() {
        home().setSelectedTab(RadioHomeState::RecentTab);
        auto *recent = home().findChild<StationListView *>(QStringLiteral("recent-list"));
        QVERIFY(recent);
        QVERIFY(recent->isVisible());
        // Nobody is signed in and nothing has been played, so the page shows its empty text with
        // the hint to sign in.
        QCOMPARE(recent->stationModel()->rowCount(), 0);
        QCOMPARE(
            recent->emptyText(),
            QStringLiteral("No recently played stations\nSign in to keep the latest 50 stations"));
    }

    void chineseTexts() {
        harness_->setLanguage(QStringLiteral("zh"));
        // Waits, because the header may take up the new language only after some events have run.
        QTRY_COMPARE(header()->text(), QStringLiteral("找到 0 个电台"));
        QCOMPARE(list()->emptyText(), QStringLiteral("没有缓存电台，请下拉刷新或使用右上角搜索"));
    }
};

// Supplies main() with the application object. The moc file must be included below because the
// class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestStationsPage)
#include "tst_stations_page.moc"
