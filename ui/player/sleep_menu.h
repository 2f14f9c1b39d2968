#pragma once

#include <QMenu>

/// The sleep-timer menu: "Cancel timer", then stopping in 15 to 90 minutes. Choosing an entry
/// emits chosen() with its minutes (0 cancels); closing it without a choice does nothing.
class SleepMenu : public QMenu {
    Q_OBJECT

public:
    static constexpr int kEntryHeight = 48;

    explicit SleepMenu(QWidget *parent = nullptr);

    /// Writes the entries' texts in the menu's current language.
    void retranslate();

signals:
    void chosen(int minutes);
};
