#pragma once

#include <QColor>
#include <QIconEngine>

/// Paints one glyph of the Material Icons font at any size and device pixel ratio.
class MaterialIconEngine : public QIconEngine {
public:
    MaterialIconEngine(char16_t glyph, QColor normal, QColor active);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    [[nodiscard]] QIconEngine *clone() const override;
    [[nodiscard]] QString key() const override;

private:
    [[nodiscard]] QColor colorFor(QIcon::Mode mode) const;

    char16_t glyph_;
    QColor normal_;
    QColor active_;
};
