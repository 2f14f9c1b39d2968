#pragma once

#include <QWidget>

class QPainter;

/// The placeholder logo: a light blue square with a radio in the middle, half the edge long.
class FallbackLogo : public QWidget {
    Q_OBJECT

public:
    static constexpr QRgb kBackground = 0xE1F3FF;
    static constexpr QRgb kIcon = 0x4F93F6;

    explicit FallbackLogo(int edge, QWidget *parent = nullptr);

    [[nodiscard]] int edge() const { return edge_; }
    void setEdge(int edge);
    /// Rounds the square's corners; 0 draws sharp ones.
    void setCornerRadius(qreal radius);

    [[nodiscard]] QSize sizeHint() const override;

    /// Paints the placeholder into `rect`; list delegates draw it without a widget.
    static void paint(QPainter &painter, const QRectF &rect, qreal cornerRadius = 0);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int edge_;
    qreal cornerRadius_ = 0;
};
