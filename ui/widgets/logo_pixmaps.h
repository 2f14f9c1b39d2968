#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

/// Station logos decoded once and kept, shared by every view of the app: the rows of each list,
/// the mini player and the player sheet. A logo file is decoded once per size and corner shape
/// and kept ready to draw (premultiplied, corners already cut) in the application's pixmap
/// cache, so repainting a logo decodes and converts nothing.
class LogoPixmaps {
public:
    /// The picture in `file` fitted into a square of `pixels` device pixels with its aspect
    /// ratio kept and centred, outside a rounded square of corner radius `radius` (device
    /// pixels) transparent. Null when the file cannot be decoded, which is remembered too.
    [[nodiscard]] static QPixmap logo(const QString &file, const QSize &pixels, qreal radius);

    /// Decodes done so far, for tests of the caching.
    [[nodiscard]] static int decodeCount();

    LogoPixmaps() = delete;
};
