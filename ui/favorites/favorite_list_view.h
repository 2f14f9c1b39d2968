#pragma once

#include "ui/stations/station_list_view.h"

#include <QPoint>
#include <QTimer>

/// The Favorites tab's list: station rows without the heart. While reordering is on, each row
/// ends in a drag handle: a row is dragged by its handle with the mouse, or moved one place with
/// Alt+Up and Alt+Down, and dropping it asks for the move. The context menu (right click, the
/// Menu key, Shift+F10) asks for the move-to-group choice of a row.
class FavoriteListView : public StationListView {
    Q_OBJECT

public:
    explicit FavoriteListView(StationArtworkCache &artwork, QWidget *parent = nullptr);

    /// Shows the drag handles and lets rows be moved.
    void setReorderable(bool reorderable);
    [[nodiscard]] bool reorderable() const { return reorderable_; }
    /// The row being dragged, or -1.
    [[nodiscard]] int draggedRow() const { return dragRow_; }

    /// Where a row taken from `from` lands when the dragged row's centre is at `centreY` (in
    /// content coordinates, rows `rowHeight` tall, `rows` in all): its index in the list without
    /// it. A row dragged down past two others goes from 0 to 2.
    [[nodiscard]] static int dropIndex(int centreY, int rowHeight, int rows);

signals:
    /// The row at `from` was dropped at `to`, counted in the list without it; never equal.
    void moveRequested(int from, int to);
    /// The move-to-group choice was asked for the row at `row`, to open at `globalPos`.
    void groupMenuRequested(int row, const QPoint &globalPos);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] int rowHeight() const;
    /// The dragged row's centre in content coordinates.
    [[nodiscard]] int dragCentre() const;
    [[nodiscard]] int currentDropIndex() const;
    void endDrag();
    void autoScroll();

    bool reorderable_ = false;
    /// A press on a handle: the row and where the pointer held it.
    int dragRow_ = -1;
    bool dragging_ = false;
    QPoint dragStart_;
    int grabOffset_ = 0;
    QPoint pointer_;
    QTimer autoScroll_;
};
