#pragma once

#include "core/model/station.h"

#include <QAbstractListModel>
#include <QList>

#include <functional>

/// The stations of one list for a QListView. Rows carry no widgets; the row delegate paints
/// them, so a list of thousands costs only the rows on screen.
class StationListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        /// The flag, two spaces, then the languages joined by " / " (or "Unknown language").
        SubtitleRole,
        LogoUrlRole,
        FavoriteRole,
        IdRole,
    };

    using FavoritePredicate = std::function<bool(const QString &stationId)>;

    explicit StationListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    /// Takes a new list. A list that only grew at its end inserts the new rows, so the view
    /// keeps its scroll position and current row; the same stations refresh in place; anything
    /// else resets the view.
    void setStations(const QList<Station> &stations);
    [[nodiscard]] const QList<Station> &stations() const { return stations_; }
    [[nodiscard]] const Station &stationAt(int row) const { return stations_.at(row); }

    /// Decides which rows show a filled heart; call refreshFavorites() when its answers change.
    void setFavoritePredicate(FavoritePredicate isFavorite);
    void refreshFavorites();

private:
    QList<Station> stations_;
    FavoritePredicate isFavorite_;
};
