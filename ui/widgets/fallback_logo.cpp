/*
 * Draws a placeholder from a background shape and one icon-font glyph. The static paint() does all
 * the drawing and restores the painter's state, so it can be used in the middle of other painting;
 * the widget adds a fixed square size and a corner radius to it.
 */
#include "ui/widgets/fallback_logo.h"

#include "ui/widgets/material_icons.h"

#include <QPainter>
#include <QPainterPath>

FallbackLogo::FallbackLogo(int edge, QWidget *parent) : QWidget(parent), edge_(edge) {
    setObjectName(QStringLiteral("fallback-logo"));
    setFixedSize(edge, edge);
}

void FallbackLogo::setEdge(int edge) {
    if (edge_ == edge) {
        return;
    }
    edge_ = edge;
    setFixedSize(edge, edge);
    update();
}

void FallbackLogo::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

QSize FallbackLogo::sizeHint() const {
    return {edge_, edge_};
}

void FallbackLogo::paint(QPainter &painter, const QRectF &rect, qreal cornerRadius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kBackground));
    if (cornerRadius > 0) {
        painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    } else {
        painter.drawRect(rect);
    }
    // Half the shorter side, and at least 1 because a font needs a positive pixel size: a rect of
    // 56 by 40 gives a 20-pixel glyph.
    const int glyphPixels = qMax(1, qRound(qMin(rect.width(), rect.height()) / 2));
    painter.setFont(MaterialIcons::font(glyphPixels));
    painter.setPen(QColor(kIcon));
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(MaterialIcons::kRadio)));
    painter.restore();
}

void FallbackLogo::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paint(painter, rect(), cornerRadius_);
}
