/*
 * Shows a logo that arrives asynchronously, with the fallback child visible exactly while the
 * pixmap is null. A new URL goes through request(), whose answer leads to decodeFile() and
 * showCurrent(). A change of size, corner radius or screen scale enters at decodeFile() and reuses
 * the file path already held, without asking the cache.
 */
#include "ui/widgets/station_artwork.h"

#include "core/artwork/station_artwork_cache.h"
#include "ui/widgets/logo_pixmaps.h"

#include <QPainter>

#include <QCoroTask>

StationArtwork::StationArtwork(StationArtworkCache &cache, QString url, int size, QWidget *fallback,
                               QWidget *parent, qreal cornerRadius)
    : QWidget(parent), cache_(cache), url_(std::move(url)), size_(size),
      cornerRadius_(cornerRadius) {
    setObjectName(QStringLiteral("station-artwork"));
    setFixedSize(size_, size_);
    setFallback(fallback);
    request();
}

void StationArtwork::setUrl(QString url) {
    if (url == url_) {
        return;
    }
    url_ = std::move(url);
    request();
}

void StationArtwork::setEdge(int size) {
    if (size == size_) {
        return;
    }
    size_ = size;
    setFixedSize(size_, size_);
    if (fallback_) {
        fallback_->setGeometry(rect());
    }
    decodeFile();
}

void StationArtwork::setFallback(QWidget *fallback) {
    if (fallback == fallback_) {
        return;
    }
    delete fallback_;
    fallback_ = fallback;
    if (fallback_) {
        // Reparenting hides a widget, so showCurrent() has to come afterwards to make the new
        // fallback visible.
        fallback_->setParent(this);
        fallback_->setGeometry(rect());
    }
    showCurrent();
}

void StationArtwork::setCornerRadius(qreal radius) {
    if (qFuzzyCompare(cornerRadius_, radius)) {
        return;
    }
    cornerRadius_ = radius;
    decodeFile();
}

QSize StationArtwork::sizeHint() const {
    return {size_, size_};
}

void StationArtwork::request() {
    // Each request takes a new number that its callback compares on arrival. If URL A asked as 1
    // and URL B as 2, a late answer for A finds 1 != 2 and is dropped.
    const std::uint64_t generation = ++generation_;
    file_.reset();
    pixmap_ = QPixmap();
    showCurrent();
    QCoro::connect(cache_.fileFor(url_), this, [this, generation](std::optional<QString> file) {
        if (generation != generation_) {
            return;
        }
        // An empty answer also passes through here: the pixmap stays null, the fallback stays
        // visible and settled() is still emitted.
        file_ = std::move(file);
        decodeFile();
        emit settled();
    });
}

void StationArtwork::decodeFile() {
    pixmap_ = QPixmap();
    if (file_) {
        const qreal ratio = devicePixelRatioF();
        // Size and radius are scaled to device pixels: an edge of 48 with radius 12 at ratio 2
        // asks for 96 x 96 with radius 24, and setting the ratio makes it draw at 48 again.
        pixmap_ = LogoPixmaps::logo(*file_, QSize(size_, size_) * ratio, cornerRadius_ * ratio);
        pixmap_.setDevicePixelRatio(ratio);
    }
    showCurrent();
}

void StationArtwork::showCurrent() {
    if (fallback_) {
        fallback_->setVisible(pixmap_.isNull());
    }
    update();
}

void StationArtwork::paintEvent(QPaintEvent *) {
    // Moved to a screen of another scale: take the logo at that scale, for sharp pixels.
    if (!pixmap_.isNull() && !qFuzzyCompare(pixmap_.devicePixelRatio(), devicePixelRatioF())) {
        decodeFile();
    }
    // Tested after the decode above, which can itself leave the pixmap null.
    if (pixmap_.isNull()) {
        return;
    }
    QPainter painter(this);
    const QSizeF shown = pixmap_.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2),
                       pixmap_);
}
