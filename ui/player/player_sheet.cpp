/*
 * Runs a modal panel over the home screen, placed by one animated number, progress_, and by
 * dragOffset_. open() and close() set open_ and start a slide; each step of it goes through
 * setProgress() to place(), which works out the panel's geometry. Controller signals reach
 * refresh() and playback ticks reach onPlaybackTick(); both use the throttle to run showCurrent(),
 * which keeps the state it showed in shown_ for the next tick to compare with. finishClose() hides
 * the sheet and hands the focus back once nothing is left to slide.
 */
#include "ui/player/player_sheet.h"

#include "core/playback/playback_ui_notifier.h"
#include "core/radio_controller.h"
#include "ui/player/player_details.h"
#include "ui/player/player_view_state.h"
#include "ui/player/sleep_menu.h"
#include "ui/shell/home_context.h"
#include "ui/widgets/megabytes.h"
#include "ui/widgets/refresh_throttle.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSlideMilliseconds = 250;
// Black at 54 %, the usual barrier behind a modal sheet.
constexpr double kScrimOpacity = 0.54;
// A drag further down than this closes the sheet; a shorter one puts it back.
constexpr int kCloseDragDistance = 96;
// The column scrolls inside a strip this far from the panel's top and bottom edges, so nothing
// it draws reaches the rounded corners.
constexpr int kScrollInset = 8;

// The selectors match the object names and "role" properties set in code, so renaming one there
// without changing it here drops its style.
const char *const kStyleSheet = R"css(
QFrame#player-panel { background: #FFFFFF; border-radius: 28px; }
QScrollArea#player-detail-page, QWidget#player-details { background: transparent; }
QFrame#player-drag-handle { background: #D9D9D9; border-radius: 2px; }
QLabel#player-station-name { color: #203440; font-size: 24px; }
QLabel#player-station-languages { color: #536D7B; font-size: 14px; }
QLabel#player-stream-title { color: #1F5DAF; font-size: 16px; }
QLabel[role="player-status"] { color: #203440; font-size: 14px; }
QLabel[role="player-error"] { color: #F44336; font-size: 14px; }
QToolButton#player-play-pause {
    background: #4F93F6; border: 2px solid #4F93F6; border-radius: 28px; padding: 10px;
}
QToolButton#player-play-pause:hover { background: #4A89E5; border-color: #4A89E5; }
QToolButton#player-play-pause:pressed { background: #4782DB; border-color: #4782DB; }
QToolButton#player-play-pause:focus { border-color: #102C4A; }
QToolButton[role="icon-button"] { border-radius: 24px; }
QMenu#player-sleep-menu::item { height: 32px; padding: 8px 24px 8px 16px; }
)css";

} // namespace

PlayerSheet::PlayerSheet(HomeContext &home) : QWidget(&home.screen()), home_(home) {
    setObjectName(QStringLiteral("player-sheet"));
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QLatin1String(kStyleSheet));
    hide();

    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("player-panel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, kScrollInset, 0, kScrollInset);

    scroll_ = new QScrollArea(panel_);
    scroll_->setObjectName(QStringLiteral("player-detail-page"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the scroll area itself out of the Tab cycle, since focusNextPrevChild() takes only
    // widgets with a Tab focus policy.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    details_ = new PlayerDetails(home, scroll_);
    scroll_->setWidget(details_);
    layout->addWidget(scroll_);
    connect(details_, &PlayerDetails::contentChanged, this, &PlayerSheet::place);

    animation_ = new QPropertyAnimation(this, "progress", this);
    // The slide in ends here too, so open_ tells which one it was. stop() does not emit
    // finished(), so a close that open() reverses midway does not reach finishClose().
    connect(animation_, &QPropertyAnimation::finished, this, [this] {
        if (!open_) {
            finishClose();
        }
    });

    ticks_ = new RefreshThrottle([this] { showCurrent(); }, this);

    home.screen().installEventFilter(this);
    RadioController &controller = home.c();
    connect(&controller, &RadioController::changed, this, &PlayerSheet::refresh);
    connect(&controller, &RadioController::playbackChanged, this, &PlayerSheet::refresh);
    connect(&controller.playbackNotifier(), &PlaybackUiNotifier::changed, this,
            &PlayerSheet::onPlaybackTick);
}

void PlayerSheet::open() {
    if (open_) {
        return;
    }
    // Must come before refresh(), which does nothing while open_ is false.
    open_ = true;
    dragFrom_ = -1;
    dragOffset_ = 0;
    // When reopened during the slide out, the sheet is still visible and may hold the focus
    // itself; the widget remembered the first time stays the one to return to.
    if (!isVisible()) {
        focusBefore_ = QApplication::focusWidget();
    }
    setGeometry(home_.screen().rect());
    refresh();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
    animateTo(1);
}

void PlayerSheet::close() {
    if (!open_) {
        return;
    }
    // dragOffset_ is left alone, so a panel that was dragged down slides out from where it was let
    // go; finishClose() resets it.
    open_ = false;
    details_->sleepMenu()->hide();
    animateTo(0);
}

// closed() comes last, so its receivers find the sheet hidden and the focus returned. focusBefore_
// is a QPointer and reads null if that widget was destroyed meanwhile.
void PlayerSheet::finishClose() {
    hide();
    shown_.reset();
    dragOffset_ = 0;
    if (focusBefore_) {
        focusBefore_->setFocus(Qt::OtherFocusReason);
    }
    emit closed();
}

void PlayerSheet::animateTo(qreal end) {
    animation_->stop();
    const qreal distance = std::abs(end - progress_);
    // With no way left to go no animation runs, so no finished() would arrive: a close has to be
    // completed here.
    if (distance <= 0) {
        if (!open_) {
            finishClose();
        }
        return;
    }
    animation_->setStartValue(progress_);
    animation_->setEndValue(end);
    // A partial slide takes its share of the time: closing from progress 0.4 lasts 250 * 0.4 = 100
    // ms.
    animation_->setDuration(std::max(1, int(kSlideMilliseconds * distance)));
    animation_->setEasingCurve(end > progress_ ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    animation_->start();
}

void PlayerSheet::setProgress(qreal progress) {
    progress_ = progress;
    place();
    update();
}

void PlayerSheet::refresh() {
    if (open_) {
        ticks_->now();
    }
}

void PlayerSheet::showCurrent() {
    // Checked again here because a run requested from the throttle can come due after close().
    if (!open_) {
        return;
    }
    PlayerViewState view = PlayerViewState::of(home_.c());
    details_->showState(view);
    // The sheet holds the focus itself at times (see PlayerDetails): it is the station's.
    if (view.station && accessibleName() != view.station->name()) {
        setAccessibleName(view.station->name());
    }
    shown_ = std::move(view);
}

void PlayerSheet::onPlaybackTick() {
    if (!open_) {
        return;
    }
    // A recording notifies for every piece of the stream it writes; only the counters change
    // then, and they are shown a few times a second.
    const PlayerViewState view = PlayerViewState::of(home_.c());
    // Anything but a counter is shown at once. Sizes are compared as megabytes() gives them, so
    // bytes that leave that value unchanged cause no redraw.
    if (!shown_ || !view.sameApartFromCounters(*shown_)) {
        ticks_->now();
    } else if (view.sleepCountdown != shown_->sleepCountdown ||
               megabytes(view.bytesWritten) != megabytes(shown_->bytesWritten)) {
        ticks_->request();
    }
}

int PlayerSheet::contentHeight(int width) const {
    // The added insets must equal the top and bottom margins of the panel's layout, or the scroll
    // decision in place() is off by the difference.
    return (details_->hasHeightForWidth() ? details_->heightForWidth(width)
                                          : details_->sizeHint().height()) +
           2 * kScrollInset;
}

int PlayerSheet::maxPanelHeight() const {
    // The share limits tall windows, the margins short ones: a height of 1000 gives min(850, 964)
    // = 850, a height of 200 gives min(170, 164) = 164.
    return std::min(int(height() * kMaxHeightShare), height() - kTopMargin - kBottomMargin);
}

QRect PlayerSheet::panelRect() const {
    const int width = std::min(kMaxWidth, this->width() - 2 * kSideMargin);
    // The outer max keeps the height from going negative when the window is shorter than its two
    // margins.
    const int panelHeight = std::max(0, std::min(contentHeight(width), maxPanelHeight()));
    return {(this->width() - width) / 2, height() - kBottomMargin - panelHeight, width,
            panelHeight};
}

void PlayerSheet::place() {
    QRect rect = panelRect();
    // The scroll bar is decided here, once per layout: left to the scroll area, a column of
    // wrapping lines that just fits makes it appear and disappear without end.
    const bool scrolls = contentHeight(rect.width()) > maxPanelHeight();
    scroll_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Slides from just below the screen to its resting place.
    const int hidden = height() - rect.top();
    // In a sheet 800 high with the panel resting at 280, hidden is 520: progress 0 puts the top at
    // 800, 0.5 at 540 and 1 at 280. A drag adds to that.
    rect.translate(0, int(std::lround(hidden * (1 - progress_))) + dragOffset_);
    panel_->setGeometry(rect);
}

void PlayerSheet::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * kScrimOpacity * progress_))));
}

bool PlayerSheet::eventFilter(QObject *watched, QEvent *event) {
    // No layout sizes the sheet, so it follows the screen by hand. While hidden it can skip this,
    // because open() sets the geometry again.
    if (watched == &home_.screen() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(home_.screen().rect());
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void PlayerSheet::mousePressEvent(QMouseEvent *event) {
    // Accepted whatever the button, so that a press does not travel on to the home screen, which
    // is the parent.
    event->accept();
    if (!open_ || event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    if (panel_->geometry().contains(point)) {
        dragFrom_ = point.y();
    } else {
        close();
    }
}

void PlayerSheet::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
    if (dragFrom_ < 0 || !open_) {
        return;
    }
    // Clamped at 0, so dragging upwards never lifts the panel above its resting place.
    dragOffset_ = std::max(0, event->position().toPoint().y() - dragFrom_);
    place();
}

void PlayerSheet::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (dragFrom_ < 0) {
        return;
    }
    dragFrom_ = -1;
    // A low panel needs a shorter drag: one 240 high closes beyond 80 pixels, one 600 high beyond
    // 96.
    if (dragOffset_ > std::min(kCloseDragDistance, panel_->height() / 3)) {
        close();
        return;
    }
    dragOffset_ = 0;
    place();
}

namespace {

bool isActivation(const QKeyEvent *key) {
    return key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
           key->key() == Qt::Key_Enter;
}

} // namespace

bool PlayerSheet::event(QEvent *event) {
    // The sheet itself holds the focus only while the control the listener pressed waits for
    // the recorder: the keys that would press a control again do nothing meanwhile.
    if (event->type() == QEvent::ShortcutOverride &&
        isActivation(static_cast<QKeyEvent *>(event))) {
        // Accepting the override keeps a shortcut on the same key from firing; the key then
        // arrives as an ordinary press, which keyPressEvent() swallows.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void PlayerSheet::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    if (isActivation(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PlayerSheet::focusNextPrevChild(bool next) {
    // Tab cycles through the sheet's own controls; the screen beneath is out of reach.
    QWidget *start = QApplication::focusWidget();
    // With the focus outside the sheet, the search starts from the sheet itself. The focus chain
    // is a ring, so the loop ends when it comes back to its start.
    if (!start || (start != this && !isAncestorOf(start))) {
        start = this;
    }
    QWidget *candidate = start;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate != this && isAncestorOf(candidate) && candidate->isVisibleTo(this) &&
            candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            if (candidate->parentWidget() && scroll_->isAncestorOf(candidate)) {
                scroll_->ensureWidgetVisible(candidate);
            }
            return true;
        }
    } while (candidate != start);
    // True even when no control qualifies: the focus stays put and Tab is not passed on to the
    // screen beneath.
    return true;
}
