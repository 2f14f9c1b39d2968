#pragma once

#include <QString>
#include <QWidget>

/// One line of text that is scaled down to fit its width rather than cut off.
class FittingLabel : public QWidget {
    Q_OBJECT

public:
    explicit FittingLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] const QString &text() const { return text_; }
    void setAlignment(Qt::Alignment alignment);

    /// The text at its natural size.
    [[nodiscard]] QSize sizeHint() const override;
    /// The text at half its size, the smallest it gets.
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};
