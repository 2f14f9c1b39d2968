/*
 * Paints a checkable button as an icon inside a pill with a label below, and handles its keyboard
 * use. The rail flag picks the indicator width and paddings, which the size hints and the painting
 * both read, so the two stay in step. Return and Enter click the button, while arrow keys only
 * move focus to a neighbour under the same parent. The reason focus arrived with is remembered so
 * that paintEvent() draws a focus ring for keyboard users only.
 */
#include "ui/shell/navigation_destination.h"

#include "ui/widgets/material_icons.h"
#include "ui/widgets/radio_theme.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kIndicatorWidth = 64;
constexpr int kRailIndicatorWidth = 56;
constexpr int kIndicatorHeight = 32;
constexpr int kIconSize = 24;
constexpr int kTopPadding = 12;
constexpr int kRailTopPadding = 4;
constexpr int kLabelGap = 4;
constexpr int kBottomPadding = 12;
constexpr int kRailBottomPadding = 4;
constexpr int kSidePadding = 6;
// The label may use all but a hair of the width when space is short.
constexpr int kMinimumSidePadding = 2;

} // namespace

NavigationDestination::NavigationDestination(char16_t glyph, QWidget *parent)
    : QAbstractButton(parent), glyph_(glyph) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which the hover layer relies on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NavigationDestination::setRail(bool rail) {
    if (rail_ != rail) {
        rail_ = rail;
        // The form changes both the width and height hints, so the parent layout has to ask again.
        updateGeometry();
        update();
    }
}

int NavigationDestination::indicatorWidth() const {
    return rail_ ? kRailIndicatorWidth : kIndicatorWidth;
}

int NavigationDestination::topPadding() const {
    return rail_ ? kRailTopPadding : kTopPadding;
}

int NavigationDestination::bottomPadding() const {
    return rail_ ? kRailBottomPadding : kBottomPadding;
}

QFont NavigationDestination::labelFont(bool selected) const {
    QFont font = this->font();
    font.setPixelSize(RadioTheme::kNavigationLabelPixels);
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    return font;
}

QSize NavigationDestination::sizeHint() const {
    // Measured in the selected weight, the wider one, so selecting never clips the label.
    const QFontMetrics metrics(labelFont(true));
    const int labelWidth = metrics.horizontalAdvance(text());
    // With a 50 pixel label the bar form wins by its indicator: 64 + 2 * 6 = 76. A 90 pixel label
    // gives 102.
    const int width = qMax(indicatorWidth(), labelWidth) + 2 * kSidePadding;
    // Apart from the text height this adds up to 12 + 32 + 4 + 12 = 60 in the bar and 4 + 32 + 4 +
    // 4 = 44 on the rail.
    const int height =
        topPadding() + kIndicatorHeight + kLabelGap + metrics.height() + bottomPadding();
    return {width, height};
}

QSize NavigationDestination::minimumSizeHint() const {
    const QFontMetrics metrics(labelFont(true));
    const int labelWidth = metrics.horizontalAdvance(text());
    // Only the side padding shrinks, so the label still fits: a 90 pixel label needs at least 94.
    // NavigationBar::fitRail() sizes the rail from this width.
    return {qMax(indicatorWidth(), labelWidth) + 2 * kMinimumSidePadding, sizeHint().height()};
}

void NavigationDestination::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();

    const QRectF indicator((width() - indicatorWidth()) / 2.0, topPadding(), indicatorWidth(),
                           kIndicatorHeight);
    QPainterPath pill;
    // A radius of half the height, 16, rounds the ends into full semicircles.
    pill.addRoundedRect(indicator, kIndicatorHeight / 2.0, kIndicatorHeight / 2.0);
    if (selected) {
        painter.fillPath(pill, QColor(RadioTheme::kNavigationIndicator));
    }
    // State layers: hover 8 %, pressed 12 % of the content colour.
    QColor layer(RadioTheme::kNavigationSelected);
    // Pressed is tested first because a pressed button is normally under the mouse as well. The
    // translucent layer goes over the selection fill, so both remain visible.
    if (isDown()) {
        layer.setAlphaF(0.12f);
        painter.fillPath(pill, layer);
    } else if (underMouse() && isEnabled()) {
        layer.setAlphaF(0.08f);
        painter.fillPath(pill, layer);
    }
    if (keyboardFocus_ && hasFocus()) {
        painter.setPen(QPen(QColor(RadioTheme::kPrimary), 2));
        // The ring lies 2 pixels outside the pill, and its radius grows by the same 2 to 18 so the
        // curves stay parallel.
        painter.drawRoundedRect(indicator.adjusted(-2, -2, 2, 2), kIndicatorHeight / 2.0 + 2,
                                kIndicatorHeight / 2.0 + 2);
    }

    const QColor content(selected ? RadioTheme::kNavigationSelected
                                  : RadioTheme::kNavigationUnselected);
    // In the bar the pill's centre is at y = 12 + 16 = 28, which puts the 24 pixel icon's top at
    // 16.
    const QRect iconRect(static_cast<int>(indicator.center().x()) - kIconSize / 2,
                         static_cast<int>(indicator.center().y()) - kIconSize / 2, kIconSize,
                         kIconSize);
    MaterialIcons::icon(glyph_, content).paint(&painter, iconRect);

    // Drawn in the actual weight, although the size hints always assume the selected one.
    const QFont font = labelFont(selected);
    painter.setFont(font);
    painter.setPen(content);
    const QFontMetrics metrics(font);
    const QRect labelRect(0, topPadding() + kIndicatorHeight + kLabelGap, width(),
                          metrics.height());
    painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop, text());
}

void NavigationDestination::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        click();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // In the bar, Up and Down have no neighbour to reach and get the base class's handling; on
        // the rail they fall through to the arrow code.
        if (!rail_) {
            QAbstractButton::keyPressEvent(event);
            return;
        }
        [[fallthrough]];
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Arrow keys walk along the bar, as in a tab bar; on the rail, up and down too.
        const bool vertical = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
        // The inequality flips the direction for right-to-left layouts: there Right gives true !=
        // true, so it moves backward and Left moves forward.
        const bool forward = vertical ? event->key() == Qt::Key_Down
                                      : (event->key() == Qt::Key_Right) != isRightToLeft();
        QWidget *next = forward ? nextInFocusChain() : previousInFocusChain();
        // Past either end the focus chain leads to some other widget, so the cast or the parent
        // test fails and focus stays put; the walk doesn't wrap around. The selection is unchanged
        // until the focused destination is clicked.
        if (auto *sibling = qobject_cast<NavigationDestination *>(next);
            sibling && sibling->parent() == parent()) {
            // Passing a Tab reason makes the sibling's focusInEvent() count this as keyboard focus
            // and show its ring.
            sibling->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        }
        return;
    }
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void NavigationDestination::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange) {
        // The hints are measured from the widget's font, so a new font makes the layout's cached
        // sizes stale.
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

void NavigationDestination::focusInEvent(QFocusEvent *event) {
    // Focus from a mouse click has another reason and clears the flag, so no ring appears.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason ||
                     event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void NavigationDestination::focusOutEvent(QFocusEvent *event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}
