#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>

#include <optional>

class StationArtworkCache;

/// The logos for the rows of one list, asked of the app's artwork cache only when a row is
/// painted. A logo is requested once per URL while the list lives; the decoded pictures are the
/// app's shared logo pixmaps, so a repaint decodes nothing.
class StationLogoImages : public QObject {
    Q_OBJECT

public:
    /// `cache` must outlive this object.
    explicit StationLogoImages(StationArtworkCache &cache, QObject *parent = nullptr);

    /// The logo of `url` fitted into `pixels` device pixels with corners of `radius` device
    /// pixels cut, or a null pixmap while it loads or when there is none (the caller paints the
    /// placeholder). Starts the load on first use.
    [[nodiscard]] QPixmap pixmap(const QString &url, const QSize &pixels, qreal radius = 0);

    /// URLs asked of the artwork cache so far.
    [[nodiscard]] int requestCount() const { return requests_; }

signals:
    /// The logo of `url` has arrived; rows showing it should repaint.
    void imageReady(const QString &url);

private:
    void fileArrived(const QString &url, const std::optional<QString> &file);

    StationArtworkCache &cache_;
    /// Local file of every logo that arrived.
    QHash<QString, QString> files_;
    QSet<QString> pending_;
    QSet<QString> missing_;
    int requests_ = 0;
};
