/*
 * Adds a focus ring to the base switch: sizeHint reserves room around the track, and paintEvent
 * draws the ring in that room while the switch has the focus.
 */
#include "ui/alarms/alarm_switch.h"

#include "ui/widgets/radio_theme.h"

#include <QPainter>

namespace {

// Room around the track for the focus ring.
constexpr int kRingRoom = 4;
constexpr qreal kRingWidth = 2;

} // namespace

AlarmSwitch::AlarmSwitch(QWidget *parent) : ToggleSwitch(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

QSize AlarmSwitch::sizeHint() const {
    return ToggleSwitch::sizeHint() + QSize(2 * kRingRoom, 2 * kRingRoom);
}

void AlarmSwitch::paintEvent(QPaintEvent *event) {
    ToggleSwitch::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The base class's hint is the size without the ring's room; this class's own hint would put
    // the ring too far out.
    const QSizeF track = ToggleSwitch::sizeHint();
    // The outline lies 4 - 1 = 3 pixels outside the track, so the 2-pixel stroke covers 2 to 4
    // pixels: a gap of 2 remains and the stroke ends at the reserved edge.
    const QRectF ring =
        QRectF(QPointF((width() - track.width()) / 2.0, (height() - track.height()) / 2.0), track)
            .adjusted(-kRingRoom + kRingWidth / 2, -kRingRoom + kRingWidth / 2,
                      kRingRoom - kRingWidth / 2, kRingRoom - kRingWidth / 2);
    painter.setPen(QPen(QColor(RadioTheme::kOnPrimary), kRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
}
