#pragma once

#include <QIcon>
#include <QWidget>

/// A fixed-size icon, painted at the device pixel ratio of wherever it is drawn.
class IconView : public QWidget {
    Q_OBJECT

public:
    IconView(QIcon icon, int size, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon icon_;
    int size_;
};
