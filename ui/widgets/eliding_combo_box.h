#pragma once

#include <QComboBox>

/// A combo box whose shown choice is cut with an ellipsis when it is wider than the box, so a
/// long name never pushes the controls beside it away; its arrow is the icon font's.
class ElidingComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit ElidingComboBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
