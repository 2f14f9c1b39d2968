#include "ui/shell/radio_home_state.h"

#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "core/account/sync_engine.h"
#include "core/host/host_playback_bridge.h"
#include "core/playback/playback_ui_notifier.h"
#include "core/radio_controller.h"
#include "platform/detached_task.h"
#include "ui/shell/app_bar.h"
#include "ui/shell/navigation_bar.h"
#include "ui/shell/snack_bar.h"
#include "ui/shell/status_banner.h"
#include "ui/widgets/content_column.h"
#include "ui/widgets/indeterminate_progress_bar.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/radio_theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// Room for a banner of a few lines above the page in every language.
constexpr QSize kMinimumSize(360, 560);
constexpr int kFabSize = 40;
constexpr int kFabIconSize = 24;
constexpr int kFabMargin = HomeContext::kFloatingClearance - kFabSize - 16;
constexpr int kSnackBarGap = 8;

struct Destination {
    char16_t glyph;
    const char *objectName;
};

constexpr std::array<Destination, RadioHomeState::kTabCount> kDestinations{{
    {MaterialIcons::kFavoriteBorder, "nav-favorites"},
    {MaterialIcons::kRadio, "nav-stations"},
    {MaterialIcons::kHistory, "nav-recent"},
    {MaterialIcons::kAlarm, "nav-alarms"},
    {MaterialIcons::kPersonOutline, "nav-me"},
}};

} // namespace

char16_t RadioHomeState::tabGlyph(int tab) {
    return kDestinations.at(static_cast<std::size_t>(tab)).glyph;
}

RadioHomeState::RadioHomeState(RadioController *controller, StationArtworkCache *artwork,
                               QWidget *parent)
    : QWidget(parent), controller_(controller), artwork_(artwork) {
    setObjectName(QStringLiteral("radio-home"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    buildFrame();

    hasBeenActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &RadioHomeState::onApplicationStateChanged);

    // The frame shows a little of each: the progress bar (catalogue), the sync action and note
    // (account) and the mini player (playback). RadioApp brings it up to date on changed().
    connect(controller, &RadioController::catalogueChanged, this, &RadioHomeState::rebuild);
    connect(controller, &RadioController::accountChanged, this, &RadioHomeState::rebuild);
    connect(controller, &RadioController::playbackChanged, this, &RadioHomeState::rebuild);
    // A play announces its station on the light notifier only; the mini player follows it.
    connect(&controller->playbackNotifier(), &PlaybackUiNotifier::changed, this,
            &RadioHomeState::placeMiniPlayer);

    rebuild();
    // Runs in the background: the first frame never waits for the start-up sequence.
    runDetached(this, initialize());
}

RadioHomeState::~RadioHomeState() = default;

void RadioHomeState::buildFrame() {
    // A rail, when shown, stands left of the column that holds everything else.
    frame_ = new QHBoxLayout(this);
    frame_->setContentsMargins(0, 0, 0, 0);
    frame_->setSpacing(0);
    column_ = new QVBoxLayout;
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    frame_->addLayout(column_, 1);
    auto *layout = column_;

    appBar_ = new AppBar(this);
    localAction_ = appBar_->addAction(MaterialIcons::kMyLocation, QStringLiteral("home-local"));
    searchAction_ = appBar_->addAction(MaterialIcons::kSearch, QStringLiteral("home-search"));
    syncAction_ = appBar_->addAction(MaterialIcons::kSync, QStringLiteral("home-sync"));
    connect(localAction_, &QToolButton::clicked, this, [this] { runLocal(); });
    searchAction_->setShortcut(QKeySequence::Find);
    connect(searchAction_, &QToolButton::clicked, this, &RadioHomeState::searchDialog);
    connect(syncAction_, &QToolButton::clicked, this,
            [this] { context_->launch(c().documents().refreshState()); });
    layout->addWidget(appBar_);

    progress_ = new IndeterminateProgressBar(this);
    progress_->setObjectName(QStringLiteral("home-progress"));
    // The bar's line stays reserved while hidden, so the page below never jumps when it shows.
    QSizePolicy progressPolicy = progress_->sizePolicy();
    progressPolicy.setRetainSizeWhenHidden(true);
    progress_->setSizePolicy(progressPolicy);
    layout->addWidget(progress_);

    conflictBanner_ = new StatusBanner(MaterialIcons::kSyncProblem, RadioTheme::kPrimary, this);
    conflictBanner_->setObjectName(QStringLiteral("home-conflict-banner"));
    chooseVersion_ = conflictBanner_->addButton(QStringLiteral("home-conflict-choose"));
    connect(chooseVersion_, &QPushButton::clicked, this, &RadioHomeState::conflictDialog);
    layout->addWidget(conflictBanner_);

    pendingNote_ = new QLabel(this);
    pendingNote_->setObjectName(QStringLiteral("pending-sync-note"));
    pendingNote_->setWordWrap(true);
    pendingNote_->setTextFormat(Qt::PlainText);
    layout->addWidget(pendingNote_);

    errorBanner_ = new StatusBanner(MaterialIcons::kErrorOutline, RadioTheme::kError, this);
    errorBanner_->setObjectName(QStringLiteral("home-error-banner"));
    closeError_ = errorBanner_->addButton(QStringLiteral("home-error-close"));
    retryError_ = errorBanner_->addButton(QStringLiteral("home-error-retry"));
    connect(closeError_, &QPushButton::clicked, this, &RadioHomeState::closeError);
    connect(retryError_, &QPushButton::clicked, this, &RadioHomeState::retry);
    layout->addWidget(errorBanner_);

    context_ = new HomeContext(*controller_, *artwork_, *this);
    connect(this, &RadioHomeState::rebuilt, context_, &HomeContext::rebuilt);
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("home-pages"));
    for (int index = 0; index < kTabCount; ++index) {
        pages_->addWidget(tabPage(index));
    }
    pages_->installEventFilter(this);
    layout->addWidget(pages_, 1);

    miniPlayerSlot_ = new QWidget(this);
    miniPlayerSlot_->setObjectName(QStringLiteral("home-mini-player-slot"));
    miniPlayerLayout_ = new QVBoxLayout(miniPlayerSlot_);
    miniPlayerLayout_->setContentsMargins(0, 0, 0, 0);
    miniPlayerSlot_->hide();
    layout->addWidget(miniPlayerSlot_);

    navigation_ = new NavigationBar(this);
    for (const Destination &destination : kDestinations) {
        navigation_->addDestination(destination.glyph, QString::fromLatin1(destination.objectName));
    }
    connect(navigation_, &NavigationBar::destinationSelected, this,
            &RadioHomeState::setSelectedTab);
    navigation_->installEventFilter(this);
    layout->addWidget(navigation_);
    addShortcuts();

    // Floating controls stay out of the layout, above the page.
    backToTop_ = new QToolButton(this);
    backToTop_->setObjectName(QStringLiteral("browse-back-to-top"));
    backToTop_->setIcon(
        MaterialIcons::icon(MaterialIcons::kVerticalAlignTop, QColor(RadioTheme::kFabForeground)));
    backToTop_->setIconSize(QSize(kFabIconSize, kFabIconSize));
    backToTop_->setFixedSize(kFabSize, kFabSize);
    backToTop_->setCursor(Qt::PointingHandCursor);
    backToTop_->setFocusPolicy(Qt::StrongFocus);
    backToTop_->hide();
    connect(backToTop_, &QToolButton::clicked, this, &RadioHomeState::scrollBrowseToTop);

    snackBar_ = new SnackBar(this);
    connect(snackBar_, &SnackBar::shownChanged, this, &RadioHomeState::placeFloatingControls);
    context_->setSnackBar(snackBar_);
}

void RadioHomeState::addShortcuts() {
    // Ctrl+1 to Ctrl+5 (Cmd on a Mac) choose the tabs, in the navigation's order.
    for (int index = 0; index < kTabCount; ++index) {
        auto *tab = new QAction(this);
        tab->setShortcut(
            QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_1 + index))));
        tab->setShortcutContext(Qt::WindowShortcut);
        connect(tab, &QAction::triggered, this, [this, index] {
            // The player sheet is modal: the screen beneath keeps its tab.
            if (!openPlayerSheet()) {
                setSelectedTab(index);
            }
        });
        addAction(tab);
        navigation_->setShortcut(index, tab->shortcut());
    }
    // Space plays and pauses, as in desktop media players, unless the control with the focus
    // takes Space itself (see event()).
    playPause_ = new QAction(this);
    playPause_->setObjectName(QStringLiteral("home-play-pause-shortcut"));
    playPause_->setShortcut(HomeContext::playPauseShortcut());
    playPause_->setShortcutContext(Qt::WindowShortcut);
    connect(playPause_, &QAction::triggered, this, [this] {
        if (c().playback().station()) {
            context_->launch(c().togglePlayback());
        }
    });
    addAction(playPause_);
}

QCoro::Task<> RadioHomeState::initialize() {
    QPointer<RadioHomeState> guard(this);
    co_await c().initialize();
    if (!guard) {
        co_return;
    }
    startupFinished_ = true;
    // The Stations tab continues in the mode of the list that start-up restored.
    browse_.filters = c().catalogue().filters();
    rebuild();
}

void RadioHomeState::setSelectedTab(int index) {
    if (index < 0 || index >= kTabCount) {
        return;
    }
    selectedTab_ = index;
    rebuild();
}

void RadioHomeState::setSearchFilters(SearchFilters filters) {
    browse_.filters = std::move(filters);
    rebuild();
}

void RadioHomeState::setBrowseBusy(bool busy) {
    if (browse_.busy != busy) {
        browse_.busy = busy;
        rebuild();
    }
}

void RadioHomeState::setShowBackToTop(bool show) {
    if (browse_.showBackToTop != show) {
        browse_.showBackToTop = show;
        rebuild();
    }
}

QSize RadioHomeState::minimumSizeHint() const {
    return QWidget::minimumSizeHint().expandedTo(kMinimumSize);
}

QWidget *RadioHomeState::page(int index) const {
    return pages_->widget(index);
}

bool RadioHomeState::progressShown() const {
    if (browse_.busy) {
        return true;
    }
    if (selectedTab_ == StationsTab) {
        return c().loading();
    }
    return c().activity().starting() || c().activity().syncing();
}

void RadioHomeState::rebuild() {
    if (!controller_) {
        return;
    }
    const RadioController &controller = c();
    const bool stations = selectedTab_ == StationsTab;
    const SyncEngine *sync = controller.documents().syncEngine();
    const bool conflict = sync && sync->conflict().has_value();

    const QStringList tabTitles = context_->titles();
    appBar_->setTitle(tabTitles.at(selectedTab_));
    localAction_->setToolTip(
        l10n::tr(this, QStringLiteral("定位本地电台"), QStringLiteral("Find local stations")));
    localAction_->setAccessibleName(localAction_->toolTip());
    localAction_->setVisible(stations);
    // A focused button that is disabled hands its focus to the next one, which then shows a
    // focus ring as if the user had moved there; the focus waits instead and comes back.
    if (browse_.busy && localAction_->hasFocus()) {
        localFocusParked_ = true;
        localAction_->clearFocus();
    }
    localAction_->setEnabled(!browse_.busy);
    if (!browse_.busy && localFocusParked_) {
        localFocusParked_ = false;
        if (!QApplication::focusWidget() && localAction_->isVisible()) {
            localAction_->setFocus(Qt::OtherFocusReason);
        }
    }
    searchAction_->setAccessibleName(
        l10n::tr(this, QStringLiteral("搜索电台"), QStringLiteral("Search stations")));
    searchAction_->setToolTip(searchAction_->accessibleName() + QStringLiteral(" (") +
                              searchAction_->shortcut().toString(QKeySequence::NativeText) +
                              QLatin1Char(')'));
    searchAction_->setVisible(stations);
    syncAction_->setToolTip(
        l10n::tr(this, QStringLiteral("同步个人设置"), QStringLiteral("Sync settings")));
    syncAction_->setAccessibleName(syncAction_->toolTip());
    syncAction_->setVisible(controller.session().account().has_value());
    syncAction_->setEnabled(!controller.activity().syncing());

    progress_->setVisible(progressShown());

    conflictBanner_->setText(
        l10n::tr(this, QStringLiteral("同步冲突：本机修改未被覆盖"),
                 QStringLiteral("Sync conflict: local changes were preserved")));
    chooseVersion_->setText(
        l10n::tr(this, QStringLiteral("选择版本"), QStringLiteral("Choose version")));
    conflictBanner_->setVisible(conflict);

    const bool pending = selectedTab_ == MeTab && sync && sync->pending() && !conflict;
    if (pending) {
        pendingNote_->setText(
            controller.documents().offline()
                ? l10n::tr(this, QStringLiteral("离线 · 个人修改已存本机，等待同步"),
                           QStringLiteral("Offline · changes saved locally, waiting to sync"))
                : l10n::tr(this, QStringLiteral("有个人修改等待同步"),
                           QStringLiteral("Personal changes are waiting to sync")));
    }
    pendingNote_->setVisible(pending);

    closeError_->setText(l10n::tr(this, QStringLiteral("关闭"), QStringLiteral("Close")));
    retryError_->setText(l10n::tr(this, QStringLiteral("重试"), QStringLiteral("Retry")));
    if (controller.error()) {
        errorBanner_->setText(*controller.error());
    }
    errorBanner_->setVisible(controller.error().has_value());

    pages_->setCurrentIndex(selectedTab_);

    placeMiniPlayer();

    for (int index = 0; index < kTabCount; ++index) {
        navigation_->setLabel(index, tabTitles.at(index));
    }
    navigation_->setCurrentIndex(selectedTab_);

    backToTop_->setToolTip(
        l10n::tr(this, QStringLiteral("返回顶部"), QStringLiteral("Back to top")));
    backToTop_->setAccessibleName(backToTop_->toolTip());
    backToTop_->setVisible(stations && browse_.showBackToTop);
    placeFloatingControls();

    emit rebuilt();
}

void RadioHomeState::placeMiniPlayer() {
    QWidget *player = c().playback().station() ? miniPlayer() : nullptr;
    if (player != miniPlayer_) {
        if (miniPlayer_) {
            miniPlayerLayout_->removeWidget(miniPlayer_);
            miniPlayer_->hide();
        }
        miniPlayer_ = player;
        if (player) {
            miniPlayerLayout_->addWidget(player);
            player->show();
        }
    }
    miniPlayerSlot_->setVisible(player != nullptr);
}

void RadioHomeState::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeNavigation();
    placeFloatingControls();
}

void RadioHomeState::placeNavigation() {
    const bool rail = width() >= kRailMinWidth;
    if (navigation_->isRail() == rail) {
        return;
    }
    // The same widget moves, so a destination with the keyboard focus keeps it.
    if (rail) {
        column_->removeWidget(navigation_);
        frame_->insertWidget(0, navigation_);
    } else {
        frame_->removeWidget(navigation_);
        column_->addWidget(navigation_);
    }
    navigation_->setRail(rail);
    frame_->activate();
}

namespace {

// Controls that act on Space themselves: buttons press, lists and boxes choose, text fields
// type. The station lists play with Enter and select nothing, so there Space plays and pauses.
bool takesSpace(const QWidget *focus) {
    // By name: the lists belong to the pages, which the app assembles above this frame.
    if (focus->inherits("StationListView")) {
        return false;
    }
    return qobject_cast<const QAbstractButton *>(focus) ||
           qobject_cast<const QAbstractItemView *>(focus) ||
           qobject_cast<const QComboBox *>(focus) ||
           qobject_cast<const QAbstractSpinBox *>(focus) ||
           focus->testAttribute(Qt::WA_InputMethodEnabled);
}

} // namespace

bool RadioHomeState::event(QEvent *event) {
    // Asked of the focused control and then of its parents before the play/pause shortcut
    // fires; accepting it hands Space to the control.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QWidget *focus = QApplication::focusWidget();
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && focus &&
            isAncestorOf(focus) && takesSpace(focus)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool RadioHomeState::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == pages_ || watched == navigation_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeFloatingControls();
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// Puts `widgets` on top of their siblings in this order, bottom to top. A raise repaints the
// widget, and the player sheet covers the whole screen: widgets already in order are left alone.
void stackOnTop(QWidget *parent, std::initializer_list<QWidget *> widgets) {
    QList<QWidget *> top;
    for (QObject *child : parent->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow()) {
            top.append(widget);
        }
    }
    const auto count = static_cast<qsizetype>(widgets.size());
    if (top.size() >= count && std::equal(widgets.begin(), widgets.end(), top.end() - count)) {
        return;
    }
    for (QWidget *widget : widgets) {
        widget->raise();
    }
}

} // namespace

void RadioHomeState::placeFloatingControls() {
    const QRect area = pages_->geometry();
    QWidget *sheet = openPlayerSheet();
    const bool sheetOpen = sheet != nullptr;
    // The player sheet covers the screen; a snack bar stays on top, just above the panel, so
    // that it hides none of the sheet's controls.
    snackBar_->setBottomOffset(sheetOpen ? height() - playerPanelTop() + kSnackBarGap
                                         : height() - area.bottom() - 1);
    // The button keeps to the content's column and moves up while a snack bar is shown, so
    // neither hides the other.
    const int column = area.right() + 1 - contentcolumn::sideMargin(area.width());
    const int bottom =
        snackBar_->isVisible() && !sheetOpen ? snackBar_->geometry().top() : area.bottom() + 1;
    backToTop_->move(column - kFabMargin - kFabSize, bottom - kFabMargin - kFabSize);
    if (sheetOpen) {
        stackOnTop(this, {backToTop_, sheet, snackBar_});
    } else {
        stackOnTop(this, {backToTop_, snackBar_});
    }
}

void RadioHomeState::onApplicationStateChanged(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) {
        return;
    }
    if (hasBeenActive_) {
        resume();
    }
    hasBeenActive_ = true;
}

void RadioHomeState::resume() {
    runDetached(this, unawaitedIOSControls());
    c().refreshAlarmSchedule();
}

QCoro::Task<> RadioHomeState::unawaitedIOSControls() {
    QPointer<RadioController> controller = controller_;
    try {
        co_await controller->hostCommands().resume();
    } catch (...) {
        if (controller) {
            controller->setError(errorText(std::current_exception()));
            controller->notifyListeners();
        }
    }
}

void RadioHomeState::retry() {
    // The banner stays until Close, or until the controller replaces or clears it.
    context_->launch(c().catalogue().local());
}

void RadioHomeState::closeError() {
    c().setError(std::nullopt);
    rebuild();
}
