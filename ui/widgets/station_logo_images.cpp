#include "ui/widgets/station_logo_images.h"

#include "core/artwork/station_artwork_cache.h"
#include "ui/widgets/station_artwork.h"

#include <QCoroTask>

namespace {

// Decoded logos kept per list, counted in kilobytes: about 800 rows of 96 px logos.
constexpr int kImageCacheKb = 32 * 1024;

QString keyFor(const QString &url, const QSize &pixels) {
    return QStringLiteral("%1x%2 %3").arg(pixels.width()).arg(pixels.height()).arg(url);
}

} // namespace

StationLogoImages::StationLogoImages(StationArtworkCache &cache, QObject *parent)
    : QObject(parent), cache_(cache) {
    images_.setMaxCost(kImageCacheKb);
}

QImage StationLogoImages::image(const QString &url, const QSize &pixels) {
    if (url.isEmpty() || missing_.contains(url)) {
        return {};
    }
    const QString key = keyFor(url, pixels);
    if (const QImage *cached = images_.object(key)) {
        return *cached;
    }
    if (const auto file = files_.constFind(url); file != files_.constEnd()) {
        QImage decoded = StationArtwork::decode(*file, pixels);
        if (decoded.isNull()) {
            missing_.insert(url);
            return {};
        }
        images_.insert(key, new QImage(decoded), qMax<qsizetype>(1, decoded.sizeInBytes() / 1024));
        return decoded;
    }
    if (!pending_.contains(url)) {
        pending_.insert(url);
        ++requests_;
        QCoro::connect(cache_.fileFor(url), this,
                       [this, url](const std::optional<QString> &file) { fileArrived(url, file); });
        // A logo already on disk answers at once.
        if (files_.contains(url) || missing_.contains(url)) {
            return image(url, pixels);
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
