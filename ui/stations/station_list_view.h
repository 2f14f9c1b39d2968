#pragma once

#include "ui/widgets/content_column.h"

#include <QListView>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class QPropertyAnimation;
class StationArtworkCache;
class StationListModel;
class StationLogoImages;
class StationRowDelegate;

/// A scrolling list of station rows. Rows are painted only while on screen, so it scrolls ten
/// thousand stations smoothly. A click or Enter plays a row, the heart toggles its favorite, an
/// over-scroll at the top (dragged down or wheeled up) asks for a refresh, and an empty list
/// shows its empty text.
class StationListView : public QListView {
    Q_OBJECT

public:
    /// How far the top must be pulled, in logical pixels, to refresh.
    static constexpr int kPullThreshold = 72;
    static constexpr int kScrollToTopMs = 350;
    /// Rows grow no wider than this; a wider list centres them, so a name and its heart stay
    /// within one glance.
    static constexpr int kMaxRowWidth = contentcolumn::kMaxWidth;

    /// The side margin that centres rows of at most kMaxRowWidth in a list `width` wide.
    [[nodiscard]] static int sideMargin(int width);

    /// Logos come from `artwork`, which must outlive the view.
    explicit StationListView(StationArtworkCache &artwork, QWidget *parent = nullptr);
    ~StationListView() override;

    [[nodiscard]] StationListModel *stationModel() const { return model_; }
    [[nodiscard]] StationRowDelegate *rowDelegate() const { return delegate_; }
    [[nodiscard]] StationLogoImages *logoImages() const { return images_; }

    /// Shown centred near the top while the list has no rows; may hold several lines.
    void setEmptyText(const QString &text);
    [[nodiscard]] const QString &emptyText() const { return emptyText_; }
    void setShowFavorite(bool show);

    /// Whether an over-scroll at the top asks for a refresh.
    void setPullToRefresh(bool enabled);
    /// The refresh indicator spins while true, in a strip above the rows, which move down to
    /// make room for it.
    void setRefreshing(bool refreshing);
    [[nodiscard]] bool isRefreshing() const { return refreshing_; }
    /// The current over-scroll at the top, in logical pixels.
    [[nodiscard]] int pullDistance() const { return pull_; }
    /// The strip above the rows where the spinning indicator shows; hidden while not refreshing.
    [[nodiscard]] QWidget *refreshStrip() const { return strip_; }

    /// Room after the last row, in logical pixels, so the last row can scroll clear of a
    /// button floating over the list's bottom.
    void setBottomInset(int pixels);
    /// Keeps a strip of `pixels` at the list's bottom free of rows, for a button floating there
    /// (it stands in for the room after the last row meanwhile); 0 gives the strip back.
    void setBottomReserve(int pixels);
    [[nodiscard]] int bottomReserve() const { return bottomReserve_; }

    /// Animates the scroll position to the top over 350 ms, easing out.
    void scrollToTopAnimated();

signals:
    /// A row was clicked or Enter was pressed on it.
    void stationActivated(int row);
    /// The heart of a row was clicked.
    void favoriteToggled(int row);
    /// The list was pulled down past the threshold.
    void refreshRequested();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void updateGeometries() override;

private:
    [[nodiscard]] bool atTop() const;
    void setPull(int distance);
    void releasePull();
    void setPressedRow(int row);
    void paintEmptyText(QPainter &painter);
    void paintRefreshIndicator(QPainter &painter);
    [[nodiscard]] QRect indicatorRect() const;
    /// Centres the rows' column with its scroll bar, opens the spinner's strip while refreshing
    /// and keeps the bottom strip free.
    void updateMargins();
    /// Puts the scroll bar right beside the rows.
    void placeScrollBar();

    StationListModel *model_;
    StationLogoImages *images_;
    StationRowDelegate *delegate_;
    QWidget *strip_;
    QWidget *reserveStrip_ = nullptr;
    QString emptyText_;
    bool pullToRefresh_ = true;
    int bottomInset_ = 0;
    int bottomReserve_ = 0;
    bool refreshing_ = false;
    int pull_ = 0;
    /// Wheel over-scroll decays once the wheel stops.
    QTimer wheelIdle_;
    QTimer spinner_;
    int spinAngle_ = 0;
    /// Press of the current gesture: where, on which row, on its heart or not.
    QPoint pressPos_;
    int pressRow_ = -1;
    bool pressOnHeart_ = false;
    bool dragging_ = false;
    bool forwardingWheel_ = false;
    QPointer<QPropertyAnimation> scrollAnimation_;
};
