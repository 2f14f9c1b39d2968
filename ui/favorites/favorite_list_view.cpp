/*
 * Turns mouse and keyboard input on the rows into requests to move a row or to open the group
 * menu; the order of the model is left to whoever receives them. A press on a handle stores the
 * row and the grab point, enough movement turns the press into a drag, and the release works out
 * the landing index and emits the request. The last pointer position is shared by the mouse
 * handlers, the scroll timer and painting, so a row held still near an edge keeps scrolling and
 * its landing place follows. A drop, Escape, a lost button and switching reordering off all end in
 * endDrag.
 */
#include "ui/favorites/favorite_list_view.h"

#include "ui/favorites/group_menu_request.h"
#include "ui/stations/station_list_model.h"
#include "ui/stations/station_row_delegate.h"
#include "ui/widgets/radio_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace {

// Near the list's top or bottom edge a dragged row scrolls the list.
constexpr int kAutoScrollZone = 40;
// One tick is about a sixtieth of a second, so the largest step of 16 pixels scrolls roughly 1000
// pixels a second.
constexpr int kAutoScrollIntervalMs = 16;
constexpr int kAutoScrollMaxStep = 16;
constexpr int kDropLineWidth = 2;
constexpr int kDropMarkRadius = 4;
constexpr qreal kLiftedRadius = 12;
constexpr int kLiftedShadow = 3;

} // namespace

FavoriteListView::FavoriteListView(StationArtworkCache &artwork, QWidget *parent)
    : StationListView(artwork, parent) {
    setPullToRefresh(false);
    setShowFavorite(false);
    autoScroll_.setInterval(kAutoScrollIntervalMs);
    connect(&autoScroll_, &QTimer::timeout, this, &FavoriteListView::autoScroll);
}

// Switching reordering off in the middle of a drag drops the row back without asking for a move.
void FavoriteListView::setReorderable(bool reorderable) {
    if (reorderable_ == reorderable) {
        return;
    }
    reorderable_ = reorderable;
    if (!reorderable) {
        endDrag();
    }
    rowDelegate()->setShowDragHandle(reorderable);
    // The pointer may still rest where a handle was, with the open hand set by mouseMoveEvent.
    viewport()->unsetCursor();
    viewport()->update();
}

// Integer division finds the slot that holds the centre, and the result is kept within 0 to rows -
// 1. With 5 rows of 50, a centre at 120 gives 2, and one at 400 gives 8, cut to 4. Negative
// centres are caught first because -120 / 50 would be -2. An empty list also gives 0, which is
// then not a valid row.
int FavoriteListView::dropIndex(int centreY, int rowHeight, int rows) {
    if (rows <= 0 || rowHeight <= 0 || centreY < 0) {
        return 0;
    }
    return qMin(centreY / rowHeight, rows - 1);
}

int FavoriteListView::rowHeight() const {
    return StationRowDelegate::kRowHeight;
}

// The pointer is in viewport coordinates: less the grab offset it gives the row's top, half a row
// more its centre, and the scroll value turns that into content coordinates. With rows of 60, a
// pointer at 100 held 20 below the top and a list scrolled by 30, the centre is 100 - 20 + 30 + 30
// = 140. The scroll bar must count pixels, not items, for this to hold.
int FavoriteListView::dragCentre() const {
    return pointer_.y() - grabOffset_ + rowHeight() / 2 + verticalScrollBar()->value();
}

int FavoriteListView::currentDropIndex() const {
    return dropIndex(dragCentre(), rowHeight(), stationModel()->rowCount());
}

// May be called with no drag under way, or after a press that never became one; only a real drag
// has painted a carried row that needs clearing.
void FavoriteListView::endDrag() {
    const bool wasDragging = dragging_;
    dragRow_ = -1;
    dragging_ = false;
    autoScroll_.stop();
    viewport()->unsetCursor();
    if (wasDragging) {
        viewport()->update();
    }
}

void FavoriteListView::keyPressEvent(QKeyEvent *event) {
    // With dragRow_ cleared, the release that follows goes to the base class and asks for no move.
    if (dragging_ && event->key() == Qt::Key_Escape) {
        endDrag();
        event->accept();
        return;
    }
    const QModelIndex current = currentIndex();
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey && current.isValid()) {
        // A key has no pointer position, so the menu opens at the middle of the row's bottom edge.
        const QRect rect = visualRect(current);
        emit groupMenuRequested(current.row(),
                                viewport()->mapToGlobal(QPoint(rect.center().x(), rect.bottom())));
        event->accept();
        return;
    }
    const bool moveKey = (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
                         event->modifiers() == Qt::AltModifier;
    if (moveKey && reorderable_) {
        if (current.isValid()) {
            // For a single step the neighbour's index is also the index in the list without the
            // row: row 2 moved down goes to 3. At either end nothing is emitted, but the key is
            // still consumed, so the base class does not act on it.
            const int to = current.row() + (event->key() == Qt::Key_Up ? -1 : 1);
            if (to >= 0 && to < stationModel()->rowCount()) {
                emit moveRequested(current.row(), to);
            }
        }
        event->accept();
        return;
    }
    StationListView::keyPressEvent(event);
}

void FavoriteListView::mousePressEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (reorderable_ && event->button() == Qt::LeftButton && index.isValid() &&
        StationRowDelegate::favoriteRect(visualRect(index)).contains(pos)) {
        // A press on the handle only picks the row up: no click, no play.
        dragRow_ = index.row();
        // The press becomes a drag only after mouseMoveEvent has seen enough movement, so a plain
        // click on the handle moves nothing.
        dragging_ = false;
        dragStart_ = pos;
        pointer_ = pos;
        // Kept so that the carried row stays where it was grabbed instead of jumping its top edge
        // to the pointer.
        grabOffset_ = pos.y() - visualRect(index).top();
        setCurrentIndex(index);
        setFocus(Qt::MouseFocusReason);
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    StationListView::mousePressEvent(event);
}

void FavoriteListView::mouseMoveEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    if (dragRow_ >= 0) {
        // The button went up without this view getting the release; the row must not stay stuck to
        // the pointer.
        if (!(event->buttons() & Qt::LeftButton)) {
            endDrag();
            return;
        }
        pointer_ = pos;
        if (!dragging_ &&
            (pos - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
            // Stays set until endDrag, even if the pointer comes back to where it started;
            // dropping there gives the row's own index and no move.
            dragging_ = true;
        }
        if (dragging_) {
            const bool nearEdge =
                pos.y() < kAutoScrollZone || pos.y() > viewport()->height() - kAutoScrollZone;
            // Starting a running timer would restart its interval, and a steady stream of mouse
            // moves could then hold off the ticks. Positions above or below the viewport also
            // count as near the edge.
            if (nearEdge && !autoScroll_.isActive()) {
                autoScroll_.start();
            } else if (!nearEdge) {
                autoScroll_.stop();
            }
            viewport()->update();
        }
        event->accept();
        return;
    }
    if (reorderable_ && event->buttons() == Qt::NoButton) {
        const QModelIndex index = indexAt(pos);
        const bool onHandle =
            index.isValid() && StationRowDelegate::favoriteRect(visualRect(index)).contains(pos);
        if (onHandle) {
            viewport()->setCursor(Qt::OpenHandCursor);
        } else {
            viewport()->unsetCursor();
        }
    }
    StationListView::mouseMoveEvent(event);
}

void FavoriteListView::mouseReleaseEvent(QMouseEvent *event) {
    if (dragRow_ < 0) {
        StationListView::mouseReleaseEvent(event);
        return;
    }
    // The release can be at a newer position than the last move, and the landing index is worked
    // out from it.
    pointer_ = event->position().toPoint();
    const int from = dragRow_;
    // Must be read before endDrag, which clears dragging_ and dragRow_.
    const int to = dragging_ ? currentDropIndex() : from;
    endDrag();
    event->accept();
    if (to != from) {
        setCurrentIndex(stationModel()->index(from));
        emit moveRequested(from, to);
    }
}

void FavoriteListView::contextMenuEvent(QContextMenuEvent *event) {
    if (const auto request = groupMenuRequest(*this, *event)) {
        emit groupMenuRequested(request->row, request->globalPos);
    }
}

void FavoriteListView::autoScroll() {
    if (!dragging_) {
        autoScroll_.stop();
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    int step = 0;
    if (pointer_.y() < kAutoScrollZone) {
        // The step grows with the depth in the zone: y 39 gives (40 - 39) / 2 + 1 = 1 pixel, y 20
        // gives 11, and y 8 gives 17, cut to 16.
        step = -qMin(kAutoScrollMaxStep, (kAutoScrollZone - pointer_.y()) / 2 + 1);
    } else if (pointer_.y() > viewport()->height() - kAutoScrollZone) {
        step = qMin(kAutoScrollMaxStep,
                    (pointer_.y() - (viewport()->height() - kAutoScrollZone)) / 2 + 1);
    }
    if (step != 0) {
        // The scroll bar keeps the value in its range, so ticks at either end of the list do not
        // move it. The repaint is needed even though the pointer rests, since the drop line
        // depends on the scroll offset.
        bar->setValue(bar->value() + step);
        viewport()->update();
    }
}

void FavoriteListView::paintEvent(QPaintEvent *event) {
    StationListView::paintEvent(event);
    // The model can be given fewer rows during a drag, which would leave dragRow_ past the end.
    if (!dragging_ || dragRow_ < 0 || dragRow_ >= stationModel()->rowCount()) {
        return;
    }
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QModelIndex index = stationModel()->index(dragRow_);
    const QRect source = visualRect(index);
    const int height = rowHeight();

    // The row's own place stays as an empty slot while it is carried.
    painter.fillRect(source, QColor(RadioTheme::kSurfaceContainer));

    const int to = currentDropIndex();
    if (to != dragRow_) {
        const QRect target = visualRect(stationModel()->index(to));
        // A row carried down lands after the target, so the line goes under it; a row carried up
        // lands before it. Row 0 dropped at 2 has its line below row 2.
        const int y = to > dragRow_ ? target.top() + height : target.top();
        const QColor line(RadioTheme::kPrimary);
        painter.setPen(QPen(line, kDropLineWidth));
        painter.drawLine(QPoint(source.left() + 16, y), QPoint(source.right() - 16, y));
        painter.setPen(Qt::NoPen);
        painter.setBrush(line);
        painter.drawEllipse(QPoint(source.left() + 16, y), kDropMarkRadius, kDropMarkRadius);
    }

    // The carried row follows the pointer, lifted above the others.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Only the vertical position follows the pointer; the row keeps its column.
    option.rect = QRect(source.left(), pointer_.y() - grabOffset_, source.width(), height);
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    QPainterPath card;
    card.addRoundedRect(QRectF(option.rect).adjusted(2, 1, -2, -1), kLiftedRadius, kLiftedRadius);
    QColor shadow(RadioTheme::kOnSurface);
    shadow.setAlpha(40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawPath(card.translated(0, kLiftedShadow));
    painter.setBrush(QColor(RadioTheme::kSurface));
    painter.setPen(QPen(QColor(RadioTheme::kOutlineVariant), 1));
    painter.drawPath(card);
    // Keeps what the delegate paints inside the card's rounded corners.
    painter.setClipPath(card);
    itemDelegate()->paint(&painter, option, index);
}
