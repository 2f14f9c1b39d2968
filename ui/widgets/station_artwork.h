#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class StationArtworkCache;

/// A station's logo from the app's artwork cache, `size` logical pixels square. The fallback
/// widget shows until the logo's file is there and decoded, and for good when there is none.
/// Only a new URL asks the cache again; a new size only redraws.
class StationArtwork : public QWidget {
    Q_OBJECT

public:
    /// Takes ownership of `fallback`; `cache` must outlive this view. `cornerRadius` rounds the
    /// logo's corners from the start (setCornerRadius()).
    StationArtwork(StationArtworkCache &cache, QString url, int size, QWidget *fallback,
                   QWidget *parent = nullptr, qreal cornerRadius = 0);

    [[nodiscard]] const QString &url() const { return url_; }
    [[nodiscard]] int edge() const { return size_; }
    [[nodiscard]] QWidget *fallback() const { return fallback_; }
    /// True while the decoded logo is on screen instead of the fallback.
    [[nodiscard]] bool showsImage() const { return !pixmap_.isNull(); }

    void setUrl(QString url);
    void setEdge(int size);
    /// Replaces the fallback (the old one is deleted); takes ownership.
    void setFallback(QWidget *fallback);
    /// Rounds the image's corners; 0 draws sharp ones.
    void setCornerRadius(qreal radius);

    [[nodiscard]] QSize sizeHint() const override;

signals:
    /// The shown content changed: the logo arrived, or the fallback stays.
    void settled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void request();
    void decodeFile();
    void showCurrent();

    StationArtworkCache &cache_;
    QString url_;
    int size_;
    qreal cornerRadius_ = 0;
    QPointer<QWidget> fallback_;
    /// Answers of an older URL are dropped.
    std::uint64_t generation_ = 0;
    std::optional<QString> file_;
    /// The logo as drawn, at this view's size and scale, from the shared logo pixmaps.
    QPixmap pixmap_;
};
