/*
 * Draws a segment that sweeps left to right in an endless 1.6 s loop. The animation's value runs
 * from 0 to 1, each change schedules a repaint, and paintEvent works out the segment from that
 * value and the widget's size.
 */
#include "ui/widgets/indeterminate_progress_bar.h"

#include "ui/widgets/radio_theme.h"

#include <QPainter>

namespace {

constexpr int kHeight = 4;
constexpr int kCycleMs = 1600;

} // namespace

IndeterminateProgressBar::IndeterminateProgressBar(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("progress"));
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(kCycleMs);
    animation_.setLoopCount(-1);
    animation_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize IndeterminateProgressBar::sizeHint() const {
    return {100, kHeight};
}

QSize IndeterminateProgressBar::minimumSizeHint() const {
    return {0, kHeight};
}

void IndeterminateProgressBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(RadioTheme::kPrimaryContainer));
    // The segment grows from the left edge, runs across and leaves at the right edge.
    const double t = animation_.currentValue().toDouble();
    const double w = width();
    // The head runs on to 1.4 widths so that the tail can reach the right edge. At width 100, t =
    // 0.5 gives a segment from 30 to 70; t = 0 and t = 1 both give an empty one, so the loop
    // restarts without a visible jump.
    const double head = t * w * 1.4;
    const double tail = qMax(0.0, head - w * 0.4);
    const QRectF segment(QPointF(tail, 0), QPointF(qMin(head, w), height()));
    painter.fillRect(segment, QColor(RadioTheme::kPrimary));
}

void IndeterminateProgressBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    animation_.start();
}

void IndeterminateProgressBar::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    animation_.stop();
}
