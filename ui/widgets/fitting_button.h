#pragma once

#include <QPushButton>

/// A push button whose label shrinks to fit the button's width instead of being cut off or
/// wrapped, so that equal-width buttons keep long translations on one line.
class FittingButton : public QPushButton {
    Q_OBJECT

public:
    explicit FittingButton(QWidget *parent = nullptr);

    /// Room for a few letters; the label shrinks below the natural width.
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
