#pragma once

#include <QFrame>
#include <QTimer>

#include <chrono>

class QLabel;

/// A short message floating above the bottom of its parent that closes by itself. Showing a
/// new message replaces the one on screen.
class SnackBar : public QFrame {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};

    explicit SnackBar(QWidget *parent);

    void showMessage(const QString &text, std::chrono::milliseconds duration = kDefaultDuration);
    [[nodiscard]] QString text() const;
    /// Distance kept from the parent's bottom edge, so the bar sits above the navigation bar.
    void setBottomOffset(int offset);

signals:
    /// The bar appeared or went away; floating buttons make room for it.
    void shownChanged(bool shown);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QLabel *label_;
    QTimer hideTimer_;
    int bottomOffset_ = 0;
};
