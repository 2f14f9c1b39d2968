/*
 * Switches between two children, of which one exists at a time: an artwork view for a URL the
 * cache accepts, or a bare placeholder for one it does not. Construction and setStation() both end
 * in setLogoUrl(), which makes that choice; setEdge() passes a new size to whichever child is
 * there.
 */
#include "ui/widgets/station_logo.h"

#include "core/artwork/station_artwork_cache.h"
#include "core/model/station.h"
#include "ui/widgets/fallback_logo.h"
#include "ui/widgets/station_artwork.h"

StationLogo::StationLogo(StationArtworkCache &cache, const Station &station, int size,
                         QWidget *parent)
    : QWidget(parent), cache_(cache), size_(size) {
    setObjectName(QStringLiteral("station-logo"));
    setFixedSize(size_, size_);
    setLogoUrl(station.logoUrl());
}

void StationLogo::setStation(const Station &station) {
    setLogoUrl(station.logoUrl());
}

void StationLogo::setEdge(int size) {
    if (size == size_) {
        return;
    }
    size_ = size;
    setFixedSize(size_, size_);
    if (artwork_) {
        artwork_->setEdge(size_);
        // The artwork view only stretches its fallback's geometry; the fallback's own edge is set
        // here.
        if (auto *fallback = qobject_cast<FallbackLogo *>(artwork_->fallback())) {
            fallback->setEdge(size_);
        }
    }
    if (placeholder_) {
        placeholder_->setEdge(size_);
    }
}

QSize StationLogo::sizeHint() const {
    return {size_, size_};
}

void StationLogo::setLogoUrl(const QString &url) {
    const bool valid = cache_.accepts(url);
    // `url_` starts empty, so a first call with an empty URL would look unchanged; requiring a
    // child lets it through to create the placeholder.
    if (url == url_ && (artwork_ || placeholder_)) {
        return;
    }
    url_ = url;
    if (valid) {
        delete placeholder_;
        placeholder_ = nullptr;
        if (artwork_) {
            artwork_->setUrl(url_);
        } else {
            artwork_ = new StationArtwork(cache_, url_, size_, makeFallback(), this, kCornerRadius);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            artwork_->show();
        }
        return;
    }
    // The artwork view's own fallback is its child and goes with it, so the placeholder is a fresh
    // widget.
    delete artwork_;
    artwork_ = nullptr;
    if (!placeholder_) {
        placeholder_ = makeFallback();
        placeholder_->setParent(this);
        placeholder_->show();
    }
}

FallbackLogo *StationLogo::makeFallback() {
    auto *fallback = new FallbackLogo(size_);
    fallback->setCornerRadius(kCornerRadius);
    return fallback;
}
