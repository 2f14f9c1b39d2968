#include "ui/shell/radio_home_state.h"

#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "core/account/sync_engine.h"
#include "core/playback/playback_ui_notifier.h"
#include "core/radio_controller.h"
#include "platform/detached_task.h"
#include "ui/player/player_sheet.h"
#include "ui/shell/app_bar.h"
#include "ui/shell/navigation_bar.h"
#include "ui/shell/radio_theme.h"
#include "ui/shell/snack_bar.h"
#include "ui/shell/status_banner.h"
#include "ui/widgets/indeterminate_progress_bar.h"
#include "ui/widgets/material_icons.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace {

// Room for a banner of a few lines above the page in every language.
constexpr QSize kMinimumSize(360, 560);
constexpr int kFabSize = 40;
constexpr int kFabIconSize = 24;
constexpr int kFabMargin = RadioHomeState::kFloatingClearance - kFabSize - 16;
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
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    appBar_ = new AppBar(this);
    localAction_ = appBar_->addAction(MaterialIcons::kMyLocation, QStringLiteral("home-local"));
    searchAction_ = appBar_->addAction(MaterialIcons::kSearch, QStringLiteral("home-search"));
    syncAction_ = appBar_->addAction(MaterialIcons::kSync, QStringLiteral("home-sync"));
    connect(localAction_, &QToolButton::clicked, this, [this] { runLocal(); });
    searchAction_->setShortcut(QKeySequence::Find);
    connect(searchAction_, &QToolButton::clicked, this, &RadioHomeState::searchDialog);
    connect(syncAction_, &QToolButton::clicked, this, [this] { launch(c().refreshState()); });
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
}

QCoro::Task<> RadioHomeState::initialize() {
    QPointer<RadioHomeState> guard(this);
    co_await c().initialize();
    if (!guard) {
        co_return;
    }
    startupFinished_ = true;
    // The Stations tab continues in the mode of the list that start-up restored.
    searchFilters_ = c().filters();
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
    searchFilters_ = std::move(filters);
    rebuild();
}

void RadioHomeState::setBrowseBusy(bool busy) {
    if (browseBusy_ != busy) {
        browseBusy_ = busy;
        rebuild();
    }
}

void RadioHomeState::setShowBackToTop(bool show) {
    if (showBackToTop_ != show) {
        showBackToTop_ = show;
        rebuild();
    }
}

void RadioHomeState::setSelectedGroupId(QString groupId) {
    if (selectedGroupId_ != groupId) {
        selectedGroupId_ = std::move(groupId);
        rebuild();
    }
}

QStringList RadioHomeState::titles() const {
    return {
        l10n::tr(this, QStringLiteral("收藏"), QStringLiteral("Favorites")),
        l10n::tr(this, QStringLiteral("电台"), QStringLiteral("Stations")),
        l10n::tr(this, QStringLiteral("最近"), QStringLiteral("Recent")),
        l10n::tr(this, QStringLiteral("闹钟"), QStringLiteral("Alarms")),
        l10n::tr(this, QStringLiteral("我的"), QStringLiteral("Me")),
    };
}

QCoro::Task<> RadioHomeState::act(QCoro::Task<> action) {
    QPointer<RadioHomeState> guard(this);
    std::exception_ptr failure;
    try {
        co_await std::move(action);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && guard) {
        guard->showSnackBar(errorText(failure));
    }
}

void RadioHomeState::launch(QCoro::Task<> action) {
    // act() never fails; the helper only keeps the task from being dropped.
    runDetached(this, act(std::move(action)));
}

void RadioHomeState::showSnackBar(const QString &text) {
    snackBar_->showMessage(text);
}

QSize RadioHomeState::minimumSizeHint() const {
    return QWidget::minimumSizeHint().expandedTo(kMinimumSize);
}

QWidget *RadioHomeState::page(int index) const {
    return pages_->widget(index);
}

bool RadioHomeState::progressShown() const {
    if (browseBusy_) {
        return true;
    }
    if (selectedTab_ == StationsTab) {
        return c().loading();
    }
    return c().initializing() || c().syncing();
}

void RadioHomeState::rebuild() {
    if (!controller_) {
        return;
    }
    const RadioController &controller = c();
    const bool stations = selectedTab_ == StationsTab;
    const SyncEngine *sync = controller.syncEngine();
    const bool conflict = sync && sync->conflict().has_value();

    const QStringList tabTitles = titles();
    appBar_->setTitle(tabTitles.at(selectedTab_));
    localAction_->setToolTip(
        l10n::tr(this, QStringLiteral("定位本地电台"), QStringLiteral("Find local stations")));
    localAction_->setAccessibleName(localAction_->toolTip());
    localAction_->setVisible(stations);
    // A focused button that is disabled hands its focus to the next one, which then shows a
    // focus ring as if the user had moved there; the focus waits instead and comes back.
    if (browseBusy_ && localAction_->hasFocus()) {
        localFocusParked_ = true;
        localAction_->clearFocus();
    }
    localAction_->setEnabled(!browseBusy_);
    if (!browseBusy_ && localFocusParked_) {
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
    syncAction_->setVisible(controller.account().has_value());
    syncAction_->setEnabled(!controller.syncing());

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
            controller.offline()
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
    backToTop_->setVisible(stations && showBackToTop_);
    placeFloatingControls();

    emit rebuilt();
}

void RadioHomeState::placeMiniPlayer() {
    QWidget *player = c().station() ? miniPlayer() : nullptr;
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
    placeFloatingControls();
}

bool RadioHomeState::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == pages_ || watched == navigation_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeFloatingControls();
    }
    return QWidget::eventFilter(watched, event);
}

void RadioHomeState::placeFloatingControls() {
    const QRect area = pages_->geometry();
    snackBar_->setBottomOffset(height() - area.bottom() - 1);
    snackBar_->raise();
    // The button moves up while a snack bar is shown, so neither hides the other.
    const int bottom = snackBar_->isVisible() ? snackBar_->geometry().top() : area.bottom() + 1;
    backToTop_->move(area.right() + 1 - kFabMargin - kFabSize, bottom - kFabMargin - kFabSize);
    backToTop_->raise();
    // The player sheet covers the screen; a snack bar stays on top, just above the panel, so
    // that it hides none of the sheet's controls.
    if (playerSheet_ && playerSheet_->isOpen()) {
        playerSheet_->raise();
        snackBar_->setBottomOffset(height() - playerSheet_->panelRect().top() + kSnackBarGap);
        snackBar_->raise();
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
        co_await controller->resumeIOSControls();
    } catch (...) {
        if (controller) {
            controller->setError(errorText(std::current_exception()));
            controller->notifyListeners();
        }
    }
}

void RadioHomeState::retry() {
    // The banner stays until Close, or until the controller replaces or clears it.
    launch(c().local());
}

void RadioHomeState::closeError() {
    c().setError(std::nullopt);
    rebuild();
}
