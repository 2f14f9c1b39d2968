#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

/// The top app bar: the page title and icon buttons for the page's actions.
class AppBar : public QWidget {
    Q_OBJECT

public:
    explicit AppBar(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    [[nodiscard]] QString title() const;
    /// Appends an icon button named `objectName`; the caller sets its tooltip.
    QToolButton *addAction(char16_t glyph, const QString &objectName);

private:
    QLabel *title_;
    QHBoxLayout *actions_;
};
