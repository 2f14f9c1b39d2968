#pragma once

#include <QStringList>

class QWidget;

/// What a screen reader could not tell apart among the controls of `root`, a screen or a dialog:
/// every focusable widget shown in it (itself included) without an accessible name, every
/// drop-down, switch or slider whose name is just its current value, and every drop-down whose
/// current entry cannot be read while it is closed (neither its text nor part of its name). One
/// line per control, naming it; empty when each control says what it is and what it is set to. A
/// popup (a menu, a drop-down's list) is read entry by entry, not as a screen, and gives nothing.
[[nodiscard]] QStringList unnamedControls(const QWidget *root);
