/*
 * Stateless helpers for a row delegate's painting: two tests read the style option to tell where
 * the pointer and the keyboard are, and the rest mix or draw the matching highlight. The drawing
 * ones leave their pen and brush set on the painter, so later drawing must set its own.
 */
#include "ui/widgets/row_states.h"

#include "ui/widgets/radio_theme.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace rowstates {

QColor layer(QRgb color, int alpha) {
    QColor tinted(color);
    tinted.setAlpha(alpha);
    return tinted;
}

bool cursorInside(const QStyleOptionViewItem &option, const QRect &area) {
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    if (!view || !(option.state & QStyle::State_MouseOver)) {
        return false;
    }
    // The hover flag covers the whole row; the live cursor position, mapped to viewport
    // coordinates like the row rectangles, narrows it to `area`.
    return area.contains(view->viewport()->mapFromGlobal(QCursor::pos()));
}

bool keyboardCurrent(const QStyleOptionViewItem &option) {
    return (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
}

void paintButtonHover(QPainter &painter, const QStyleOptionViewItem &option, const QRect &button,
                      const QRect &circle, QRgb color) {
    if (!cursorInside(option, button)) {
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(layer(color, kHoverAlpha));
    painter.drawEllipse(circle);
}

void paintFocusRing(QPainter &painter, const QRectF &ring, qreal radius) {
    painter.setPen(QPen(QColor(RadioTheme::kPrimary), kFocusRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(ring, radius, radius);
}

} // namespace rowstates
