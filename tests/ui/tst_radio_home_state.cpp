/*
 * Works the home screen as a user would, with clicks, keys and resizes, and feeds it errors and
 * host replies to check what becomes visible. init shows a fresh window for each test; tests that
 * need a server or a host handler replace that harness and prepare the new one before createApp,
 * because start-up already talks to both. Errors take two routes: setError followed by
 * notifyListeners on the controller fills the banner, while a failing task passed to the context's
 * act ends in a snack bar. Checks on visibility need a shown window, and checks on focus an active
 * one.
 */
#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "embedding/method_channel.h"
#include "platform/latch.h"
#include "tests/support/local_http_server.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tests/ui/support/visible_snack_bars.h"
#include "ui/shell/navigation_bar.h"
#include "ui/shell/navigation_destination.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/shell/snack_bar.h"
#include "ui/shell/status_banner.h"
#include "ui/widgets/indeterminate_progress_bar.h"

#include <QApplication>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

using FailureFactory = std::function<std::exception_ptr()>;

// A QCoro task starts running when it is called, so the delay counts from the call and not from a
// later co_await. The exception is taken by value and therefore lives in the coroutine's frame
// across the sleep.
QCoro::Task<> failAfter(std::chrono::milliseconds delay, std::exception_ptr failure) {
    co_await QCoro::sleepFor(delay);
    std::rethrow_exception(failure);
}

// The counterpart of failAfter: same asynchronous path, but it ends without an exception.
QCoro::Task<> succeedAfter(std::chrono::milliseconds delay) {
    co_await QCoro::sleepFor(delay);
}

// Searches the whole tree below root. The result is null if no widget has both the name and the
// type, so a wrong T looks the same as a missing widget.
template <typename T> T *child(const QWidget &root, const char *name) {
    return root.findChild<T *>(QLatin1String(name));
}

} // namespace

// Lets the factory travel through QVariant, which addColumn and QFETCH use. The macro has to stand
// at global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(FailureFactory)

class TestRadioHomeState : public QObject {
    Q_OBJECT

private slots:
    // The language is fixed once for the whole run, so the English texts expected below do not
    // depend on the machine.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
    }

    // If the window is not exposed in time, the check fails here and Qt Test does not run the test
    // function itself.
    void init() {
        harness_ = std::make_unique<UiTestHarness>();
        harness_->createApp().show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness_->app()));
    }

    void cleanup() { harness_.reset(); }

    void startsOnFavoritesWithEveryDestination() {
        RadioHomeState &home = harness_->home();
        QCOMPARE(home.selectedTab(), int(RadioHomeState::FavoritesTab));
        // The position in this list is the tab's index, which the numbers in the data tables below
        // rely on.
        QCOMPARE(home.context().titles(),
                 (QStringList{QStringLiteral("Favorites"), QStringLiteral("Stations"),
                              QStringLiteral("Recent"), QStringLiteral("Alarms"),
                              QStringLiteral("Me")}));
        for (const char *name :
             {"nav-favorites", "nav-stations", "nav-recent", "nav-alarms", "nav-me"}) {
            QVERIFY2(child<QAbstractButton>(home, name), name);
        }
        QCOMPARE(child<QLabel>(home, "radio-app-bar-title")->text(), QStringLiteral("Favorites"));
    }

    void tabsChooseTitleActionsAndPage_data() {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("browseActions");
        // The tab column holds the plain index. Stations is the one row that expects the local and
        // search actions.
        QTest::newRow("favorites") << "nav-favorites" << 0 << "Favorites" << false;
        QTest::newRow("stations") << "nav-stations" << 1 << "Stations" << true;
        QTest::newRow("recent") << "nav-recent" << 2 << "Recent" << false;
        QTest::newRow("alarms") << "nav-alarms" << 3 << "Alarms" << false;
        QTest::newRow("me") << "nav-me" << 4 << "Me" << false;
    }

    void tabsChooseTitleActionsAndPage() {
        QFETCH(QString, destination);
        QFETCH(int, tab);
        QFETCH(QString, title);
        QFETCH(bool, browseActions);
        RadioHomeState &home = harness_->home();

        // Goes through a real click instead of setSelectedTab, so the link from destination to tab
        // is tested as well.
        QTest::mouseClick(home.findChild<QAbstractButton *>(destination), Qt::LeftButton);

        QCOMPARE(home.selectedTab(), tab);
        QCOMPARE(child<QLabel>(home, "radio-app-bar-title")->text(), title);
        QCOMPARE(home.findChild<QStackedWidget *>(QStringLiteral("home-pages"))->currentWidget(),
                 home.page(tab));
        // isVisible() is also false when a parent is hidden, so the true case depends on the
        // window shown in init.
        QCOMPARE(child<QToolButton>(home, "home-local")->isVisible(), browseActions);
        QCOMPARE(child<QToolButton>(home, "home-search")->isVisible(), browseActions);
        // Signed out: no sync action on any tab.
        QVERIFY(!child<QToolButton>(home, "home-sync")->isVisible());
        QVERIFY(home.findChild<QAbstractButton *>(destination)->isChecked());
    }

    void actionsCarryTooltips() {
        RadioHomeState &home = harness_->home();
        home.setSelectedTab(RadioHomeState::StationsTab);
        QCOMPARE(child<QToolButton>(home, "home-local")->toolTip(),
                 QStringLiteral("Find local stations"));
        // The shortcut is written in the platform's own style, for example Ctrl+F on Windows, so
        // the expected text is built the same way and not typed in.
        QCOMPARE(child<QToolButton>(home, "home-search")->toolTip(),
                 QStringLiteral("Search stations (%1)")
                     .arg(QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText)));
        QCOMPARE(child<QToolButton>(home, "home-sync")->toolTip(), QStringLiteral("Sync settings"));
        QCOMPARE(child<QToolButton>(home, "browse-back-to-top")->toolTip(),
                 QStringLiteral("Back to top"));
    }

    void runningBrowseShowsProgressOnEveryTab_data() {
        QTest::addColumn<int>("tab");
        for (int tab = 0; tab < RadioHomeState::kTabCount; ++tab) {
            QTest::addRow("tab %d", tab) << tab;
        }
    }

    void runningBrowseShowsProgressOnEveryTab() {
        QFETCH(int, tab);
        RadioHomeState &home = harness_->home();
        // Start-up uses the same progress bar, so it has to be over before the bar can be expected
        // to be hidden.
        QVERIFY(harness_->waitUntilReady());
        home.setSelectedTab(tab);
        auto *progress = home.findChild<IndeterminateProgressBar *>();
        QVERIFY(!progress->isVisible());

        // The bar is checked straight after the call, without running the event loop, so the flag
        // must take effect at once.
        home.setBrowseBusy(true);
        QVERIFY(progress->isVisible());
        // Local search is off while one runs; search stays available.
        QVERIFY(!child<QToolButton>(home, "home-local")->isEnabled());
        QVERIFY(child<QToolButton>(home, "home-search")->isEnabled());

        home.setBrowseBusy(false);
        QVERIFY(!progress->isVisible());
    }

    void startUpProgressShowsOnEveryTabButStations_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("shown");
        QTest::newRow("favorites") << 0 << true;
        QTest::newRow("stations") << 1 << false;
        QTest::newRow("recent") << 2 << true;
        QTest::newRow("alarms") << 3 << true;
        QTest::newRow("me") << 4 << true;
    }

    // Keeps start-up half finished with a latch: the handler suspends on the credentials call, the
    // test looks at the bar, then opens the latch and lets start-up end.
    void startUpProgressShowsOnEveryTabButStations() {
        QFETCH(int, tab);
        QFETCH(bool, shown);
        // The host keeps start-up waiting for the saved login: the station list is loaded, the
        // start-up sequence still runs.
        harness_ = std::make_unique<UiTestHarness>();
        Latch answer;
        bool asked = false;
        // Registered before createApp, or start-up could ask before anyone answers. The channel
        // object is a temporary, so the handler has to stay with the messenger after it is gone.
        MethodChannel(&harness_->hostMessenger(), QStringLiteral("quil/credentials"))
            .setMethodCallHandler([&](MethodCall) -> QCoro::Task<MethodResult> {
                asked = true;
                co_await answer.wait();
                // Replies without a value, where the signed-in test below replies with a token.
                co_return MethodResult::success();
            });
        harness_->createApp().show();
        RadioHomeState &home = harness_->home();
        home.setSelectedTab(tab);
        // From here on start-up is known to be stuck at the credentials call, so the checks do not
        // race with it.
        QTRY_VERIFY(asked);
        // Both conditions are needed to pin the moment: start-up still runs, yet no station list
        // is loading that could account for the bar.
        QVERIFY(harness_->controller().activity().starting());
        QVERIFY(!harness_->controller().loading());

        QCOMPARE(home.findChild<IndeterminateProgressBar *>()->isVisible(), shown);

        answer.open();
        // The handler refers to local variables of this test, so start-up is brought to its end
        // before they go out of scope.
        QVERIFY(harness_->waitUntilReady());
        QVERIFY(!home.findChild<IndeterminateProgressBar *>()->isVisible());
    }

    // The login comes about in two steps: the host hands over a saved token, then the service
    // answers the account request. Both answers must be ready before createApp.
    void signedInShowsSyncOnEveryTab() {
        // A saved login restored at start-up.
        LocalHttpServer server;
        // This is the only route, so httplib answers other requests with 404. Start-up has to
        // become ready all the same.
        server.server().Get("/api/v1/me", [](const httplib::Request &,
                                             httplib::Response &response) {
            response.set_content(
                R"({"id":"u-1","account":"ada@example.org","nickname":"Ada","hasPassword":true})",
                "application/json");
        });
        server.start();
        harness_ = std::make_unique<UiTestHarness>(server.url());
        MethodChannel(&harness_->hostMessenger(), QStringLiteral("quil/credentials"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(std::string("saved-token"));
            });
        harness_->createApp().show();
        QVERIFY(harness_->waitUntilReady());
        // Checked first, so a failed login shows up here and not as a missing button further down.
        QVERIFY(harness_->controller().session().account().has_value());

        RadioHomeState &home = harness_->home();
        for (int tab = 0; tab < RadioHomeState::kTabCount; ++tab) {
            home.setSelectedTab(tab);
            // Looked up again for each tab, so the check does not depend on the button staying the
            // same object.
            auto *sync = child<QToolButton>(home, "home-sync");
            QVERIFY2(sync->isVisible(), qPrintable(QString::number(tab)));
            QVERIFY(sync->isEnabled());
        }
    }

    void failedResumeOfHostControlsShowsInTheBanner() {
        harness_ = std::make_unique<UiTestHarness>();
        int drains = 0;
        // Only "drain" fails. Other calls on this channel get an empty array, so the error text
        // can come from nowhere else.
        MethodChannel(&harness_->hostMessenger(), QStringLiteral("quil/ios"))
            .setMethodCallHandler([&](MethodCall call) -> QCoro::Task<MethodResult> {
                if (call.method == QLatin1String("drain")) {
                    ++drains;
                    co_return MethodResult::error(QStringLiteral("unavailable"),
                                                  QStringLiteral("Media keys are off"));
                }
                co_return MethodResult::success(EncodableValue::array());
            });
        harness_->createApp().show();
        // Waits for the window to be active, not just exposed, so that its real activation is over
        // before one is simulated.
        QVERIFY(QTest::qWaitForWindowActive(&harness_->app()));
        QVERIFY(harness_->waitUntilReady());
        auto *banner = child<StatusBanner>(harness_->home(), "home-error-banner");
        QVERIFY(!banner->isVisible());
        // Sets the baseline: start-up alone must not drain, so the one call counted below belongs
        // to the return to the app.
        QCOMPARE(drains, 0);

        // The user leaves the app and comes back.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        // Emitting the signal by hand informs its listeners but leaves the state stored in
        // QGuiApplication as it was. Code that asks for the state instead of using the argument
        // would not notice this.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);

        QTRY_VERIFY(banner->isVisible());
        // One round of leaving and returning gives exactly one drain; a second one would point to
        // a handler connected twice.
        QCOMPARE(drains, 1);
        QVERIFY2(banner->text().contains(QStringLiteral("Media keys are off")),
                 qPrintable(banner->text()));
    }

    void backToTopOnlyOnStationsWhenScrolledDown() {
        RadioHomeState &home = harness_->home();
        auto *button = child<QToolButton>(home, "browse-back-to-top");
        QVERIFY(button);
        // Set while Favorites is showing: the flag must be remembered without showing the button,
        // and take effect on the change to Stations.
        home.setShowBackToTop(true);
        QVERIFY(!button->isVisible());
        home.setSelectedTab(RadioHomeState::StationsTab);
        QVERIFY(button->isVisible());
        // It floats over the page, above the navigation bar.
        const QRect page =
            home.findChild<QStackedWidget *>(QStringLiteral("home-pages"))->geometry();
        // Each geometry is relative to its own parent, so the comparison holds while the button
        // and the page stack share one.
        QVERIFY(page.contains(button->geometry()));
        home.setShowBackToTop(false);
        QVERIFY(!button->isVisible());
    }

    void closeHidesTheErrorBanner() {
        RadioController &controller = harness_->controller();
        RadioHomeState &home = harness_->home();
        auto *banner = child<StatusBanner>(home, "home-error-banner");
        QVERIFY(!banner->isVisible());

        controller.setError(QStringLiteral("Playback failed: stream ended"));
        controller.notifyListeners();
        // Checked without waiting, so notifyListeners has to reach the banner before it returns.
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->text(), QStringLiteral("Playback failed: stream ended"));
        QCOMPARE(child<QPushButton>(home, "home-error-close")->text(), QStringLiteral("Close"));
        QCOMPARE(child<QPushButton>(home, "home-error-retry")->text(), QStringLiteral("Retry"));

        QTest::mouseClick(child<QPushButton>(home, "home-error-close"), Qt::LeftButton);

        QVERIFY(!banner->isVisible());
        // Hiding the banner is not enough. If the controller kept the error, a later notification
        // could bring it back.
        QVERIFY(!controller.error().has_value());
    }

    void retryKeepsTheErrorBannerAndReportsItsFailure() {
        // The local-station query fails on the service's side.
        LocalHttpServer server;
        // Atomic because the handler runs on a server thread.
        std::atomic<int> localRequests{0};
        // Every GET fails in the same way, but only the local-station path is counted.
        server.server().Get(".*",
                            [&](const httplib::Request &request, httplib::Response &response) {
                                if (request.path == "/api/v1/local") {
                                    ++localRequests;
                                }
                                response.status = 503;
                                response.set_content("{}", "application/json");
                            });
        server.start();
        harness_ = std::make_unique<UiTestHarness>(server.url());
        harness_->createApp().show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness_->app()));
        // Start-up meets the same failing service, so it has to be over before the retry is
        // measured.
        QVERIFY(harness_->waitUntilReady());

        RadioController &controller = harness_->controller();
        RadioHomeState &home = harness_->home();
        // Any filter other than the default will do; it serves to show at the end that retry
        // leaves the filters alone.
        const SearchFilters filters{{QStringLiteral("q"), QStringLiteral("jazz")}};
        home.setSearchFilters(filters);
        controller.setError(QStringLiteral("Local stations timed out"));
        controller.notifyListeners();

        QTest::mouseClick(child<QPushButton>(home, "home-error-retry"), Qt::LeftButton);

        // The retry goes over the network, so the bar appears some time after the click.
        QTRY_COMPARE(visibleSnackBars(home).size(), 1);
        // One request in total: start-up made none to this path, and the retry did not repeat
        // itself.
        QCOMPARE(localRequests.load(), 1);
        // The reply's body is {} and carries no message, so the text comes from the status code.
        QCOMPARE(visibleSnackBars(home).first()->text(), QStringLiteral("HTTP 503"));
        auto *banner = child<StatusBanner>(home, "home-error-banner");
        // The old error and the retry's failure are shown side by side: the banner keeps its text
        // while the snack bar reports the new one.
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->text(), QStringLiteral("Local stations timed out"));
        // Retry is not a browse of the Stations tab: no busy flag, filters untouched.
        QVERIFY(!home.browseBusy());
        QCOMPARE(home.searchFilters(), filters);
    }

    // Rows store a factory, so the exception is created when the row runs. A refusal carries a
    // Chinese and an English text, and with the language set to en-US the English one is expected.
    void failedActionShowsOneSnackBarWithItsText_data() {
        QTest::addColumn<FailureFactory>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("cloud call") << FailureFactory([] {
            return std::make_exception_ptr(
                ApiException(409, QStringLiteral("Revision conflict"), QStringLiteral("conflict")));
        }) << "Revision conflict";
        QTest::newRow("app error")
            << FailureFactory([] { return std::make_exception_ptr(LoginRequiredException()); })
            << "Please sign in first";
        QTest::newRow("refusal") << FailureFactory([] {
            return std::make_exception_ptr(StateError(QStringLiteral("请先播放一个电台"),
                                                      QStringLiteral("Play a station first.")));
        }) << "Play a station first.";
        QTest::newRow("platform failure") << FailureFactory([] {
            return std::make_exception_ptr(std::runtime_error("Disk full"));
        }) << "Disk full";
    }

    void failedActionShowsOneSnackBarWithItsText() {
        QFETCH(FailureFactory, failure);
        QFETCH(QString, text);
        RadioHomeState &home = harness_->home();
        QVERIFY(visibleSnackBars(home).isEmpty());

        bool finished = false;
        // The callback runs when the task returned by act has ended. It is expected here although
        // the action failed, so act has to deal with the exception itself.
        QCoro::connect(home.context().act(failAfter(10ms, failure())), this,
                       [&] { finished = true; });

        QTRY_VERIFY(finished);
        const QList<SnackBar *> shown = visibleSnackBars(home);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->text(), text);
        // The bar floats above the navigation bar, inside the screen.
        QVERIFY(home.rect().contains(shown.first()->geometry()));
    }

    void aNewFailureReplacesTheSnackBar() {
        RadioHomeState &home = harness_->home();
        // Both actions run at the same time, since each starts when it is called: the first fails
        // after about 1 ms, the second after about 20 ms. The returned tasks are dropped, which
        // does not stop a QCoro coroutine.
        home.context().act(failAfter(1ms, std::make_exception_ptr(std::runtime_error("First"))));
        home.context().act(failAfter(20ms, std::make_exception_ptr(std::runtime_error("Second"))));
        // value(0) gives a null pointer for an empty list, so the expression yields an empty
        // string while no bar is up, and the macro tries again until the second text appears.
        QTRY_COMPARE(visibleSnackBars(home).value(0) ? visibleSnackBars(home).first()->text()
                                                     : QString(),
                     QStringLiteral("Second"));
        // Rules out stacking: the first bar must be gone, not just covered by the second.
        QCOMPARE(visibleSnackBars(home).size(), 1);
    }

    void successfulActionShowsNothing() {
        RadioHomeState &home = harness_->home();
        bool finished = false;
        QCoro::connect(home.context().act(succeedAfter(5ms)), this, [&] { finished = true; });
        // Waiting for the end matters, as the check for no snack bar would also pass before the
        // action had run.
        QTRY_VERIFY(finished);
        QVERIFY(visibleSnackBars(home).isEmpty());
    }

    void snackBarClosesByItself() {
        RadioHomeState &home = harness_->home();
        home.context().showSnackBar(QStringLiteral("Saved"));
        QCOMPARE(visibleSnackBars(home).size(), 1);
        // The macro's default limit is five seconds, so a longer one is given to leave room for
        // the bar's time on screen.
        QTRY_VERIFY_WITH_TIMEOUT(visibleSnackBars(home).isEmpty(), 8000);
    }

    void failureAfterTheScreenIsGoneIsDropped() {
        bool finished = false;
        // The callback is tied to the controller because that object survives destroyApp(). Tied
        // to the home screen it would be dropped together with it, and finished would stay false.
        QCoro::connect(harness_->home().context().act(failAfter(
                           30ms, std::make_exception_ptr(std::runtime_error("Too late")))),
                       &harness_->controller(), [&] { finished = true; });
        // The shell goes; the controller lives on, as the process does.
        harness_->destroyApp();
        // The failure arrives about 30 ms after the start, when the home screen is already gone.
        // Reaching this point means the task ended without needing it.
        QTRY_VERIFY(finished);
    }

    void keyboardWalksTheNavigationBar() {
        RadioHomeState &home = harness_->home();
        harness_->app().activateWindow();
        auto *favorites = child<QAbstractButton>(home, "nav-favorites");
        favorites->setFocus(Qt::TabFocusReason);
        // Focus takes hold once the window system has activated the window, which may be later
        // than the call.
        QTRY_VERIFY(favorites->hasFocus());

        QTest::keyClick(favorites, Qt::Key_Right);
        auto *stations = child<QAbstractButton>(home, "nav-stations");
        QVERIFY(stations->hasFocus());
        // Arrow keys move the focus and nothing else; the tab changes on Return or Space.
        QCOMPARE(home.selectedTab(), 0);

        QTest::keyClick(stations, Qt::Key_Return);
        QCOMPARE(home.selectedTab(), 1);
        // Moves the focus back to Favorites, where Space then has to choose the tab just as Return
        // did.
        QTest::keyClick(stations, Qt::Key_Left);
        QTest::keyClick(favorites, Qt::Key_Space);
        QCOMPARE(home.selectedTab(), 0);
    }

    // A bottom bar looked lost on a wide window: from 840 px on the destinations are a rail on
    // the left, in the same order and with the same labels; the switch follows the window.
    void wideWindowShowsTheRail_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rail");
        QTest::newRow("narrow") << 600 << false;
        // One pixel below the limit still has the bar and the limit itself has the rail, so the
        // two rows catch a comparison that is off by one.
        QTest::newRow("just below") << RadioHomeState::kRailMinWidth - 1 << false;
        QTest::newRow("from 840") << RadioHomeState::kRailMinWidth << true;
        QTest::newRow("wide") << 1400 << true;
    }

    void wideWindowShowsTheRail() {
        QFETCH(int, width);
        QFETCH(bool, rail);
        RadioHomeState &home = harness_->home();
        auto *navigation = home.findChild<NavigationBar *>();
        // Switched live, from either side.
        for (const int first : {420, 1400}) {
            // Each width is reached once from a narrow window and once from a wide one. For 600
            // this means staying with the bar when coming from 420 and changing back from the rail
            // when coming from 1400.
            harness_->app().resize(first, 700);
            // Delivers the queued layout requests of all widgets at once, so the geometry is
            // current before the next step.
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            harness_->app().resize(width, 700);
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCOMPARE(navigation->isRail(), rail);
            // Bar and page are both mapped into the home screen, because their own positions are
            // relative to their parents.
            const QRect bar(navigation->mapTo(&home, QPoint(0, 0)), navigation->size());
            QWidget *page = home.page(home.selectedTab());
            const QRect pageInHome(page->mapTo(&home, QPoint(0, 0)), page->size());
            if (rail) {
                QCOMPARE(bar.topLeft(), QPoint(0, 0));
                QCOMPARE(bar.height(), home.height());
                // QRect::right() is left + width - 1: a rail 80 px wide at 0 ends at 79, and a
                // page starting at 80 passes.
                QVERIFY(pageInHome.left() >= bar.right());
            } else {
                // bottom() follows the same rule, so in a home screen 700 px high a bar flush with
                // the lower edge ends at 699.
                QCOMPARE(bar.bottom(), home.height() - 1);
                QCOMPARE(bar.width(), home.width());
                QVERIFY(pageInHome.bottom() < bar.top());
            }
        }
        // Every destination in order, down the rail or along the bar, with its label whole.
        const QStringList labels = home.context().titles();
        // Starts below zero so that a first destination at coordinate 0 still passes the strict
        // comparison.
        QPoint previous(-1, -1);
        for (int index = 0; index < RadioHomeState::kTabCount; ++index) {
            NavigationDestination *destination = navigation->destination(index);
            QCOMPARE(destination->text(), labels.at(index));
            const QPoint at = destination->mapTo(&home, QPoint(0, 0));
            QVERIFY(rail ? at.y() > previous.y() : at.x() > previous.x());
            QCOMPARE(destination->isRail(), rail);
            previous = at;
        }
        QCOMPARE(UiTestHarness::clippedTexts(navigation), QStringList());
    }

    void railFitsEveryLanguage_data() {
        QTest::addColumn<QString>("language");
        for (const QString &code : l10n::supportedLanguageCodes()) {
            QTest::newRow(qPrintable(code)) << code;
        }
    }

    void railFitsEveryLanguage() {
        QFETCH(QString, language);
        harness_->setLanguage(language);
        // The narrowest window that has a rail, where its share of the width is largest. With 840
        // px, a rail of at most 120 leaves the page 720.
        harness_->app().resize(RadioHomeState::kRailMinWidth, 600);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto *navigation = harness_->home().findChild<NavigationBar *>();
        QVERIFY(navigation->isRail());
        QCOMPARE(UiTestHarness::clippedTexts(navigation), QStringList());
        QVERIFY(navigation->width() <= 120);
    }

    // Walks the rail with Down and Up, then narrows the window while Stations has the focus.
    void railWalksWithTheArrowKeysAndKeepsTheFocusThroughASwitch() {
        RadioHomeState &home = harness_->home();
        harness_->app().resize(1400, 700);
        harness_->app().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&harness_->app()));
        auto *favorites = child<QAbstractButton>(home, "nav-favorites");
        auto *stations = child<QAbstractButton>(home, "nav-stations");
        favorites->setFocus(Qt::TabFocusReason);
        QTest::keyClick(favorites, Qt::Key_Down);
        QVERIFY(stations->hasFocus());
        QTest::keyClick(stations, Qt::Key_Up);
        QVERIFY(favorites->hasFocus());
        // Leaves the focus on Stations, not on the first destination, so a switch that merely
        // reset the focus would be noticed.
        QTest::keyClick(favorites, Qt::Key_Down);

        harness_->app().resize(600, 700);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The pointer was taken before the switch, so rail and bar have to use the same
        // destination widgets. The tab is still unchosen at this point: focus and selection are
        // separate.
        QVERIFY(stations->hasFocus());
        QTest::keyClick(stations, Qt::Key_Return);
        QCOMPARE(home.selectedTab(), int(RadioHomeState::StationsTab));
    }

    // Ctrl+1 to Ctrl+5 choose the tabs, and each destination's tooltip names its keys.
    void ctrlAndADigitChoosesATab_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("name");
        // Has to follow the tab order and hold one name per tab, since the loop indexes it up to
        // kTabCount.
        const char *const names[] = {"nav-favorites", "nav-stations", "nav-recent", "nav-alarms",
                                     "nav-me"};
        for (int tab = 0; tab < RadioHomeState::kTabCount; ++tab) {
            QTest::addRow("Ctrl+%d", tab + 1) << tab << QString::fromLatin1(names[tab]);
        }
    }

    void ctrlAndADigitChoosesATab() {
        QFETCH(int, tab);
        QFETCH(QString, name);
        RadioHomeState &home = harness_->home();
        harness_->app().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&harness_->app()));
        // Starts from another tab, as otherwise the key press could do nothing and still pass. Tab
        // 0 starts from 1, the others from 0.
        home.setSelectedTab(tab == 0 ? 1 : 0);
        // The shortcut has to work wherever the focus is; the window itself takes the key when no
        // widget has it.
        QWidget *target =
            QApplication::focusWidget() ? QApplication::focusWidget() : &harness_->app();
        // The digit keys have consecutive codes, so tab 3 gives Key_4.
        QTest::keyClick(target, Qt::Key(Qt::Key_1 + tab), Qt::ControlModifier);
        QCOMPARE(home.selectedTab(), tab);
        const QKeySequence keys(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_1 + tab)));
        // For tab 3 this reads "Alarms (Ctrl+4)" where the platform writes the modifier as Ctrl.
        QCOMPARE(home.findChild<QAbstractButton *>(name)->toolTip(),
                 home.context().titles().at(tab) + " (" + keys.toString(QKeySequence::NativeText) +
                     ")");
    }

    // Presses Tab from the first app bar action onwards and notes the listed controls in the order
    // in which they get the focus.
    void tabOrderReachesEveryControl() {
        RadioHomeState &home = harness_->home();
        home.setSelectedTab(RadioHomeState::StationsTab);
        // The error brings up the banner, whose two buttons are part of the expected order.
        harness_->controller().setError(QStringLiteral("Something failed"));
        harness_->controller().notifyListeners();
        harness_->app().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&harness_->app()));
        child<QWidget>(home, "home-local")->setFocus(Qt::TabFocusReason);

        // The page's own controls come between the banner and the navigation bar.
        const QStringList frame{"home-local",       "home-search",   "home-error-close",
                                "home-error-retry", "nav-favorites", "nav-stations"};
        QStringList reached;
        // Ends after 20 presses even if a control is never reached, because the focus chain is a
        // ring.
        for (int i = 0; i < 20 && reached.size() < frame.size(); ++i) {
            const QString name = QApplication::focusWidget()->objectName();
            // Other controls are passed over. A listed one that comes round again is added a
            // second time, so a missing control makes the comparison fail instead of being hidden.
            if (frame.contains(name)) {
                reached.append(name);
            }
            // The focus widget is read anew for each press, since the one before has just moved
            // the focus.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(reached, frame);
    }

private:
    // Filled by init. A test that assigns a new harness has both alive for a moment, because the
    // new one is built before the old one is destroyed; createApp comes after that.
    std::unique_ptr<UiTestHarness> harness_;
};

QTEST_MAIN(TestRadioHomeState)
#include "tst_radio_home_state.moc"
