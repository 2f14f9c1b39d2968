#pragma once

#include <QAbstractButton>

/// An on/off switch in the theme's colours: a track with a thumb that sits right when on. Space
/// toggles it; the keyboard focus draws a ring around the track.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool hovered_ = false;
};
