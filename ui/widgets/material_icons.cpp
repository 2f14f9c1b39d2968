/*
 * Finds the icon font, loads it once and builds fonts and icons from it. loadFamily() tries font
 * file paths first, then an installed family of that name; family() keeps the answer, and icon()
 * hands the drawing to a MaterialIconEngine.
 */
#include "ui/widgets/material_icons.h"

#include "ui/widgets/material_icon_engine.h"

#include <QFile>
#include <QFontDatabase>
#include <QStandardPaths>

namespace {

constexpr auto kFontFile = "MaterialIcons-Regular.ttf";
constexpr auto kFamily = "Material Icons";

QString loadFamily() {
    QStringList candidates{
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/") +
        QLatin1String(kFontFile)};
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::FontsLocation)) {
        candidates.append(folder + QLatin1Char('/') + QLatin1String(kFontFile));
    }
    for (const QString &path : candidates) {
        if (!QFile::exists(path)) {
            continue;
        }
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A file that exists but fails to load yields no families, and the search moves on to the
        // next path.
        if (!families.isEmpty()) {
            return families.first();
        }
    }
    // Installed system-wide under a path we do not know.
    if (QFontDatabase::hasFamily(QLatin1String(kFamily))) {
        return QLatin1String(kFamily);
    }
    return {};
}

} // namespace

QString MaterialIcons::family() {
    // The search runs once per process; an empty result is kept too.
    static const QString loaded = loadFamily();
    return loaded;
}

QFont MaterialIcons::font(int pixelSize) {
    QFont font(family());
    font.setPixelSize(pixelSize);
    // Keeps Qt from filling in a missing glyph from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QIcon MaterialIcons::icon(char16_t glyph, const QColor &color, const QColor &active) {
    return QIcon(new MaterialIconEngine(glyph, color, active.isValid() ? active : color));
}
