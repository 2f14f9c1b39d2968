#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

/// Icons drawn from the Material Icons font, so they stay sharp at every scale and take the
/// theme's colours. Codepoints are the font's own (its CSS names them).
class MaterialIcons {
public:
    static constexpr char16_t kMyLocation = 0xe55c;
    static constexpr char16_t kSearch = 0xe8b6;
    static constexpr char16_t kSync = 0xe627;
    static constexpr char16_t kSyncProblem = 0xe629;
    static constexpr char16_t kFavoriteBorder = 0xe87e;
    static constexpr char16_t kFavorite = 0xe87d;
    static constexpr char16_t kRadio = 0xe03e;
    static constexpr char16_t kHistory = 0xe889;
    static constexpr char16_t kAlarm = 0xe855;
    static constexpr char16_t kPersonOutline = 0xe7ff;
    static constexpr char16_t kVerticalAlignTop = 0xe25a;
    static constexpr char16_t kErrorOutline = 0xe001;
    static constexpr char16_t kCloudOff = 0xe2c1;
    static constexpr char16_t kClose = 0xe5cd;
    static constexpr char16_t kSkipPrevious = 0xe045;
    static constexpr char16_t kSkipNext = 0xe044;
    static constexpr char16_t kPlayArrow = 0xe037;
    static constexpr char16_t kPause = 0xe034;
    static constexpr char16_t kStopCircle = 0xef71;
    static constexpr char16_t kFiberManualRecord = 0xe061;
    static constexpr char16_t kBedtime = 0xef44;

    /// The icon font's family; loads the font on first use. Empty when the font is missing,
    /// in which case icons draw nothing rather than a wrong glyph.
    [[nodiscard]] static QString family();
    /// The icon font at `pixelSize`.
    [[nodiscard]] static QFont font(int pixelSize);
    /// An icon of `glyph` in `color`; `active` is used for QIcon::Active and QIcon::Selected
    /// (defaults to `color`), disabled draws at 38 % opacity.
    [[nodiscard]] static QIcon icon(char16_t glyph, const QColor &color,
                                    const QColor &active = QColor());
};
