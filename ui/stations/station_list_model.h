#pragma once

#include "core/model/station.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>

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

    /// Takes a new list and reports only what differs: rows removed, inserted or moved where the
    /// ids differ (a longer list with the same start inserts at the end, so the view keeps its
    /// scroll position and current row) and changed data of the rows kept. A list that keeps
    /// under half of the rows is another list and resets the view. The controller's own
    /// unchanged list costs nothing.
    void setStations(const QList<Station> &stations);
    [[nodiscard]] const QList<Station> &stations() const { return stations_; }
    [[nodiscard]] const Station &stationAt(int row) const { return stations_.at(row); }

    /// Decides which rows show a filled heart; call refreshFavorites() when its answers change.
    void setFavoritePredicate(FavoritePredicate isFavorite);
    /// Reports the rows whose heart changed since the last call.
    void refreshFavorites();

private:
    /// setStations() for lists that repeat an id: the rows between the unchanged start and end
    /// are replaced.
    void replaceChangedRange(const QList<Station> &stations);
    [[nodiscard]] bool isFavorite(const Station &station) const;
    /// Emits dataChanged for each run of consecutive rows in `rows` (ascending).
    void reportChanged(const QList<int> &rows, const QList<int> &roles = {});

    QList<Station> stations_;
    FavoritePredicate isFavorite_;
    /// The ids whose rows last showed a filled heart.
    QSet<QString> favoriteIds_;
};
