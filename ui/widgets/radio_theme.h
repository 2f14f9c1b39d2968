#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;

/// The app's one light theme: the colour roles as a QPalette plus the stylesheet that gives the
/// components their shapes and state colours. Cheap to build; it has no state.
struct RadioTheme {
    // Colour roles.
    static constexpr QRgb kSeed = 0x5497F7;
    static constexpr QRgb kPrimary = 0x4F93F6;
    static constexpr QRgb kOnPrimary = 0x102C4A;
    static constexpr QRgb kPrimaryContainer = 0xE1F3FF;
    static constexpr QRgb kOnPrimaryContainer = 0x102C4A;
    static constexpr QRgb kSecondary = 0x5497F7;
    static constexpr QRgb kSecondaryContainer = 0xE1F3FF;
    static constexpr QRgb kOnSecondaryContainer = 0x4F93F6;
    static constexpr QRgb kSurface = 0xFFFFFF;
    static constexpr QRgb kOnSurface = 0x203440;
    static constexpr QRgb kOnSurfaceVariant = 0x536D7B;
    static constexpr QRgb kOutline = 0x8CAEBF;
    static constexpr QRgb kOutlineVariant = 0xD3E8F3;
    static constexpr QRgb kSurfaceContainerLow = 0xF3FAFF;
    static constexpr QRgb kSurfaceContainer = 0xEDF7FD;
    static constexpr QRgb kSurfaceContainerHigh = 0xE1F3FF;
    static constexpr QRgb kSurfaceContainerHighest = 0xD4EDFB;
    /// Not replaced by the table; the scheme generated from the seed gives these.
    static constexpr QRgb kError = 0xBA1A1A;
    static constexpr QRgb kInverseSurface = 0x2E3133;
    static constexpr QRgb kInverseOnSurface = 0xF0F1F3;

    // Components.
    static constexpr QRgb kPageBackground = 0xF3FAFF;
    static constexpr QRgb kAppBarBackground = 0xFFFFFF;
    static constexpr QRgb kAppBarForeground = 0x4F93F6;
    static constexpr QRgb kNavigationBackground = 0xFFFFFF;
    static constexpr QRgb kNavigationIndicator = 0xE1F3FF;
    static constexpr QRgb kNavigationSelected = 0x4F93F6;
    static constexpr QRgb kNavigationUnselected = 0x5497F7;
    static constexpr int kNavigationLabelPixels = 12;
    static constexpr QRgb kFabBackground = 0x4F93F6;
    static constexpr QRgb kFabForeground = 0x102C4A;
    static constexpr QRgb kSnackBarBackground = 0x356FC3;
    static constexpr QRgb kSnackBarText = 0xFFFFFF;

    // Used by the screens directly.
    static constexpr QRgb kTransportIcon = 0x4F93F6;
    static constexpr QRgb kFavoriteHeart = 0x5497F7;
    static constexpr QRgb kMiniPlayerBackground = 0xE1F3FF;

    QPalette palette;
    QString styleSheet;

    /// Installs the palette, the stylesheet and the Fusion style on `app`; a second call with
    /// the same theme changes nothing.
    void applyTo(QApplication &app) const;
};

/// Builds the theme.
[[nodiscard]] RadioTheme radioTheme();
