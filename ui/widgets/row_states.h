#pragma once

#include <QColor>
#include <QRect>

class QPainter;
class QStyleOptionViewItem;

/// The state layers that the list rows' delegates share (Material): the tint of a row or button
/// under the pointer, and the look of the row the keys act on.
namespace rowstates {

/// The alpha of the hover layer.
inline constexpr int kHoverAlpha = 20;
inline constexpr int kFocusRingWidth = 2;

/// `color` at `alpha`: a state layer over a row or a button.
[[nodiscard]] QColor layer(QRgb color, int alpha);
/// The pointer is over `area` of the row that `option` paints.
[[nodiscard]] bool cursorInside(const QStyleOptionViewItem &option, const QRect &area);
/// The row is the current one of a view that has the keyboard focus.
[[nodiscard]] bool keyboardCurrent(const QStyleOptionViewItem &option);
/// While the pointer is over `button`, a round hover layer of `color` fills `circle`.
void paintButtonHover(QPainter &painter, const QStyleOptionViewItem &option, const QRect &button,
                      const QRect &circle, QRgb color);
/// The keyboard's focus ring in the primary colour, stroked along `ring` with corners `radius`
/// round.
void paintFocusRing(QPainter &painter, const QRectF &ring, qreal radius);

} // namespace rowstates
