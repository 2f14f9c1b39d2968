/*
 * Draws an icon as one character of the icon font, in a colour chosen by the icon mode. The pixmap
 * calls go through paint() on a transparent pixmap, so direct painting and pixmaps share one
 * drawing path; the on/off state is ignored.
 */
#include "ui/widgets/material_icon_engine.h"

#include "ui/widgets/material_icons.h"

#include <QPainter>
#include <QPixmap>

#include <utility>

MaterialIconEngine::MaterialIconEngine(char16_t glyph, QColor normal, QColor active)
    : glyph_(glyph), normal_(normal), active_(active) {
}

void MaterialIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
                               QIcon::State) {
    if (MaterialIcons::family().isEmpty()) {
        return;
    }
    // The shorter side sets the font size: a 40x24 rect gets a 24 pixel font.
    const int side = qMin(rect.width(), rect.height());
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setFont(MaterialIcons::font(side));
    painter->setPen(colorFor(mode));
    painter->drawText(rect, Qt::AlignCenter, QString(QChar(glyph_)));
    painter->restore();
}

QPixmap MaterialIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap MaterialIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                                         qreal scale) {
    QPixmap pixmap(size * scale);
    pixmap.fill(Qt::transparent);
    // For size 24x24 at scale 2 the pixmap has 48x48 pixels, but with the ratio set the painter
    // still works in 24x24 units. It has to be set before the painter opens.
    pixmap.setDevicePixelRatio(scale);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
}

QIconEngine *MaterialIconEngine::clone() const {
    return new MaterialIconEngine(glyph_, normal_, active_);
}

QString MaterialIconEngine::key() const {
    return QStringLiteral("MaterialIconEngine");
}

QColor MaterialIconEngine::colorFor(QIcon::Mode mode) const {
    switch (mode) {
    case QIcon::Disabled: {
        QColor faded = normal_;
        faded.setAlphaF(0.38f);
        return faded;
    }
    case QIcon::Active:
    case QIcon::Selected:
        return active_;
    case QIcon::Normal:
        break;
    }
    return normal_;
}
