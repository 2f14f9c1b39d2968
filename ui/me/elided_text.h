#pragma once

#include <QString>
#include <QWidget>

/// Text that wraps onto at most a given number of lines and ends with an ellipsis when it needs
/// more.
class ElidedText : public QWidget {
    Q_OBJECT

public:
    explicit ElidedText(int maxLines, QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] const QString &text() const { return text_; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /// The lines shown at `width`, the last one elided when the text goes on.
    [[nodiscard]] QStringList linesFor(int width) const;

    QString text_;
    int maxLines_;
};
