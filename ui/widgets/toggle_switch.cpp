/*
 * Paints a switch and turns clicks into requests while its checked state stays put. A click
 * reaches nextCheckState(), which does nothing, and then emits toggleRequested(); the picture
 * changes sides only when the owner calls setChecked(). Hover and press affect only the painting.
 */
#include "ui/widgets/toggle_switch.h"

#include "ui/widgets/radio_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr QSize kTrack(52, 32);
constexpr qreal kOnThumb = 24;
constexpr qreal kOffThumb = 16;
constexpr qreal kOutlineWidth = 2;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The state has not flipped when clicked() arrives, so its negation is the state being asked
    // for.
    connect(this, &QAbstractButton::clicked, this, [this] { emit toggleRequested(!isChecked()); });
}

QSize ToggleSwitch::sizeHint() const {
    return kTrack;
}

void ToggleSwitch::nextCheckState() {
    // The owner sets the state once the change has been made.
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
    const QRectF track =
        QRectF(QPointF(0, 0), QSizeF(kTrack))
            .translated((width() - kTrack.width()) / 2.0, (height() - kTrack.height()) / 2.0);
    const qreal radius = track.height() / 2;
    const QColor primary(RadioTheme::kPrimary);
    const bool on = isChecked();

    // Track: filled when on, an outline on a clear track when off.
    const QRectF outlined = track.adjusted(kOutlineWidth / 2, kOutlineWidth / 2, -kOutlineWidth / 2,
                                           -kOutlineWidth / 2);
    painter.setPen(QPen(primary, kOutlineWidth));
    painter.setBrush(on ? QBrush(primary) : QBrush(Qt::transparent));
    painter.drawRoundedRect(outlined, radius - kOutlineWidth / 2, radius - kOutlineWidth / 2);

    // These are diameters; an off thumb grows from 16 to 24 while pressed. In a track starting at
    // x = 0 the centre lies at 16 when off and at 52 - 16 = 36 when on.
    const qreal thumb = on || isDown() ? kOnThumb : kOffThumb;
    const qreal centerX = on ? track.right() - radius : track.left() + radius;
    const QPointF center(centerX, track.center().y());
    if (hovered_ || isDown()) {
        QColor halo = on ? primary : QColor(RadioTheme::kOnSurface);
        halo.setAlphaF(isDown() ? 0.12F : 0.08F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        // With a radius of 16 - 2 = 14 the halo reaches past even the large thumb's 12, and it is
        // drawn first so that the thumb covers its middle.
        painter.drawEllipse(center, radius - 2, radius - 2);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? QColor(RadioTheme::kSurface) : QColor(RadioTheme::kOutline));
    painter.drawEllipse(center, thumb / 2, thumb / 2);
}
