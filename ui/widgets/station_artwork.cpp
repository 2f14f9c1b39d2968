#include "ui/widgets/station_artwork.h"

#include "core/artwork/station_artwork_cache.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <QCoroTask>

StationArtwork::StationArtwork(StationArtworkCache &cache, QString url, int size, QWidget *fallback,
                               QWidget *parent)
    : QWidget(parent), cache_(cache), url_(std::move(url)), size_(size) {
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
        fallback_->setParent(this);
        fallback_->setGeometry(rect());
    }
    showCurrent();
}

void StationArtwork::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

QSize StationArtwork::sizeHint() const {
    return {size_, size_};
}

QImage StationArtwork::decode(const QString &file, const QSize &pixels) {
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (source.isValid()) {
        reader.setScaledSize(source.scaled(pixels, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (!image.isNull() && !source.isValid()) {
        image = image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

void StationArtwork::request() {
    const std::uint64_t generation = ++generation_;
    file_.reset();
    image_ = QImage();
    showCurrent();
    QCoro::connect(cache_.fileFor(url_), this, [this, generation](std::optional<QString> file) {
        if (generation != generation_) {
            return;
        }
        file_ = std::move(file);
        decodeFile();
        emit settled();
    });
}

void StationArtwork::decodeFile() {
    image_ = QImage();
    if (file_) {
        const qreal ratio = devicePixelRatioF();
        image_ = decode(*file_, QSize(size_, size_) * ratio);
        image_.setDevicePixelRatio(ratio);
    }
    showCurrent();
}

void StationArtwork::showCurrent() {
    if (fallback_) {
        fallback_->setVisible(image_.isNull());
    }
    update();
}

void StationArtwork::paintEvent(QPaintEvent *) {
    // Moved to a screen of another scale: decode again for sharp pixels.
    if (!image_.isNull() && !qFuzzyCompare(image_.devicePixelRatio(), devicePixelRatioF())) {
        decodeFile();
    }
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (cornerRadius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(rect(), cornerRadius_, cornerRadius_);
        painter.setClipPath(clip);
    }
    const QSizeF shown = image_.deviceIndependentSize();
    const QPointF origin((width() - shown.width()) / 2, (height() - shown.height()) / 2);
    painter.drawImage(origin, image_);
}
