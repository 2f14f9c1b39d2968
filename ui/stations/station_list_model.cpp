#include "ui/stations/station_list_model.h"

#include "core/l10n/l10n.h"

namespace {

bool sameIds(const QList<Station> &a, const QList<Station> &b, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i) {
        if (a.at(i).id() != b.at(i).id()) {
            return false;
        }
    }
    return true;
}

} // namespace

StationListModel::StationListModel(QObject *parent) : QAbstractListModel(parent) {
}

int StationListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(stations_.size());
}

QVariant StationListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= stations_.size()) {
        return {};
    }
    const Station &station = stations_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
    case NameRole:
        return station.name();
    case SubtitleRole: {
        const QString languages =
            station.language().isEmpty()
                ? l10n::tr(this, QStringLiteral("语言未知"), QStringLiteral("Unknown language"))
                : station.language().join(QStringLiteral(" / "));
        return station.flag() + QStringLiteral("  ") + languages;
    }
    case LogoUrlRole:
        return station.logoUrl();
    case FavoriteRole:
        return isFavorite_ && isFavorite_(station.id());
    case IdRole:
        return station.id();
    default:
        return {};
    }
}

QHash<int, QByteArray> StationListModel::roleNames() const {
    return {{NameRole, "name"},
            {SubtitleRole, "subtitle"},
            {LogoUrlRole, "logoUrl"},
            {FavoriteRole, "favorite"},
            {IdRole, "stationId"}};
}

void StationListModel::setStations(const QList<Station> &stations) {
    const qsizetype before = stations_.size();
    if (stations.size() >= before && sameIds(stations_, stations, before)) {
        if (stations.size() > before) {
            beginInsertRows({}, int(before), int(stations.size()) - 1);
            stations_ = stations;
            endInsertRows();
        } else {
            stations_ = stations;
        }
        if (before > 0) {
            emit dataChanged(index(0), index(int(before) - 1));
        }
        return;
    }
    beginResetModel();
    stations_ = stations;
    endResetModel();
}

void StationListModel::setFavoritePredicate(FavoritePredicate isFavorite) {
    isFavorite_ = std::move(isFavorite);
    refreshFavorites();
}

void StationListModel::refreshFavorites() {
    if (!stations_.isEmpty()) {
        emit dataChanged(index(0), index(rowCount() - 1), {FavoriteRole});
    }
}
