/*
 * Turns keys and clicks on painted entries into openRequested() and deleteRequested(), and leaves
 * acting on them to the receiver. Cards and delete buttons are not widgets, so clicks are tested
 * against the rectangles the delegate also paints with. A click spans two events: the press
 * records its row and part, and the release emits a signal when it ends on the same ones.
 */
#include "ui/recordings/recording_list_view.h"

#include "ui/recordings/recording_list_model.h"
#include "ui/recordings/recording_row_delegate.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

constexpr int kBottomRoom = 16;

} // namespace

RecordingListView::RecordingListView(QWidget *parent)
    : QListView(parent), model_(new RecordingListModel(this)),
      delegate_(new RecordingRowDelegate(this)) {
    setObjectName(QStringLiteral("recordings-list"));
    setModel(model_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    // There is still a current entry without a selection; the keys act on that one.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events arrive only while a button is held, and the hover would not
    // follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setViewportMargins(0, 0, 0, kBottomRoom);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView#recordings-list { background: transparent; }"));
}

// The heading pushes the card down inside its row, so the button's place depends on whether the
// row has one.
QRect RecordingListView::deleteButtonRect(int row) const {
    const QModelIndex index = model_->index(row);
    return RecordingRowDelegate::deleteRect(
        visualRect(index), !index.data(RecordingListModel::HeadingRole).toString().isEmpty());
}

void RecordingListView::keyPressEvent(QKeyEvent *event) {
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            emit openRequested(current.row());
            // Returning here keeps the base class from also handling the key in its own way.
            return;
        case Qt::Key_Delete:
            emit deleteRequested(current.row());
            return;
        default:
            break;
        }
    }
    QListView::keyPressEvent(event);
}

void RecordingListView::mousePressEvent(QMouseEvent *event) {
    QListView::mousePressEvent(event);
    // Cleared before the checks, so a press with another button or beside a card leaves no earlier
    // row waiting for a release.
    pressedRow_ = -1;
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        return;
    }
    const bool heading = !index.data(RecordingListModel::HeadingRole).toString().isEmpty();
    const QRect card = RecordingRowDelegate::cardRect(visualRect(index), heading);
    // The row's rectangle also covers the heading, the side margins and the gaps, which do not
    // react to clicks.
    if (!card.contains(event->position().toPoint())) {
        return;
    }
    pressedRow_ = index.row();
    pressedDelete_ = deleteButtonRect(index.row()).contains(event->position().toPoint());
}

void RecordingListView::mouseReleaseEvent(QMouseEvent *event) {
    QListView::mouseReleaseEvent(event);
    // Taken and cleared before anything can return or emit, so one press leads to at most one
    // signal.
    const int row = pressedRow_;
    pressedRow_ = -1;
    if (event->button() != Qt::LeftButton || row < 0) {
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index.row() != row) {
        return;
    }
    const bool onDelete = deleteButtonRect(row).contains(event->position().toPoint());
    // A press on the button released on the card, or the other way round, emits nothing.
    if (pressedDelete_ && onDelete) {
        emit deleteRequested(row);
    } else if (!pressedDelete_ && !onDelete) {
        emit openRequested(row);
    }
}

void RecordingListView::mouseMoveEvent(QMouseEvent *event) {
    QListView::mouseMoveEvent(event);
    // The hover of the card and its button follows the pointer within an entry too.
    viewport()->update();
}

void RecordingListView::leaveEvent(QEvent *event) {
    QListView::leaveEvent(event);
    // No move event follows once the pointer has left, so the last hover is cleared here.
    viewport()->update();
}
