/*
 * Turns a logo file into a ready-to-draw pixmap: logo() checks the remembered failures, then the
 * pixmap cache, and decodes the file only when neither has an answer. The decoded image is centred
 * on a transparent canvas of the full requested size. The failure set and the decode counter are
 * shared across the process without a lock, so calls belong on the GUI thread, as QPixmap's do.
 */
#include "ui/widgets/logo_pixmaps.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSet>

namespace {

// Files that failed to decode; bounded, as it holds names of files found on disk.
constexpr qsizetype kMaxRememberedFailures = 1024;

int decodes = 0;

QSet<QString> &failures() {
    static QSet<QString> files;
    return files;
}

QImage decode(const QString &file, const QSize &pixels) {
    ++decodes;
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (source.isValid()) {
        // The reader scales while decoding: a 400x200 picture asked for at 96x96 comes out as
        // 96x48.
        reader.setScaledSize(source.scaled(pixels, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    // When the size is not known up front, the picture is scaled after a full decode.
    if (!image.isNull() && !source.isValid()) {
        image = image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace

QPixmap LogoPixmaps::logo(const QString &file, const QSize &pixels, qreal radius) {
    if (file.isEmpty() || pixels.isEmpty() || failures().contains(file)) {
        return {};
    }
    const QString key = QStringLiteral("station-logo:%1x%2:%3:%4")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(radius)
                            .arg(file);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    const QImage image = decode(file, pixels);
    if (image.isNull()) {
        // A full set is dropped whole, so a forgotten file gets another decode attempt when next
        // asked for.
        if (failures().size() >= kMaxRememberedFailures) {
            failures().clear();
        }
        // Keyed by file alone, so a failure at one size answers for every size.
        failures().insert(file);
        return {};
    }
    QImage shaped(pixels, QImage::Format_ARGB32_Premultiplied);
    shaped.fill(Qt::transparent);
    {
        QPainter painter(&shaped);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (radius > 0) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), radius, radius);
            painter.setClipPath(clip);
        }
        // A 96x48 picture on a 96x96 canvas lands at (0, 24).
        painter.drawImage(QPointF((pixels.width() - image.width()) / 2.0,
                                  (pixels.height() - image.height()) / 2.0),
                          image);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(shaped));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

int LogoPixmaps::decodeCount() {
    return decodes;
}
