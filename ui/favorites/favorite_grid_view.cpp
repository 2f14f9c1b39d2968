/*
 * Shows stations as a grid of square cards, each with a logo and a name of up to two lines. The
 * view works out the cell edge from its own width and gives it to the delegate, which reports it
 * as the size of all cells and paints within it. Logos come from a shared image source whose ready
 * signal repaints the view. The view also keeps the pressed row for the delegate to shade, and
 * turns clicks and keys into signals that carry a row number.
 */
#include "ui/favorites/favorite_grid_view.h"

#include "core/artwork/station_artwork_cache.h"
#include "ui/favorites/group_menu_request.h"
#include "ui/stations/station_list_model.h"
#include "ui/widgets/fallback_logo.h"
#include "ui/widgets/radio_theme.h"
#include "ui/widgets/station_logo_images.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QToolTip>

namespace {

constexpr int kPadding = 10;
constexpr int kNameGap = 6;
constexpr int kNamePixels = 14;
constexpr int kMinimumEdge = 48;
constexpr int kHoverAlpha = 20;
constexpr int kPressedAlpha = 31;
constexpr int kFocusRingWidth = 2;
// The least room kept for a vertical scroll bar, so the cells do not change size when it comes
// and goes.
constexpr int kScrollBarRoom = 10;
// With half a gap of spacing around the first cell, the cards start 16 pixels in, as the bars
// above them do.
constexpr int kOuterMargin = 16 - FavoriteGridView::kGap / 2;

QFont nameFont(const QFont &base) {
    QFont font = base;
    font.setPixelSize(kNamePixels);
    return font;
}

// Two lines are reserved even for a short name, so logos sit at the same height across a row.
int nameBlockHeight(const QFont &font) {
    return 2 * QFontMetrics(font).height();
}

QColor withAlpha(QRgb rgb, int alpha) {
    QColor color(rgb);
    color.setAlpha(alpha);
    return color;
}

} // namespace

FavoriteGridDelegate::FavoriteGridDelegate(StationLogoImages *images, QObject *parent)
    : QStyledItemDelegate(parent), images_(images) {
}

// Fits a square logo above the name block and centres the two together. With a cell of 150 by 150
// and a line height of 20, the names take 40, so the room is the lesser of 130 and 150 - 20 - 6 -
// 40 = 84. If the maximum allows 84, the block is 130 high and the logo starts at 33 across and 10
// down. In a 48-pixel cell the room is negative and the edge becomes 0.
QRect FavoriteGridDelegate::logoRect(const QRect &cell, const QFont &font) {
    const int names = nameBlockHeight(nameFont(font));
    const int room =
        qMin(cell.width() - 2 * kPadding, cell.height() - 2 * kPadding - kNameGap - names);
    const int edge = qBound(0, room, kMaxLogoSize);
    const int block = edge + kNameGap + names;
    return {cell.left() + (cell.width() - edge) / 2, cell.top() + (cell.height() - block) / 2, edge,
            edge};
}

QRect FavoriteGridDelegate::nameRect(const QRect &cell, const QFont &font) {
    const QRect logo = logoRect(cell, font);
    // QRect::bottom() is the last row inside the rectangle, hence the added 1. In the 150-pixel
    // example the logo ends at row 93 and the names start at 100.
    return {cell.left() + kPadding, logo.bottom() + 1 + kNameGap, cell.width() - 2 * kPadding,
            nameBlockHeight(nameFont(font))};
}

// Splits a name into at most two lines. The text layout decides where the first line breaks; all
// that remains becomes the second line, elided if it is too wide. An empty name or a width of zero
// or less gives no lines.
QStringList FavoriteGridDelegate::nameLines(const QString &name, const QFont &font, int width) {
    QStringList lines;
    if (name.isEmpty() || width <= 0) {
        return lines;
    }
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return lines;
    }
    first.setLineWidth(width);
    // The line's length is known only after setLineWidth() has broken the text, so this has to
    // follow it.
    const int secondStart = first.textStart() + first.textLength();
    layout.endLayout();
    // Trimming drops the space at which the line broke, which would otherwise shift the centred
    // text.
    lines.append(name.mid(first.textStart(), first.textLength()).trimmed());
    if (secondStart < name.size()) {
        const QString rest = name.mid(secondStart).trimmed();
        lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
    }
    return lines;
}

// The same square for all indexes, which the view's uniform item sizes depend on.
QSize FavoriteGridDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    return {edge_, edge_};
}

void FavoriteGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-pixel border on whole pixels, so it stays sharp and within
    // the cell.
    const QRectF cell = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(cell, kCornerRadius, kCornerRadius);

    // The current cell is marked only while the view itself has the keyboard focus.
    const bool keyboardCurrent =
        (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
    painter->setPen(QPen(QColor(RadioTheme::kOutlineVariant), 1));
    painter->setBrush(
        QColor(keyboardCurrent ? RadioTheme::kPrimaryContainer : RadioTheme::kSurface));
    painter->drawPath(card);
    int alpha = 0;
    // Pressing wins over hovering, so the two shades are not added together.
    if (index.row() == pressedRow_) {
        alpha = kPressedAlpha;
    } else if (option.state & QStyle::State_MouseOver) {
        alpha = kHoverAlpha;
    }
    if (alpha > 0) {
        painter->fillPath(card, withAlpha(RadioTheme::kOnSurface, alpha));
    }
    if (keyboardCurrent) {
        painter->setPen(QPen(QColor(RadioTheme::kPrimary), kFocusRingWidth));
        painter->setBrush(Qt::NoBrush);
        // Half the ring's width inwards, so the thicker ring does not spill over the card's edge.
        const qreal inset = kFocusRingWidth / 2.0;
        painter->drawRoundedRect(cell.adjusted(inset, inset, -inset, -inset), kCornerRadius,
                                 kCornerRadius);
    }

    const QRect logo = logoRect(option.rect, option.font);
    const QString url = index.data(StationListModel::LogoUrlRole).toString();
    QPixmap logoPixmap;
    if (StationArtworkCache::validUrl(url) && logo.width() > 0) {
        // The image is requested in device pixels and then marked with the ratio. At a ratio of 2
        // a logo of 84 is fetched at 168 with its corners doubled as well, and is drawn at 84
        // again.
        const qreal ratio = painter->device()->devicePixelRatioF();
        logoPixmap = images_->pixmap(url, logo.size() * ratio, kCornerRadius * ratio);
        logoPixmap.setDevicePixelRatio(ratio);
    }
    // No usable address, no room, or an image that is not there yet: the fallback logo takes its
    // place. A later imageReady repaints the view.
    if (logoPixmap.isNull()) {
        FallbackLogo::paint(*painter, logo, kCornerRadius);
    } else {
        // Decoded once, corners already cut: a repaint only copies pixels.
        const QSizeF shown = logoPixmap.deviceIndependentSize();
        // An image that does not fill the square is centred: one of 84 by 42 in a square of 84
        // starts 21 pixels down.
        painter->drawPixmap(QPointF(logo.left() + (logo.width() - shown.width()) / 2,
                                    logo.top() + (logo.height() - shown.height()) / 2),
                            logoPixmap);
    }

    const QFont font = nameFont(option.font);
    const QRect names = nameRect(option.rect, option.font);
    const QStringList lines =
        nameLines(index.data(StationListModel::NameRole).toString(), font, names.width());
    const int lineHeight = QFontMetrics(font).height();
    painter->setFont(font);
    painter->setPen(QColor(RadioTheme::kOnSurface));
    // A name of one line takes the upper half of the block.
    for (int line = 0; line < lines.size(); ++line) {
        painter->drawText(
            QRect(names.left(), names.top() + line * lineHeight, names.width(), lineHeight),
            Qt::AlignHCenter | Qt::AlignVCenter, lines.at(line));
    }
    painter->restore();
}

bool FavoriteGridDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                     const QStyleOptionViewItem &option, const QModelIndex &index) {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // The full name, only when the cell had to cut it.
    const QString name = index.data(StationListModel::NameRole).toString();
    // The same rectangle, font and split as in paint(), so the tooltip agrees with what the cell
    // shows.
    const QRect names = nameRect(option.rect, option.font);
    const QStringList lines = nameLines(name, nameFont(option.font), names.width());
    // Spaces are left out of the comparison because nameLines() trims them at the break. "Radio
    // Classical" split into two whole lines joins to "RadioClassical" and counts as complete,
    // while an ellipsis makes the texts differ and brings up the tooltip.
    if (!lines.isEmpty() && lines.join(QString()).remove(u' ') != QString(name).remove(u' ')) {
        QToolTip::showText(event->globalPos(), name, view, option.rect);
        return true;
    }
    // Clears a tooltip that may still be showing for another cell.
    QToolTip::hideText();
    return true;
}

FavoriteGridView::FavoriteGridView(StationListModel *model, StationLogoImages *images,
                                   QWidget *parent)
    : QListView(parent), delegate_(new FavoriteGridDelegate(images, this)) {
    setModel(model);
    setItemDelegate(delegate_);
    // List mode with wrapping from left to right makes the grid; Adjust lays it out again when the
    // view is resized.
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    // Spacing surrounds each item, so two halves meet between neighbours and add up to kGap.
    setSpacing(kGap / 2);
    // Lays out long lists in batches of up to 600 items, with event handling in between.
    setLayoutMode(QListView::Batched);
    setBatchSize(600);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setFrameShape(QFrame::NoFrame);
    // Without hover tracking the delegate would not be told which cell is under the mouse.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // The whole viewport is repainted, whichever logo has arrived.
    connect(images, &StationLogoImages::imageReady, viewport(), qOverload<>(&QWidget::update));
    // Gives the delegate a cell edge before the list first asks it for sizes.
    layoutCells();
}

void FavoriteGridView::layoutCells() {
    // The list lays out its rows as if the scroll bar were shown, so that it does not blink;
    // the cells leave it that room, measured as the list measures it.
    int frameAroundContents = 0;
    if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this)) {
        QStyleOption option;
        option.initFrom(this);
        frameAroundContents = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    }
    const int scrollBar = qMax(kScrollBarRoom, style()->pixelMetric(QStyle::PM_ScrollBarExtent,
                                                                    nullptr, verticalScrollBar()) +
                                                   frameAroundContents);
    // The scroll bar's room is taken off whether or not the bar is showing, so the cell edge does
    // not depend on it.
    const int available = width() - 2 * frameWidth() - scrollBar;
    // The room the list keeps for the scroll bar is the right margin when there is none.
    const int centre = qMax(0, (available - kMaxWidth) / 2);
    const QMargins margins(centre + kOuterMargin, 0, centre, 0);
    // This width is shared among the columns. With, say, 4 columns, a gap of 8 and 500 usable
    // pixels, the edge is (500 - 32 - 1) / 4 = 116, and the row takes 4 * 124 = 496. In a very
    // narrow view the edge stops at kMinimumEdge and fewer cells fit in a row.
    const int usable = available - margins.left() - margins.right();
    // Spacing goes around every cell, so neighbours are kGap apart; one pixel spare against
    // rounding.
    const int edge = qMax(kMinimumEdge, (usable - kColumns * kGap - 1) / kColumns);
    // New margins resize the viewport, which can lead back here through resizeEvent(). Setting
    // them only when they differ brings that to an end.
    if (viewportMargins() != margins) {
        setViewportMargins(margins);
    }
    // A new edge changes the delegate's size hint, so the items must be laid out again. The scroll
    // step follows it at a third of a row: (116 + 8) / 3 gives 41 pixels.
    if (edge != delegate_->cellEdge()) {
        delegate_->setCellEdge(edge);
        verticalScrollBar()->setSingleStep((edge + kGap) / 3);
        scheduleDelayedItemsLayout();
    }
}

void FavoriteGridView::resizeEvent(QResizeEvent *event) {
    // Comes before the base class, so that its own layout work finds the new edge.
    layoutCells();
    QListView::resizeEvent(event);
}

// Sets the row that the delegate shades, with -1 for none, and repaints only when it changes.
void FavoriteGridView::setPressedRow(int row) {
    if (delegate_->pressedRow() != row) {
        delegate_->setPressedRow(row);
        viewport()->update();
    }
}

void FavoriteGridView::keyPressEvent(QKeyEvent *event) {
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        // With no current cell the key is still consumed and does not reach the list's own
        // handling.
        if (current.isValid()) {
            emit stationActivated(current.row());
        }
        event->accept();
        return;
    }
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey && current.isValid()) {
        // visualRect() is in viewport coordinates, so the point is mapped from the viewport. The
        // menu is asked for at the middle of the cell's lower edge.
        const QRect rect = visualRect(current);
        emit groupMenuRequested(current.row(),
                                viewport()->mapToGlobal(QPoint(rect.center().x(), rect.bottom())));
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void FavoriteGridView::mousePressEvent(QMouseEvent *event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Remembers where a left click began; another button or a press between cells gives -1.
    // mouseReleaseEvent() compares against it.
    pressRow_ = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    setPressedRow(pressRow_);
    QListView::mousePressEvent(event);
}

void FavoriteGridView::mouseReleaseEvent(QMouseEvent *event) {
    // Taken and cleared before the base class runs, so the press is over whatever the release
    // leads to.
    const int pressed = pressRow_;
    pressRow_ = -1;
    setPressedRow(-1);
    QListView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // A click counts only when the left button is released over the cell it was pressed on. The
    // signal goes out last, after the view has finished with the event.
    if (event->button() == Qt::LeftButton && pressed >= 0 && index.isValid() &&
        index.row() == pressed) {
        emit stationActivated(pressed);
    }
}

void FavoriteGridView::leaveEvent(QEvent *event) {
    // Removes only the shading; pressRow_ keeps its value, so coming back to the same cell before
    // the release still counts as a click.
    setPressedRow(-1);
    QListView::leaveEvent(event);
}

void FavoriteGridView::contextMenuEvent(QContextMenuEvent *event) {
    // Without a request for this event no signal is sent.
    if (const auto request = groupMenuRequest(*this, *event)) {
        emit groupMenuRequested(request->row, request->globalPos);
    }
}
