#pragma once

#include <QString>
#include <QWidget>

class FallbackLogo;
class Station;
class StationArtwork;
class StationArtworkCache;

/// A station's square logo with rounded corners: the cached artwork when the station's logo URL
/// is on the logo base, else the placeholder alone (and nothing is downloaded). The mini player,
/// the player sheet and the favorites grid show one; the lists paint the same thing in their
/// row delegate.
class StationLogo : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDefaultSize = 48;
    static constexpr qreal kCornerRadius = 12;

    /// `cache` must outlive this widget.
    StationLogo(StationArtworkCache &cache, const Station &station, int size = kDefaultSize,
                QWidget *parent = nullptr);

    /// Shows another station's logo; the cache is asked again only for a new URL.
    void setStation(const Station &station);
    void setEdge(int size);
    [[nodiscard]] int edge() const { return size_; }
    [[nodiscard]] const QString &logoUrl() const { return url_; }
    /// The artwork view, or nullptr while the placeholder stands alone.
    [[nodiscard]] StationArtwork *artwork() const { return artwork_; }

    [[nodiscard]] QSize sizeHint() const override;

private:
    void setLogoUrl(const QString &url);
    [[nodiscard]] FallbackLogo *makeFallback();

    StationArtworkCache &cache_;
    int size_;
    QString url_;
    StationArtwork *artwork_ = nullptr;
    FallbackLogo *placeholder_ = nullptr;
};
