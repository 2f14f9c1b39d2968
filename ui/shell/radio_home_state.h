#pragma once

#include "core/catalogue/search_filters.h"
#include "ui/shell/browse_state.h"
#include "ui/shell/home_context.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class AppBar;
class IndeterminateProgressBar;
class QAction;
class QBoxLayout;
class MiniPlayer;
class NavigationBar;
class PlayerSheet;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class RadioController;
class SnackBar;
class StationArtworkCache;
class StatusBanner;

/// The home screen, the app's one top-level screen: app bar, status lines and banners, the page
/// of the selected tab, the mini player and the bottom navigation bar. It is built once and
/// refreshed in place by rebuild(), so the tab, lists and scroll positions survive every
/// notification of the controller. Tab pages plug in through tabPage() (assembled in ui/app/),
/// see the screen through its HomeContext and refresh on rebuilt().
class RadioHomeState : public QWidget {
    Q_OBJECT

public:
    using Tab = HomeContext::Tab;
    using enum HomeContext::Tab;
    static constexpr int kTabCount = HomeContext::kTabCount;
    /// From this width on, the destinations are a rail down the left side, not a bottom bar.
    static constexpr int kRailMinWidth = 840;
    /// The Material Icons glyph of a tab's destination in the navigation bar.
    [[nodiscard]] static char16_t tabGlyph(int tab);

    /// Starts the controller's start-up sequence without waiting for it.
    RadioHomeState(RadioController *controller, StationArtworkCache *artwork,
                   QWidget *parent = nullptr);
    ~RadioHomeState() override;

    [[nodiscard]] RadioController &c() const { return *controller_; }
    /// What the pages see of this screen.
    [[nodiscard]] HomeContext &context() const { return *context_; }

    [[nodiscard]] int selectedTab() const { return selectedTab_; }
    /// Shows the tab at `index` (0..4) and rebuilds.
    void setSelectedTab(int index);
    /// The Stations tab's filters (keys "q", "country", "language", "tag", "sort"); empty means
    /// local mode. Replaced as a whole.
    [[nodiscard]] const SearchFilters &searchFilters() const { return browse_.filters; }
    void setSearchFilters(SearchFilters filters);
    /// A search or local query that the Stations tab started is running.
    [[nodiscard]] bool browseBusy() const { return browse_.busy; }
    void setBrowseBusy(bool busy);
    /// The Stations list is scrolled more than two viewport heights down.
    [[nodiscard]] bool showBackToTop() const { return browse_.showBackToTop; }
    void setShowBackToTop(bool show);

    /// The controller's start-up sequence, which this screen started, has finished.
    [[nodiscard]] bool startupFinished() const { return startupFinished_; }

    [[nodiscard]] QSize minimumSizeHint() const override;

    /// The page of tab `index` in the stack.
    [[nodiscard]] QWidget *page(int index) const;

    /// Opens the player sheet for the current station; its closed() signal tells when it has
    /// been closed again.
    void showPlayer();
    /// The player sheet, once it has been opened; nullptr before.
    [[nodiscard]] PlayerSheet *playerSheet() const { return playerSheet_; }
    /// Opens the recordings page; `fromPlayer` first closes the player sheet and selects the Me
    /// tab, which the page then returns to.
    void openRecordingHistory(bool fromPlayer = false);
    /// Opens the schedule editor on a new recording of the current station, signed in or not;
    /// a saved schedule joins the Alarms tab's list.
    void scheduleRecording();
    /// One page of a catalogue search with searchFilters(); `more` appends the next page. Dropped
    /// while a search or local query runs. Never fails (a failure shows in a snack bar).
    QCoro::Task<> runSearch(bool more = false);

public slots:
    /// Brings every part of the screen up to date with the controller and this state, in the
    /// screen's current language, then emits rebuilt().
    void rebuild();

signals:
    /// The screen was brought up to date; tab pages and the mini player refresh on it.
    void rebuilt();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onApplicationStateChanged(Qt::ApplicationState state);

private:
    // The frame (radio_home_state.cpp).
    void buildFrame();
    QCoro::Task<> initialize();
    /// The app came back to the foreground.
    void resume();
    QCoro::Task<> unawaitedIOSControls();
    void retry();
    void closeError();
    void placeFloatingControls();
    /// The bottom bar, or the rail on a wide screen.
    void placeNavigation();
    /// The keys that choose a tab and play or pause, window-wide.
    void addShortcuts();
    /// Shows the mini player while there is a current station.
    void placeMiniPlayer();
    [[nodiscard]] bool progressShown() const;

    // What the tab, dialog and player screens supply (ui/app/radio_home_state_tabs.cpp).
    /// The player sheet while it is open (or opening); nullptr otherwise.
    [[nodiscard]] QWidget *openPlayerSheet() const;
    /// The top of the open player sheet's panel, in this screen's coordinates.
    [[nodiscard]] int playerPanelTop() const;
    /// Creates the page of tab `index` once, when the frame is built.
    QWidget *tabPage(int index);
    /// The mini player for the current station.
    QWidget *miniPlayer();
    /// Pushes the recordings page over the home screen; `reveal`, a recording's file, is shown
    /// at the top with its day once listed.
    void pushRecordingsPage(const QString &reveal = {});
    /// Queries stations near the device; `more` loads the next page.
    void runLocal(bool more = false);
    QCoro::Task<> runLocalTask(bool more);
    void searchDialog();
    QCoro::Task<> openSearchDialog();
    void conflictDialog();
    void scrollBrowseToTop();

    RadioController *controller_;
    StationArtworkCache *artwork_;
    HomeContext *context_ = nullptr;

    int selectedTab_ = FavoritesTab;
    BrowseState browse_;
    /// The first activation is the launch, not a return to the app.
    bool hasBeenActive_ = false;
    bool startupFinished_ = false;
    /// The find-local action had the focus when a query disabled it.
    bool localFocusParked_ = false;

    QBoxLayout *frame_ = nullptr;
    QBoxLayout *column_ = nullptr;
    AppBar *appBar_ = nullptr;
    QToolButton *localAction_ = nullptr;
    QToolButton *searchAction_ = nullptr;
    QToolButton *syncAction_ = nullptr;
    IndeterminateProgressBar *progress_ = nullptr;
    StatusBanner *conflictBanner_ = nullptr;
    QPushButton *chooseVersion_ = nullptr;
    QLabel *pendingNote_ = nullptr;
    StatusBanner *errorBanner_ = nullptr;
    QPushButton *closeError_ = nullptr;
    QPushButton *retryError_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QWidget *miniPlayerSlot_ = nullptr;
    QVBoxLayout *miniPlayerLayout_ = nullptr;
    QPointer<QWidget> miniPlayer_;
    MiniPlayer *miniPlayerBar_ = nullptr;
    PlayerSheet *playerSheet_ = nullptr;
    NavigationBar *navigation_ = nullptr;
    QToolButton *backToTop_ = nullptr;
    SnackBar *snackBar_ = nullptr;
    QAction *playPause_ = nullptr;
};
