#pragma once

#include "ui/widgets/form_dialog.h"

class QLabel;
class QSlider;

/// Sets the alarm volume ramp: the starting and ending volume in percent and the seconds
/// between two steps of 10 %. The values come in as stored and are shown clamped (start
/// 10..100, end start..100, seconds 10..60); the ending slider hides while the start is 100.
class AlarmFadeDialog : public FormDialog {
    Q_OBJECT

public:
    AlarmFadeDialog(int start, int end, int seconds, QWidget *parent = nullptr);

    [[nodiscard]] int start() const { return start_; }
    [[nodiscard]] int end() const { return end_; }
    [[nodiscard]] int seconds() const { return seconds_; }

private:
    void setStart(int start);
    void setEnd(int end);
    void setSeconds(int seconds);
    void rebuild();

    int start_;
    int end_;
    int seconds_;
    QLabel *startLabel_;
    QSlider *startSlider_;
    QLabel *endLabel_;
    QSlider *endSlider_;
    QLabel *secondsLabel_;
    QSlider *secondsSlider_;
};
