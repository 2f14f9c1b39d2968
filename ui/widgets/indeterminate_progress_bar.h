#pragma once

#include <QVariantAnimation>
#include <QWidget>

/// A thin bar across the screen with a segment that keeps moving: work is running, its length
/// unknown. It animates only while shown.
class IndeterminateProgressBar : public QWidget {
    Q_OBJECT

public:
    explicit IndeterminateProgressBar(QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation animation_;
};
