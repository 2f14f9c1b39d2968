#pragma once

#include <QPushButton>

/// A button that shows the value it sets and opens a way to change it, such as the alarm
/// editor's time. Its accessible name says what it sets ("Time"); a screen reader reads the value
/// it shows as its text (ValueButtonAccessible), so the name never has to carry the value.
class ValueButton : public QPushButton {
    Q_OBJECT

public:
    explicit ValueButton(QWidget *parent = nullptr);
};
