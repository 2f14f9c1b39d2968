#pragma once

#include <QWidget>

class ElidedText;
class FittingLabel;
class QHBoxLayout;
class QLabel;

/// One row of a settings list: a title, an optional subtitle and a trailing control in a box of
/// a given width on the right. A tappable row is one control for the keyboard and the mouse
/// (Tab reaches it, Space or Enter runs it) and shows hover and focus; a switch in it does the
/// same as the row.
class SettingsRow : public QWidget {
    Q_OBJECT

public:
    enum class Title { Wrap, SingleLine, Fit };
    /// `subtitleLines`: 0 for no subtitle, -1 for one that wraps freely, else the lines shown
    /// before an ellipsis.
    SettingsRow(const QString &objectName, Title title, int subtitleLines,
                QWidget *parent = nullptr);

    void setTitle(const QString &title);
    [[nodiscard]] QString title() const;
    /// Hidden while empty.
    void setSubtitle(const QString &subtitle);
    [[nodiscard]] QString subtitle() const;
    /// Puts `control` in the trailing box, right-aligned or, with `fill`, across the box.
    void setTrailing(QWidget *control, bool fill = false);
    void setTrailingWidth(int width);
    [[nodiscard]] QWidget *trailingBox() const { return trailing_; }
    void setTappable(bool tappable);

signals:
    /// The row was tapped, or Space or Enter was pressed on it.
    void activated();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QLabel *titleLabel_ = nullptr;
    FittingLabel *fittingTitle_ = nullptr;
    QLabel *subtitleLabel_ = nullptr;
    ElidedText *elidedSubtitle_ = nullptr;
    QWidget *trailing_;
    QHBoxLayout *trailingLayout_;
    bool tappable_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
};
