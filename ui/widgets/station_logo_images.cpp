/*
 * Serves logos to a list's paint code without blocking it. A URL moves from unknown to pending,
 * then to a file or to missing, and pixmap() answers from whichever state it finds.
 */
#include "ui/widgets/station_logo_images.h"

#include "core/artwork/station_artwork_cache.h"
#include "ui/widgets/logo_pixmaps.h"

#include <QCoroTask>

StationLogoImages::StationLogoImages(StationArtworkCache &cache, QObject *parent)
    : QObject(parent), cache_(cache) {
}

QPixmap StationLogoImages::pixmap(const QString &url, const QSize &pixels, qreal radius) {
    if (url.isEmpty() || missing_.contains(url)) {
        return {};
    }
    if (const auto file = files_.constFind(url); file != files_.constEnd()) {
        QPixmap logo = LogoPixmaps::logo(*file, pixels, radius);
        if (logo.isNull()) {
            // A file that gives no picture counts as missing, so later paints return early instead
            // of decoding it again.
            missing_.insert(url);
        }
        return logo;
    }
    if (!pending_.contains(url)) {
        // Marked before the call because the answer can arrive inside it, and fileArrived() must
        // find the entry to remove.
        pending_.insert(url);
        ++requests_;
        QCoro::connect(cache_.fileFor(url), this,
                       [this, url](const std::optional<QString> &file) { fileArrived(url, file); });
        // A logo already on disk answers at once.
        if (files_.contains(url) || missing_.contains(url)) {
            return pixmap(url, pixels, radius);
        }
    }
    return {};
}

void StationLogoImages::fileArrived(const QString &url, const std::optional<QString> &file) {
    pending_.remove(url);
    if (!file) {
        missing_.insert(url);
        return;
    }
    files_.insert(url, *file);
    emit imageReady(url);
}
