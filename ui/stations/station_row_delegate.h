#pragma once

#include <QStyledItemDelegate>

class StationLogoImages;

/// Paints one station row of every station list: the logo, the name, the flag with the
/// languages and, when the list shows it, the favorite heart. Hover, pressed and keyboard focus
/// get their own tint. The list view handles clicks; the geometry helpers tell it where the
/// heart is.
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
    /// The row drawn pressed; -1 for none.
    void setPressedRow(int row);
    [[nodiscard]] int pressedRow() const { return pressedRow_; }

    [[nodiscard]] static QRect logoRect(const QRect &row);
    /// The heart button's area within `row`.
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

    StationLogoImages *images_;
    bool showFavorite_ = true;
    int pressedRow_ = -1;
};
