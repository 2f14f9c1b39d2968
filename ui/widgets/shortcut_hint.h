#pragma once

#include <QKeySequence>
#include <QString>

/// A control's tooltip followed by its keyboard shortcut in the platform's words, as desktop
/// programs show it: "Play / Pause (Space)".
[[nodiscard]] inline QString withShortcut(const QString &tip, const QKeySequence &keys) {
    if (keys.isEmpty()) {
        return tip;
    }
    return tip + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QLatin1Char(')');
}
