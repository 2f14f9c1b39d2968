#pragma once

#include <QAbstractButton>

/// One destination of the bottom navigation bar: an icon in a pill-shaped indicator above its
/// label. Checked means selected.
class NavigationDestination : public QAbstractButton {
    Q_OBJECT

public:
    NavigationDestination(char16_t glyph, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    [[nodiscard]] QFont labelFont(bool selected) const;

    char16_t glyph_;
    bool keyboardFocus_ = false;
};
