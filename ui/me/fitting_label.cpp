/*
 * Paints one line of text and shrinks its font when the widget is too narrow. The size hints offer
 * a layout the range between natural and half width, and paintEvent() picks the font for the width
 * it really got, with the same lower bound.
 */
#include "ui/me/fitting_label.h"

#include "ui/widgets/fit_text.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal kMinimumScale = 0.5;

} // namespace

FittingLabel::FittingLabel(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FittingLabel::setText(const QString &text) {
    if (text_ == text) {
        return;
    }
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void FittingLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QSize FittingLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text_) + 1, metrics.height()};
}

QSize FittingLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    // Only the width shrinks; the height stays that of the full font. A text 101 pixels wide gives
    // 50.5, rounded up to 51, plus 1, so 52.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) * kMinimumScale)) + 1,
            metrics.height()};
}

void FittingLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(fontToFit(font(), text_, width(), kMinimumScale));
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), static_cast<int>(alignment_) | Qt::TextSingleLine, text_);
}
