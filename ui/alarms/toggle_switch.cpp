/*
 * Paints and tracks a two-state switch on top of QAbstractButton, which keeps the checked, pressed
 * and focus state. Enter and leave events record hovering and ask for a repaint. Painting then
 * works from that state alone, in layers: focus ring, track, hover or press halo, and the thumb on
 * top.
 */
#include "ui/alarms/toggle_switch.h"

#include "ui/shell/radio_theme.h"

#include <QPainter>

namespace {

constexpr int kTrackWidth = 52;
constexpr int kTrackHeight = 32;
// Room around the track for the focus ring.
constexpr int kRingRoom = 4;
constexpr qreal kThumbOn = 24;
constexpr qreal kThumbOff = 16;
constexpr qreal kOutline = 2;
constexpr int kHoverAlpha = 20;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const {
    // The ring's room goes on both sides: 52 + 8 by 32 + 8 makes 60 by 40 pixels.
    return {kTrackWidth + 2 * kRingRoom, kTrackHeight + 2 * kRingRoom};
}

void ToggleSwitch::enterEvent(QEnterEvent *event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToggleSwitch::leaveEvent(QEvent *event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ToggleSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track((width() - kTrackWidth) / 2.0, (height() - kTrackHeight) / 2.0, kTrackWidth,
                       kTrackHeight);
    const qreal radius = kTrackHeight / 2.0;
    const QColor primary(RadioTheme::kPrimary);
    const bool on = isChecked();
    const qreal opacity = isEnabled() ? 1.0 : 0.38;
    // Applies to all the drawing that follows, so a disabled switch fades as a whole.
    painter.setOpacity(opacity);

    if (hasFocus()) {
        painter.setPen(QPen(QColor(RadioTheme::kOnPrimary), 2));
        painter.setBrush(Qt::NoBrush);
        // The path runs 3 pixels outside the track and the pen is 2 wide, so the ring covers 2 to
        // 4 pixels out and just fits the room kept for it.
        const qreal out = kRingRoom - 1;
        painter.drawRoundedRect(track.adjusted(-out, -out, out, out), radius + out, radius + out);
    }

    painter.setPen(QPen(primary, kOutline));
    painter.setBrush(on ? QBrush(primary) : QBrush(Qt::transparent));
    // A pen is centred on its path; moving the path in by half the pen keeps the outline within
    // the track.
    const qreal half = kOutline / 2;
    painter.drawRoundedRect(track.adjusted(half, half, -half, -half), radius - half, radius - half);

    // The small thumb of the off state grows to the full size while the switch is held down.
    const qreal thumb = on || isDown() ? kThumbOn : kThumbOff;
    // In a widget 60 wide the track spans 4 to 56, so the centre sits at 20 when off and 40 when
    // on.
    const qreal centreX = on ? track.right() - radius : track.left() + radius;
    const QPointF centre(centreX, track.center().y());
    if (hovered_ || isDown()) {
        QColor layer = on ? primary : QColor(RadioTheme::kOnSurface);
        layer.setAlpha(kHoverAlpha);
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer);
        painter.drawEllipse(centre, radius + 4, radius + 4);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? QColor(RadioTheme::kSurface) : QColor(RadioTheme::kOutline));
    painter.drawEllipse(centre, thumb / 2, thumb / 2);
}
