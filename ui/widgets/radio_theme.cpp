/*
 * Builds the app's light theme and applies it to the application. radioTheme() pairs a palette
 * made from the RadioTheme colour constants with a fixed style sheet; applyTo() sets the Fusion
 * style first, then the palette, then the style sheet, skipping what is already in place. The
 * sheet spells its colours out as literals, so a colour changed in RadioTheme has to be changed
 * there by hand too. Its rules match widgets by class name, object name or a "role" property,
 * which a widget must carry to get that look.
 */
#include "ui/widgets/radio_theme.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace {

// The QRgb constants have a zero top byte, but QColor(QRgb) ignores it and starts opaque, so the
// alpha set here is the one that counts. 0.38 becomes about 97 of 255, the figure the style sheet
// uses for disabled text.
QColor withAlpha(QRgb rgb, double alpha) {
    QColor color(rgb);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// Roles are first set for all colour groups, then the disabled group is overridden; the other way
// round setAll would wipe out the disabled colours.
QPalette themePalette() {
    using T = RadioTheme;
    QPalette palette;
    const auto setAll = [&palette](QPalette::ColorRole role, const QColor &color) {
        palette.setColor(QPalette::All, role, color);
    };
    // Windows get the pale 0xF3FAFF while item views and text fields get the white Base, so
    // content areas stand out from the page.
    setAll(QPalette::Window, QColor(T::kPageBackground));
    setAll(QPalette::WindowText, QColor(T::kOnSurface));
    setAll(QPalette::Base, QColor(T::kSurface));
    setAll(QPalette::AlternateBase, QColor(T::kSurfaceContainerLow));
    setAll(QPalette::Text, QColor(T::kOnSurface));
    setAll(QPalette::PlaceholderText, QColor(T::kOnSurfaceVariant));
    setAll(QPalette::BrightText, QColor(T::kSurface));
    setAll(QPalette::Button, QColor(T::kSurfaceContainerHigh));
    // The button fill has the same value as kPrimaryContainer, which pairs with this text colour.
    setAll(QPalette::ButtonText, QColor(T::kOnPrimaryContainer));
    setAll(QPalette::Highlight, QColor(T::kPrimary));
    setAll(QPalette::HighlightedText, QColor(T::kOnPrimary));
    setAll(QPalette::Link, QColor(T::kPrimary));
    setAll(QPalette::LinkVisited, QColor(T::kSnackBarBackground));
    // The style sheet's QToolTip rule repeats these two colours; keep both in step.
    setAll(QPalette::ToolTipBase, QColor(T::kInverseSurface));
    setAll(QPalette::ToolTipText, QColor(T::kInverseOnSurface));
    setAll(QPalette::Light, QColor(T::kSurface));
    setAll(QPalette::Midlight, QColor(T::kOutlineVariant));
    setAll(QPalette::Mid, QColor(T::kOutline));
    setAll(QPalette::Dark, QColor(T::kOnSurfaceVariant));
    setAll(QPalette::Shadow, withAlpha(T::kOnSurface, 0.3));

    // Material's disabled content: the foreground at 38 %, containers at 12 %.
    const QColor disabledText = withAlpha(T::kOnSurface, 0.38);
    // PlaceholderText and HighlightedText are included so that a disabled field does not keep a
    // full-strength hint or selected text.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                      QPalette::HighlightedText, QPalette::PlaceholderText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Button, withAlpha(T::kOnSurface, 0.12));
    // A disabled selection becomes a faint tint of the text colour instead of the primary blue,
    // under text faded to 38 %.
    palette.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(T::kOnSurface, 0.12));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(T::kPrimary));
    return palette;
}

// Hover, pressed and focus overlays follow Material's state layers: 8 %, 12 % and 12 % of the
// content colour. Focus also draws a ring so keyboard users see where they are.
const char *const kStyleSheet = R"css(
RadioApp, RadioHomeState { background: #F3FAFF; }
QDialog, QMessageBox { background: #FFFFFF; }
QToolTip {
    background: #2E3133; color: #F0F1F3; border: none; border-radius: 4px; padding: 4px 8px;
}
QMenu {
    background: #FFFFFF; border: 1px solid #D3E8F3; border-radius: 4px; padding: 4px 0;
}
QMenu::item { padding: 8px 24px 8px 16px; color: #203440; }
QMenu::item:selected { background: #E1F3FF; color: #102C4A; }
QMenu::item:disabled { color: rgba(32, 52, 64, 97); }

QWidget#radio-app-bar { background: #FFFFFF; }
QLabel#radio-app-bar-title { color: #4F93F6; font-size: 22px; }

QToolButton[role="icon-button"] {
    background: transparent; border: 2px solid transparent; border-radius: 20px; padding: 6px;
}
QToolButton[role="icon-button"]:hover { background: rgba(79, 147, 246, 20); }
QToolButton[role="icon-button"]:pressed { background: rgba(79, 147, 246, 31); }
QToolButton[role="icon-button"]:focus { border-color: #4F93F6; }

QPushButton[role="text-button"] {
    background: transparent; color: #4F93F6; border: 2px solid transparent; border-radius: 18px;
    padding: 6px 12px; font-weight: 600;
}
QPushButton[role="text-button"]:hover { background: rgba(79, 147, 246, 20); }
QPushButton[role="text-button"]:pressed { background: rgba(79, 147, 246, 31); }
QPushButton[role="text-button"]:focus { border-color: #4F93F6; }
QPushButton[role="text-button"]:disabled { color: rgba(32, 52, 64, 97); }

QFrame[role="banner"] {
    background: #FFFFFF; border: none; border-bottom: 1px solid #D3E8F3;
}
QFrame[role="banner"] QLabel { color: #203440; }
QLabel#pending-sync-note {
    background: #EDF7FD; color: #536D7B; padding: 8px 16px;
    border-bottom: 1px solid #D3E8F3;
}

QToolButton#browse-back-to-top {
    background: #4F93F6; border: 2px solid #4F93F6; border-radius: 12px;
}
QToolButton#browse-back-to-top:hover { background: #4A89E5; border-color: #4A89E5; }
QToolButton#browse-back-to-top:pressed { background: #4782DB; border-color: #4782DB; }
QToolButton#browse-back-to-top:focus { border-color: #102C4A; }

QFrame#snack-bar { background: #356FC3; border-radius: 4px; }
QFrame#snack-bar QLabel { color: #FFFFFF; }

QFrame[role="card"] { background: #FFFFFF; border-radius: 12px; }
QLabel[role="empty-text"] { color: #536D7B; }

QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox {
    background: #FFFFFF; color: #203440; border: 1px solid #8CAEBF; border-radius: 4px;
    padding: 6px 8px; selection-background-color: #4F93F6; selection-color: #102C4A;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus {
    border: 2px solid #4F93F6; padding: 5px 7px;
}
QLineEdit:disabled, QComboBox:disabled { color: rgba(32, 52, 64, 97); border-color: #D3E8F3; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: #8CAEBF; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:vertical:hover { background: #536D7B; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: #8CAEBF; border-radius: 3px; min-width: 32px; }
QScrollBar::handle:horizontal:hover { background: #536D7B; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)css";

} // namespace

void RadioTheme::applyTo(QApplication &app) const {
    // Fusion draws with the palette on every platform; the native styles ignore parts of it.
    // Once a style sheet is set, style() is Qt's nameless style-sheet wrapper around it, so the
    // Fusion set here is remembered: asked by name, every rebuild would set it again and polish
    // every widget anew. The application deletes it when another style replaces it.
    static QPointer<QStyle> fusion;
    // Null on the first call and again once the style has been deleted, so Fusion is then created
    // anew. setStyle() takes ownership, so nothing here may delete it.
    if (!fusion) {
        fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        app.setStyle(fusion);
    }
    // Compared by value, so two themes built separately can count as the same. Skipping an equal
    // palette spares the widgets a round of palette change events.
    if (app.palette() != palette) {
        app.setPalette(palette);
    }
    // Setting a style sheet makes Qt polish the widgets again even when the text is the same,
    // hence the check.
    if (app.styleSheet() != styleSheet) {
        app.setStyleSheet(styleSheet);
    }
}

RadioTheme radioTheme() {
    return RadioTheme{themePalette(), QString::fromUtf8(kStyleSheet)};
}
