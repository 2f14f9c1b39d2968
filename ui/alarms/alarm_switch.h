#pragma once

#include "ui/widgets/toggle_switch.h"

/// The switch of an alarm row: it takes the keyboard focus itself, and shows it with a ring
/// around its track.
class AlarmSwitch : public ToggleSwitch {
    Q_OBJECT

public:
    explicit AlarmSwitch(QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
