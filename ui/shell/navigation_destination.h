#pragma once

#include <QAbstractButton>

/// One destination of the navigation bar or rail: an icon in a pill-shaped indicator above its
/// label. Checked means selected.
class NavigationDestination : public QAbstractButton {
    Q_OBJECT

public:
    NavigationDestination(char16_t glyph, QWidget *parent = nullptr);

    /// The rail's compact form: a narrower indicator and a tighter height.
    void setRail(bool rail);
    [[nodiscard]] bool isRail() const { return rail_; }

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
    [[nodiscard]] int indicatorWidth() const;
    [[nodiscard]] int topPadding() const;
    [[nodiscard]] int bottomPadding() const;

    char16_t glyph_;
    bool rail_ = false;
    bool keyboardFocus_ = false;
};
