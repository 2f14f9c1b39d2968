#pragma once

#include <QStyledItemDelegate>

class StationLogoImages;

/// Paints one station row of every station list: the logo, the name, the flag with the
/// languages and, when the list shows it, the favorite heart or a drag handle in its place. Hover,
/// pressed and keyboard focus get their own tint. The list view handles clicks; the geometry
/// helpers tell it where the heart is.
class StationRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 72;
    static constexpr int kLogoSize = 48;
    static constexpr qreal kLogoRadius = 12;

    /// Logos come from `images`, which must outlive the delegate.
    explicit StationRowDelegate(StationLogoImages *images, QObject *parent = nullptr);

    [[nodiscard]] bool showFavorite() const { return showFavorite_; }
    void setShowFavorite(bool show);
    /// A drag handle in the heart's place, which it replaces; the list that shows it moves rows.
    [[nodiscard]] bool showDragHandle() const { return showDragHandle_; }
    void setShowDragHandle(bool show);
    void setDragHandleToolTip(const QString &text);
    /// The row drawn pressed; -1 for none.
    void setPressedRow(int row);
    [[nodiscard]] int pressedRow() const { return pressedRow_; }

    [[nodiscard]] static QRect logoRect(const QRect &row);
    /// The heart button's area within `row`; the drag handle takes the same place.
    [[nodiscard]] static QRect favoriteRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    [[nodiscard]] QRect textRect(const QRect &row) const;
    void paintLogo(QPainter &painter, const QRect &rect, const QString &url) const;
    void paintFavorite(QPainter &painter, const QStyleOptionViewItem &option, bool favorite) const;
    void paintDragHandle(QPainter &painter, const QStyleOptionViewItem &option) const;
    [[nodiscard]] bool hasTrailing() const { return showFavorite_ || showDragHandle_; }

    StationLogoImages *images_;
    bool showFavorite_ = true;
    bool showDragHandle_ = false;
    QString dragHandleToolTip_;
    int pressedRow_ = -1;
};
