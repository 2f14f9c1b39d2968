#pragma once

#include <QListView>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class QPropertyAnimation;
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

    explicit StationListView(QWidget *parent = nullptr);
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
    /// The refresh indicator spins while true.
    void setRefreshing(bool refreshing);
    [[nodiscard]] bool isRefreshing() const { return refreshing_; }
    /// The current over-scroll at the top, in logical pixels.
    [[nodiscard]] int pullDistance() const { return pull_; }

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
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] bool atTop() const;
    void setPull(int distance);
    void releasePull();
    void setPressedRow(int row);
    void paintEmptyText(QPainter &painter);
    void paintRefreshIndicator(QPainter &painter);
    [[nodiscard]] QRect indicatorRect() const;

    StationListModel *model_;
    StationLogoImages *images_;
    StationRowDelegate *delegate_;
    QString emptyText_;
    bool pullToRefresh_ = true;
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
    QPointer<QPropertyAnimation> scrollAnimation_;
};
