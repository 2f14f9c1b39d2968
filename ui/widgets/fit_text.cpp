/*
 * Finds a font size by measuring the text, guessing in proportion and then stepping down.
 */
#include "ui/widgets/fit_text.h"

#include <QFontMetricsF>

#include <algorithm>

namespace {

// Scales the unit the font was set in, as pixelSize() is -1 for a font set in points. Pixel sizes
// are truncated: 15 at 0.75 gives 11.
QFont scaled(const QFont &base, qreal scale) {
    QFont font = base;
    if (base.pixelSize() > 0) {
        font.setPixelSize(std::max(1, static_cast<int>(base.pixelSize() * scale)));
    } else {
        font.setPointSizeF(std::max<qreal>(1.0, base.pointSizeF() * scale));
    }
    return font;
}

} // namespace

QFont fontToFit(const QFont &base, const QString &text, int width, qreal minimumScale) {
    const qreal natural = QFontMetricsF(base).horizontalAdvance(text);
    if (natural <= width || natural <= 0) {
        return base;
    }
    // A 200-pixel text in 150 pixels starts at 0.75. At minimumScale the search stops, even if the
    // text is still too wide.
    qreal scale = std::max(minimumScale, width / natural);
    QFont font = scaled(base, scale);
    // Glyph widths do not scale exactly with the size; step down until the text fits.
    while (QFontMetricsF(font).horizontalAdvance(text) > width && scale > minimumScale) {
        scale = std::max(minimumScale, scale - 0.05);
        font = scaled(base, scale);
    }
    return font;
}
