/*
 * Draws station rows in layers and answers their tool tips. Painting runs from the background
 * tints to the logo, two lines of text and the trailing button, with the station's data read
 * through the index from the model's roles. Painting and tool tips share the same rectangle
 * helpers, so a changed offset moves a picture and its active area together. The setters only
 * store state for later paint and tool tip calls; they repaint nothing, so the caller has to
 * update the view.
 */
#include "ui/stations/station_row_delegate.h"

#include "base/l10n/l10n.h"
#include "core/artwork/station_artwork_cache.h"
#include "ui/stations/station_list_model.h"
#include "ui/widgets/fallback_logo.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/radio_theme.h"
#include "ui/widgets/row_states.h"
#include "ui/widgets/station_logo_images.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr int kPadding = 16;
// Side of the trailing button's square, used for the heart and for the drag handle alike.
constexpr int kFavoriteButton = 48;
constexpr int kFavoriteIcon = 24;
constexpr int kTrailingMargin = 8;
// Used for drawing the name and again for measuring it in helpEvent; both must use one size, or
// the full-name tip would no longer match what was cut.
constexpr int kNamePixels = 16;
constexpr int kSubtitlePixels = 14;
constexpr int kLineGap = 2;
// Material state layers over the row.
constexpr qreal kFocusRingRadius = 8;
constexpr int kPressedAlpha = 31;
// Material Icons "drag_handle".
constexpr char16_t kDragHandleGlyph = 0xe25d;

} // namespace

StationRowDelegate::StationRowDelegate(StationLogoImages *images, QObject *parent)
    : QStyledItemDelegate(parent), images_(images) {
}

void StationRowDelegate::setShowFavorite(bool show) {
    showFavorite_ = show;
}

void StationRowDelegate::setShowDragHandle(bool show) {
    showDragHandle_ = show;
}

void StationRowDelegate::setDragHandleToolTip(const QString &text) {
    dragHandleToolTip_ = text;
}

void StationRowDelegate::setPressedRow(int row) {
    pressedRow_ = row;
}

// Centres the logo vertically: in a 72-pixel row (72 - 48) / 2 leaves 12 pixels above and below
// it.
QRect StationRowDelegate::logoRect(const QRect &row) {
    return {row.left() + kPadding, row.top() + (row.height() - kLogoSize) / 2, kLogoSize,
            kLogoSize};
}

// QRect::right() is the last pixel inside the row, hence the + 1. A row from 0, 400 wide, has
// right() 399, so the button starts at 399 - 8 - 48 + 1 = 344, ends at 391 and leaves 8 pixels
// free.
QRect StationRowDelegate::favoriteRect(const QRect &row) {
    return {row.right() - kTrailingMargin - kFavoriteButton + 1,
            row.top() + (row.height() - kFavoriteButton) / 2, kFavoriteButton, kFavoriteButton};
}

// The text takes what the logo and the trailing button leave. In a row from 0, 400 wide, it starts
// at 63 + 1 + 16 = 80; with a button it is 336 - 80 = 256 wide, without one 383 - 80 = 303. A row
// too narrow for both gets width 0, never a negative one.
QRect StationRowDelegate::textRect(const QRect &row) const {
    const int left = logoRect(row).right() + 1 + kPadding;
    const int right =
        hasTrailing() ? favoriteRect(row).left() - kTrailingMargin : row.right() - kPadding;
    return {left, row.top(), qMax(0, right - left), row.height()};
}

// Every row has the same height, whatever its data. The width, 16 * 2 + 48 + 48 = 128, counts no
// text, since names are elided to fit.
QSize StationRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    return {kPadding * 2 + kLogoSize + kFavoriteButton, kRowHeight};
}

void StationRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;

    const bool keyboardCurrent = rowstates::keyboardCurrent(option);
    int alpha = 0;
    // Pressed wins over hover, so one state layer at most is drawn, and a row that is neither
    // keeps alpha 0.
    if (index.row() == pressedRow_) {
        alpha = kPressedAlpha;
    } else if (option.state & QStyle::State_MouseOver) {
        alpha = rowstates::kHoverAlpha;
    }
    if (keyboardCurrent) {
        // The row the keys act on stands out from a row the pointer merely passes over: a
        // tinted fill and a ring in the primary colour, which a hovered row never has.
        painter->fillRect(row, QColor(RadioTheme::kPrimaryContainer));
    }
    // Drawn after the keyboard fill so that hover and press still show on the current row.
    if (alpha > 0) {
        painter->fillRect(row, rowstates::layer(RadioTheme::kOnSurface, alpha));
    }
    if (keyboardCurrent) {
        // Half the ring's width plus one pixel, so a stroke centred on this rectangle stays a
        // pixel clear of the row's edge and is not clipped there.
        const qreal inset = rowstates::kFocusRingWidth / 2.0 + 1;
        rowstates::paintFocusRing(*painter, QRectF(row).adjusted(inset, inset, -inset, -inset),
                                  kFocusRingRadius);
    }

    paintLogo(*painter, logoRect(row), index.data(StationListModel::LogoUrlRole).toString());

    const QRect text = textRect(row);
    QFont nameFont = option.font;
    nameFont.setPixelSize(kNamePixels);
    QFont subtitleFont = option.font;
    subtitleFont.setPixelSize(kSubtitlePixels);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    // The two lines are centred as one block. With heights of 20 and 17, for example, the block is
    // 20 + 2 + 17 = 39 and starts (72 - 39) / 2 = 16 pixels below the row's top.
    const int block = nameMetrics.height() + kLineGap + subtitleMetrics.height();
    const int top = row.top() + (row.height() - block) / 2;

    painter->setFont(nameFont);
    painter->setPen(QColor(RadioTheme::kOnSurface));
    painter->drawText(QRect(text.left(), top, text.width(), nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(StationListModel::NameRole).toString(),
                                             Qt::ElideRight, text.width()));
    painter->setFont(subtitleFont);
    painter->setPen(QColor(RadioTheme::kOnSurfaceVariant));
    painter->drawText(
        QRect(text.left(), top + nameMetrics.height() + kLineGap, text.width(),
              subtitleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        subtitleMetrics.elidedText(index.data(StationListModel::SubtitleRole).toString(),
                                   Qt::ElideRight, text.width()));

    // The handle is tested first, so with both flags set only the handle is drawn; helpEvent keeps
    // the same precedence.
    if (showDragHandle_) {
        paintDragHandle(*painter, option);
    } else if (showFavorite_) {
        paintFavorite(*painter, option, index.data(StationListModel::FavoriteRole).toBool());
    }
    painter->restore();
}

// Draws the logo, or the fallback picture when the URL is not valid or no pixmap came back. The
// cache is asked only for valid URLs.
void StationRowDelegate::paintLogo(QPainter &painter, const QRect &rect, const QString &url) const {
    QPixmap logo;
    if (StationArtworkCache::validUrl(url)) {
        const qreal ratio = painter.device()->devicePixelRatioF();
        // Size and corner radius are requested in device pixels to stay sharp on dense screens: at
        // ratio 1.5 the 48-pixel logo is asked for at 72 with radius 18. Setting the ratio on the
        // result brings it back to 48 logical pixels when drawn.
        logo = images_->pixmap(url, rect.size() * ratio, kLogoRadius * ratio);
        logo.setDevicePixelRatio(ratio);
    }
    if (logo.isNull()) {
        FallbackLogo::paint(painter, rect, kLogoRadius);
        return;
    }
    // Decoded once, corners already cut: a repaint only copies pixels.
    const QSizeF shown = logo.deviceIndependentSize();
    // A logo smaller than its square is centred in it: one shown at 48 by 24 starts 12 pixels
    // lower.
    painter.drawPixmap(QPointF(rect.left() + (rect.width() - shown.width()) / 2,
                               rect.top() + (rect.height() - shown.height()) / 2),
                       logo);
}

// The heart's colour is the same in both states; only the filled or outlined glyph tells a
// favorite. The font and pen set here are undone by the restore at the end of paint.
void StationRowDelegate::paintFavorite(QPainter &painter, const QStyleOptionViewItem &option,
                                       bool favorite) const {
    const QRect button = favoriteRect(option.rect);
    // The second rectangle is 4 pixels smaller on each side, 40 instead of 48.
    rowstates::paintButtonHover(painter, option, button, button.adjusted(4, 4, -4, -4),
                                RadioTheme::kFavoriteHeart);
    painter.setFont(MaterialIcons::font(kFavoriteIcon));
    painter.setPen(QColor(RadioTheme::kFavoriteHeart));
    painter.drawText(
        button, Qt::AlignCenter,
        QString(QChar(favorite ? MaterialIcons::kFavorite : MaterialIcons::kFavoriteBorder)));
}

void StationRowDelegate::paintDragHandle(QPainter &painter,
                                         const QStyleOptionViewItem &option) const {
    const QRect handle = favoriteRect(option.rect);
    rowstates::paintButtonHover(painter, option, handle, handle.adjusted(4, 4, -4, -4),
                                RadioTheme::kOnSurface);
    painter.setFont(MaterialIcons::font(kFavoriteIcon));
    painter.setPen(QColor(RadioTheme::kOnSurfaceVariant));
    painter.drawText(handle, Qt::AlignCenter, QString(QChar(kDragHandleGlyph)));
}

// Checks the trailing button first, then the name. Events other than tool tips, and those over no
// row, go to the base class.
bool StationRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                   const QStyleOptionViewItem &option, const QModelIndex &index) {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // An empty tip text makes QToolTip hide, and the event still counts as handled, so the name's
    // tip does not take over on the handle.
    if (showDragHandle_ && favoriteRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), dragHandleToolTip_, view, favoriteRect(option.rect));
        return true;
    }
    if (showFavorite_ && !showDragHandle_ && favoriteRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(),
                           l10n::tr(view, QStringLiteral("收藏"), QStringLiteral("Favorite")), view,
                           favoriteRect(option.rect));
        return true;
    }
    // The full name, only when the row had to cut it.
    QFont nameFont = option.font;
    nameFont.setPixelSize(kNamePixels);
    const QString name = index.data(StationListModel::NameRole).toString();
    // Compares against the width paint elides to: a 300-pixel name in a 256-pixel text area gets a
    // tip, a 200-pixel one does not.
    if (QFontMetrics(nameFont).horizontalAdvance(name) > textRect(option.rect).width()) {
        QToolTip::showText(event->globalPos(), name, view, option.rect);
        return true;
    }
    // Takes down a tip still showing from another row or from the button.
    QToolTip::hideText();
    return true;
}
