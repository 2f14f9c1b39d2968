#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

class StationArtworkCache;

/// Decoded logos for the rows of one list, asked of the app's artwork cache only when a row is
/// painted. A logo is requested once per URL while the list lives; decoded images are kept in
/// a bounded cache and decoded again from their file when evicted.
class StationLogoImages : public QObject {
    Q_OBJECT

public:
    /// `cache` must outlive this object.
    explicit StationLogoImages(StationArtworkCache &cache, QObject *parent = nullptr);

    /// The logo of `url` at `pixels`, or a null image while it loads or when there is none
    /// (the caller paints the placeholder). Starts the load on first use.
    [[nodiscard]] QImage image(const QString &url, const QSize &pixels);

    /// URLs asked of the artwork cache so far.
    [[nodiscard]] int requestCount() const { return requests_; }

signals:
    /// The logo of `url` has arrived; rows showing it should repaint.
    void imageReady(const QString &url);

private:
    void fileArrived(const QString &url, const std::optional<QString> &file);

    StationArtworkCache &cache_;
    QCache<QString, QImage> images_;
    /// Local file of every logo that arrived, so an evicted image is decoded again without
    /// asking the artwork cache.
    QHash<QString, QString> files_;
    QSet<QString> pending_;
    QSet<QString> missing_;
    int requests_ = 0;
};
