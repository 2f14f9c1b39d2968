#pragma once

#include <QListView>
#include <QStyledItemDelegate>

class StationArtworkCache;
class StationListModel;
class StationLogoImages;

/// Paints one cell of the favorites grid: a card with the station's logo above its name, centred,
/// the name in at most two lines.
class FavoriteGridDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kMaxLogoSize = 88;
    static constexpr qreal kCornerRadius = 12;

    /// Logos come from `images`, which must outlive the delegate.
    explicit FavoriteGridDelegate(StationLogoImages *images, QObject *parent = nullptr);

    /// Every cell is a square of `edge` logical pixels.
    void setCellEdge(int edge) { edge_ = edge; }
    [[nodiscard]] int cellEdge() const { return edge_; }
    void setPressedRow(int row) { pressedRow_ = row; }
    [[nodiscard]] int pressedRow() const { return pressedRow_; }

    /// The logo's square within a cell: as large as the cell leaves room for beside two lines of
    /// name, at most kMaxLogoSize.
    [[nodiscard]] static QRect logoRect(const QRect &cell, const QFont &font);
    /// The name's box below the logo.
    [[nodiscard]] static QRect nameRect(const QRect &cell, const QFont &font);
    /// `name` broken into at most two lines that fit `width`, the second cut with an ellipsis.
    [[nodiscard]] static QStringList nameLines(const QString &name, const QFont &font, int width);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    StationLogoImages *images_;
    int edge_ = 120;
    int pressedRow_ = -1;
};

/// The favorites as a grid of logos: three columns of square cards 12 logical pixels apart, in
/// the order of the list it shares its model with. A click or Enter plays a cell; the context
/// menu asks for the move-to-group choice. Nothing here can be dragged.
class FavoriteGridView : public QListView {
    Q_OBJECT

public:
    static constexpr int kColumns = 3;
    static constexpr int kGap = 12;
    /// The grid grows no wider than this, centred, so a wide window does not blow the cards up.
    static constexpr int kMaxWidth = 540;

    /// Shows the rows of `model`, with logos from `images`; both must outlive the view.
    FavoriteGridView(StationListModel *model, StationLogoImages *images, QWidget *parent = nullptr);

    [[nodiscard]] FavoriteGridDelegate *cellDelegate() const { return delegate_; }

signals:
    /// A cell was clicked or Enter was pressed on it.
    void stationActivated(int row);
    /// The move-to-group choice was asked for the cell at `row`, to open at `globalPos`.
    void groupMenuRequested(int row, const QPoint &globalPos);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    /// Sizes the cells and centres the columns for the current width.
    void layoutCells();
    void setPressedRow(int row);

    FavoriteGridDelegate *delegate_;
    int pressRow_ = -1;
};
