/*
 * Shows stations in a scrolling column and adds a pull-to-refresh gesture, row and heart clicks,
 * and space at the bottom. Mouse drags and wheel turns at the top both feed setPull();
 * releasePull() decides whether the distance was enough and emits refreshRequested(). The spinner
 * does not start by itself: it runs between setRefreshing(true) and setRefreshing(false), in a
 * strip that updateMargins() opens above the rows. A click is settled on release from the state
 * that mousePressEvent() stored. updateMargins() and updateGeometries() work together, the first
 * sizing the viewport and the second the scroll range.
 */
#include "ui/stations/station_list_view.h"

#include "ui/stations/station_list_model.h"
#include "ui/stations/station_row_delegate.h"
#include "ui/widgets/radio_theme.h"
#include "ui/widgets/station_logo_images.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

constexpr int kIndicatorSize = 36;
constexpr int kIndicatorRest = 16;
// Room above the rows for the spinning indicator.
constexpr int kRefreshStripHeight = kIndicatorSize + 16;
// 8 degrees every 16 ms makes a full turn in 45 steps, or 720 ms.
constexpr int kSpinStepDegrees = 8;
constexpr int kSpinIntervalMs = 16;
constexpr int kWheelIdleMs = 250;
// One wheel notch (120 eighths of a degree) pulls this many pixels.
constexpr int kPixelsPerNotch = 36;
constexpr qreal kEmptyBlockShare = 0.55;

} // namespace

StationListView::StationListView(StationArtworkCache &artwork, QWidget *parent)
    : QListView(parent), model_(new StationListModel(this)),
      images_(new StationLogoImages(artwork, this)),
      delegate_(new StationRowDelegate(images_, this)), strip_(new QWidget(this)) {
    setModel(model_);
    setItemDelegate(delegate_);
    // The view may measure one row and use that height for all, so the delegate's rows must stay
    // equally high.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(StationRowDelegate::kRowHeight / 2);

    // A logo that becomes ready repaints the visible rows, without a model change.
    connect(images_, &StationLogoImages::imageReady, viewport(), qOverload<>(&QWidget::update));

    // The scroll area keeps its bar inside a container widget. That container is what gets moved,
    // so its events are the ones watched.
    if (QWidget *bar = verticalScrollBar()->parentWidget(); bar && bar != this) {
        bar->installEventFilter(this);
    }
    strip_->setObjectName(QStringLiteral("refresh-strip"));
    strip_->hide();
    strip_->installEventFilter(this);
    // The strip kept free for a floating button continues the rows' background.
    reserveStrip_ = new QWidget(this);
    reserveStrip_->setObjectName(QStringLiteral("reserve-strip"));
    reserveStrip_->setBackgroundRole(QPalette::Base);
    reserveStrip_->setAutoFillBackground(true);
    reserveStrip_->hide();

    wheelIdle_.setSingleShot(true);
    wheelIdle_.setInterval(kWheelIdleMs);
    // A wheel has no release, so a pull that stops short of the threshold is taken back after this
    // pause.
    connect(&wheelIdle_, &QTimer::timeout, this, [this] { setPull(0); });
    spinner_.setInterval(kSpinIntervalMs);
    connect(&spinner_, &QTimer::timeout, this, [this] {
        spinAngle_ = (spinAngle_ + kSpinStepDegrees) % 360;
        strip_->update();
    });
}

StationListView::~StationListView() = default;

void StationListView::setEmptyText(const QString &text) {
    if (emptyText_ != text) {
        emptyText_ = text;
        viewport()->update();
    }
}

void StationListView::setShowFavorite(bool show) {
    delegate_->setShowFavorite(show);
    viewport()->update();
}

// Switching the gesture off also withdraws an indicator that is partly pulled out.
void StationListView::setPullToRefresh(bool enabled) {
    pullToRefresh_ = enabled;
    if (!enabled) {
        setPull(0);
    }
}

void StationListView::setRefreshing(bool refreshing) {
    if (refreshing_ == refreshing) {
        return;
    }
    refreshing_ = refreshing;
    if (refreshing) {
        spinner_.start();
    } else {
        spinner_.stop();
    }
    // The top margin depends on refreshing_, so the flag must be set before this call.
    updateMargins();
    viewport()->update();
}

// Lets the last row scroll further up while the viewport keeps its size. setBottomReserve() takes
// the space from the viewport instead, and while it is above zero the inset is ignored.
void StationListView::setBottomInset(int pixels) {
    if (bottomInset_ != pixels) {
        bottomInset_ = qMax(0, pixels);
        updateGeometries();
    }
}

void StationListView::setBottomReserve(int pixels) {
    pixels = qMax(0, pixels);
    if (bottomReserve_ != pixels) {
        bottomReserve_ = pixels;
        updateMargins();
        updateGeometries();
    }
}

int StationListView::sideMargin(int width) {
    return contentcolumn::sideMargin(width);
}

void StationListView::resizeEvent(QResizeEvent *event) {
    QListView::resizeEvent(event);
    updateMargins();
}

void StationListView::updateMargins() {
    // The side margins centre the rows' column; the scroll bar joins it (placeScrollBar()),
    // and the wheel works over the margins too (event()).
    const int side = sideMargin(width());
    const int top = refreshing_ ? kRefreshStripHeight : 0;
    // Setting margins can resize the viewport, which leads back here through resizeEvent(), so
    // they are set only when they differ.
    if (viewportMargins() != QMargins(side, top, side, bottomReserve_)) {
        setViewportMargins(side, top, side, bottomReserve_);
    }
    // This must be read after the margins are applied, since both strips and the scroll bar are
    // placed against the new viewport.
    const QRect rows = viewport()->geometry();
    strip_->setGeometry(rows.left(), rows.top() - top, rows.width(), top);
    strip_->setVisible(top > 0);
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the added 1.
    reserveStrip_->setGeometry(rows.left(), rows.bottom() + 1, rows.width(), bottomReserve_);
    reserveStrip_->setVisible(bottomReserve_ > 0);
    placeScrollBar();
}

void StationListView::placeScrollBar() {
    // Qt keeps the bar at the list's far edge; on a wide list that is far from the rows.
    QWidget *bar = verticalScrollBar()->parentWidget();
    if (!bar || bar == this) {
        return;
    }
    const int x = viewport()->geometry().right() + 1;
    // The move raises an event that eventFilter() answers by calling this method again; the
    // comparison ends that cycle.
    if (bar->x() != x) {
        bar->move(x, bar->y());
    }
}

bool StationListView::eventFilter(QObject *watched, QEvent *event) {
    // The scroll area's own layout puts the container back at the edge, so each such change is
    // followed by a correction.
    if (watched == verticalScrollBar()->parentWidget() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placeScrollBar();
    }
    // The strip is a plain widget without painting code of its own. Returning true keeps the event
    // from its default handling.
    if (watched == strip_ && event->type() == QEvent::Paint) {
        QPainter painter(strip_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(strip_->rect(), palette().base());
        paintRefreshIndicator(painter);
        return true;
    }
    return QListView::eventFilter(watched, event);
}

bool StationListView::event(QEvent *event) {
    // The wheel over the column's side margins scrolls the list as over its rows.
    // A wheel event that the rows passed on (at an end of the list) comes here too: it goes on
    // to the parent.
    auto *wheel = event->type() == QEvent::Wheel ? static_cast<QWheelEvent *>(event) : nullptr;
    // If the viewport ignores the forwarded event, it travels up to this list again; the flag
    // keeps it from being forwarded a second time.
    if (wheel && !forwardingWheel_ &&
        !viewport()->geometry().contains(wheel->position().toPoint())) {
        const QScopedValueRollback forwarding(forwardingWheel_, true);
        const QPointF inViewport = viewport()->mapFrom(this, wheel->position());
        QWheelEvent forwarded(inViewport, wheel->globalPosition(), wheel->pixelDelta(),
                              wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                              wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(viewport(), &forwarded);
        // The result is copied back because an ignored event has to continue to the parent.
        event->setAccepted(forwarded.isAccepted());
        return true;
    }
    return QListView::event(event);
}

void StationListView::updateGeometries() {
    const int bottomInset = bottomReserve_ > 0 ? 0 : bottomInset_;
    const bool inset = bottomInset > 0 && model_->rowCount() > 0;
    // Qt decides on the bar without the inset: rows that fit only without it would show and hide
    // the bar without end (each change resizes the viewport). The rows' height does not depend
    // on the width, so deciding it here, with the inset, is stable.
    const bool overflows = inset && contentsSize().height() + bottomInset > viewport()->height();
    const Qt::ScrollBarPolicy policy = overflows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
    if (verticalScrollBarPolicy() != policy) {
        setVerticalScrollBarPolicy(policy);
    }
    // The base class computes the range without the inset, so the wider range has to be set after
    // it. With rows 580 high, an inset of 40 and a viewport of 600, the range becomes 0 to 20.
    QListView::updateGeometries();
    if (inset) {
        QScrollBar *bar = verticalScrollBar();
        bar->setRange(0, qMax(0, contentsSize().height() + bottomInset - viewport()->height()));
    }
}

void StationListView::scrollToTopAnimated() {
    // An earlier animation is stopped first, so that two never drive the scroll bar at once.
    if (scrollAnimation_) {
        scrollAnimation_->stop();
    }
    auto *animation = new QPropertyAnimation(verticalScrollBar(), "value", this);
    animation->setDuration(kScrollToTopMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(verticalScrollBar()->value());
    animation->setEndValue(0);
    scrollAnimation_ = animation;
    // The animation is deleted both when it reaches the top and when it is stopped, which is why
    // each call creates a new one.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Also true for a list too short to scroll, so an empty list can be pulled to refresh.
bool StationListView::atTop() const {
    return verticalScrollBar()->value() <= verticalScrollBar()->minimum();
}

// Negative distances count as no pull. There is no upper limit here; the painting code caps the
// value at the threshold.
void StationListView::setPull(int distance) {
    distance = qMax(0, distance);
    if (pull_ != distance) {
        pull_ = distance;
        viewport()->update();
    }
}

void StationListView::releasePull() {
    // The distance must be judged before it is cleared. A pull during a refresh is cleared too,
    // but asks for nothing.
    const bool trigger = pull_ >= kPullThreshold;
    setPull(0);
    if (trigger && !refreshing_) {
        emit refreshRequested();
    }
}

void StationListView::setPressedRow(int row) {
    if (delegate_->pressedRow() != row) {
        delegate_->setPressedRow(row);
        viewport()->update();
    }
}

void StationListView::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        if (currentIndex().isValid()) {
            emit stationActivated(currentIndex().row());
        }
        // The key is consumed even when there is no current row.
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void StationListView::mousePressEvent(QMouseEvent *event) {
    // A press takes over from a running scroll to the top.
    if (scrollAnimation_) {
        scrollAnimation_->stop();
    }
    dragging_ = false;
    pressPos_ = event->position().toPoint();
    const QModelIndex index = indexAt(pressPos_);
    // Any other button, or a press beside the rows, stores -1, which makes the release do nothing.
    pressRow_ = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    pressOnHeart_ = pressRow_ >= 0 && delegate_->showFavorite() &&
                    StationRowDelegate::favoriteRect(visualRect(index)).contains(pressPos_);
    // A press on the heart does not highlight the row, because it will not play the station.
    setPressedRow(pressOnHeart_ ? -1 : pressRow_);
    QListView::mousePressEvent(event);
}

void StationListView::mouseMoveEvent(QMouseEvent *event) {
    if (event->buttons() & Qt::LeftButton) {
        const int dy = event->position().toPoint().y() - pressPos_.y();
        if (!dragging_ && (event->position().toPoint() - pressPos_).manhattanLength() >=
                              QApplication::startDragDistance()) {
            // A drag is no click: the row is released.
            dragging_ = true;
            setPressedRow(-1);
        }
        // The distance counts from the press position: 80 pixels down gives a pull of 40, and
        // moving back above the start gives 0. Once the list has scrolled away from its top, the
        // pull is no longer updated.
        if (dragging_ && pullToRefresh_ && atTop()) {
            // Damped, so the indicator trails the pointer like a rubber band.
            setPull(dy / 2);
        }
    }
    QListView::mouseMoveEvent(event);
}

void StationListView::mouseReleaseEvent(QMouseEvent *event) {
    // The press state is copied and cleared before the base class runs or a signal goes out, so it
    // cannot leak into the next click.
    const int pressed = pressRow_;
    const bool onHeart = pressOnHeart_;
    const bool dragged = dragging_;
    pressRow_ = -1;
    pressOnHeart_ = false;
    dragging_ = false;
    setPressedRow(-1);
    QListView::mouseReleaseEvent(event);

    // A pull uses up the gesture, even one too short to refresh, so no row is activated.
    if (pull_ > 0) {
        releasePull();
        return;
    }
    if (dragged || pressed < 0 || event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.row() != pressed) {
        return;
    }
    const bool releaseOnHeart = delegate_->showFavorite() &&
                                StationRowDelegate::favoriteRect(visualRect(index)).contains(pos);
    // Press and release must agree. Pressing the heart and letting go elsewhere on the row does
    // nothing, nor does the reverse.
    if (onHeart && releaseOnHeart) {
        emit favoriteToggled(pressed);
    } else if (!onHeart && !releaseOnHeart) {
        emit stationActivated(pressed);
    }
}

void StationListView::wheelEvent(QWheelEvent *event) {
    // Momentum events are left out, so a flick that runs into the top does not start a refresh.
    if (pullToRefresh_ && atTop() && event->phase() != Qt::ScrollMomentum) {
        // Exact pixel deltas are preferred. Otherwise an angle delta of 120 gives 36 pixels and 60
        // gives 18.
        const int pixels = !event->pixelDelta().isNull()
                               ? event->pixelDelta().y()
                               : event->angleDelta().y() * kPixelsPerNotch / 120;
        if (pixels > 0) {
            setPull(pull_ + pixels);
            // Reaching the threshold triggers at once, as no release will follow. The timer is
            // stopped because the pull is already cleared.
            if (pull_ >= kPullThreshold) {
                wheelIdle_.stop();
                releasePull();
            } else {
                wheelIdle_.start();
            }
            event->accept();
            return;
        }
        // Scrolling down cancels the pull, and the event then scrolls the list as usual.
        setPull(0);
    }
    QListView::wheelEvent(event);
}

void StationListView::leaveEvent(QEvent *event) {
    setPressedRow(-1);
    QListView::leaveEvent(event);
}

void StationListView::paintEvent(QPaintEvent *event) {
    QListView::paintEvent(event);
    // Opened after the base class has painted, so the indicator lies over the rows.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    if (model_->rowCount() == 0) {
        paintEmptyText(painter);
    }
    // While refreshing the indicator spins in its strip above the rows, covering none.
    if (pull_ > 0 && !refreshing_) {
        paintRefreshIndicator(painter);
    }
}

void StationListView::paintEmptyText(QPainter &painter) {
    if (emptyText_.isEmpty()) {
        return;
    }
    // The text is centred in the upper part of the view: an 800 pixel window gives a block of 440,
    // or the viewport's height if that is less.
    const int blockHeight =
        qMin(viewport()->height(), qRound(window()->height() * kEmptyBlockShare));
    const QRect block(24, 0, viewport()->width() - 48, blockHeight);
    painter.setPen(QColor(RadioTheme::kOnSurfaceVariant));
    painter.setFont(font());
    painter.drawText(block, Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
}

QRect StationListView::indicatorRect() const {
    // While refreshing, the coordinates belong to the strip, otherwise to the viewport. In the 52
    // pixel strip the circle sits at y = 8.
    if (refreshing_) {
        return {(strip_->width() - kIndicatorSize) / 2, (kRefreshStripHeight - kIndicatorSize) / 2,
                kIndicatorSize, kIndicatorSize};
    }
    // Runs from -36, just out of sight, at no pull, through -10 at half the threshold, to 16 at
    // the threshold and beyond.
    const int travel =
        qMin(pull_, kPullThreshold) * (kIndicatorRest + kIndicatorSize) / kPullThreshold -
        kIndicatorSize;
    return {(viewport()->width() - kIndicatorSize) / 2, travel, kIndicatorSize, kIndicatorSize};
}

void StationListView::paintRefreshIndicator(QPainter &painter) {
    const QRect circle = indicatorRect();
    painter.setPen(QPen(QColor(RadioTheme::kOutlineVariant), 1));
    painter.setBrush(QColor(RadioTheme::kSurface));
    painter.drawEllipse(circle);

    const QRect arc = circle.adjusted(9, 9, -9, -9);
    painter.setPen(QPen(QColor(RadioTheme::kPrimary), 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    if (refreshing_) {
        // drawArc() counts in sixteenths of a degree, counter-clockwise, so the negative start
        // angle makes the arc turn clockwise.
        painter.drawArc(arc, -spinAngle_ * 16, 270 * 16);
    } else {
        // Grows with the pull; a full ring means letting go refreshes.
        const int span = qMin(pull_, kPullThreshold) * 300 / kPullThreshold;
        // Starts at twelve o'clock and grows clockwise: half the threshold spans 150 degrees, the
        // whole of it 300.
        painter.drawArc(arc, 90 * 16, -span * 16);
    }
}
