#pragma once

#include <QFrame>

class IconView;
class QHBoxLayout;
class QLabel;
class QPushButton;

/// A banner across the screen: an icon, a message that wraps, and text buttons at its end.
class StatusBanner : public QFrame {
    Q_OBJECT

public:
    StatusBanner(char16_t glyph, QRgb iconColor, QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] QString text() const;
    /// Adds a text button named `objectName` at the end; the caller sets its text.
    QPushButton *addButton(const QString &objectName);

private:
    IconView *icon_;
    QLabel *label_;
    QHBoxLayout *buttons_;
};
