/*
 * Turns each new station list into the smallest set of row signals it can work out, so an attached
 * view keeps its place. setStations() picks one of three ways: a reset for a mostly different
 * list, replaceChangedRange() when an id repeats, or removals, insertions and moves matched by id.
 * Changed row data is reported only after the rows are in their final order. Hearts are tracked
 * apart from the stations, as a set of ids that refreshFavorites() compares with the predicate's
 * current answers.
 */
#include "ui/stations/station_list_model.h"

#include "base/l10n/l10n.h"

namespace {

// What a row shows of its station.
bool sameRow(const Station &a, const Station &b) {
    // Favourites are left out because refreshFavorites() reports them, and ids because the callers
    // compare rows already matched by id.
    return a.name() == b.name() && a.flag() == b.flag() && a.language() == b.language() &&
           a.logoUrl() == b.logoUrl();
}

} // namespace

StationListModel::StationListModel(QObject *parent) : QAbstractListModel(parent) {
}

int StationListModel::rowCount(const QModelIndex &parent) const {
    // A flat list has children only under the invalid root index.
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
        return isFavorite(station);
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
    // Shared storage means the same unchanged list, so no row is compared.
    if (stations_.isSharedWith(stations)) {
        return;
    }
    QSet<QString> newIds;
    QSet<QString> oldIds;
    bool repeated = false;
    for (const Station &station : stations) {
        repeated = repeated || newIds.contains(station.id());
        newIds.insert(station.id());
    }
    for (const Station &station : stations_) {
        repeated = repeated || oldIds.contains(station.id());
        oldIds.insert(station.id());
    }
    // The steps below find rows by id and need each id at most once in both the old and the new
    // list.
    if (repeated) {
        replaceChangedRange(stations);
        return;
    }
    // A list that keeps under half of the rows is a new one (another query): the view starts
    // over at its top rather than animating a mass of removals.
    qsizetype kept = 0;
    for (const Station &station : stations_) {
        kept += newIds.contains(station.id()) ? 1 : 0;
    }
    // With 10 old rows, keeping 4 resets (8 < 10) and keeping 5 does not. An empty old list skips
    // the reset and arrives as one insertion.
    if (!stations_.isEmpty() && kept * 2 < stations_.size()) {
        beginResetModel();
        stations_ = stations;
        // The reset makes the view read every row again, so the hearts are only recorded here, not
        // reported. The next refreshFavorites() compares against this set.
        favoriteIds_.clear();
        for (const Station &station : stations_) {
            if (isFavorite(station)) {
                favoriteIds_.insert(station.id());
            }
        }
        endResetModel();
        return;
    }

    // Rows whose station left the list go first, in runs from the bottom.
    for (qsizetype row = stations_.size() - 1; row >= 0;) {
        if (newIds.contains(stations_.at(row).id())) {
            --row;
            continue;
        }
        qsizetype first = row;
        while (first > 0 && !newIds.contains(stations_.at(first - 1).id())) {
            --first;
        }
        // The rows from first to row form one run. Working upwards leaves the indexes still to be
        // visited unchanged.
        beginRemoveRows({}, int(first), int(row));
        stations_.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }
    // Then, top down, each row is kept, inserted with its run of new stations, or moved up.
    QList<int> changed;
    // Rows above row already match the new list. Going from A B C D to C X A B, D is removed
    // first; then C moves from 2 to 0, X is inserted at 1, and A and B stay.
    for (qsizetype row = 0; row < stations.size();) {
        const Station &wanted = stations.at(row);
        if (!oldIds.contains(wanted.id())) {
            qsizetype last = row;
            while (last + 1 < stations.size() && !oldIds.contains(stations.at(last + 1).id())) {
                ++last;
            }
            beginInsertRows({}, int(row), int(last));
            for (qsizetype i = row; i <= last; ++i) {
                stations_.insert(i, stations.at(i));
            }
            endInsertRows();
            row = last + 1;
            continue;
        }
        if (stations_.at(row).id() != wanted.id()) {
            // The search needs no bound: the wanted id was in the old list, survived the removals
            // and is not among the rows already placed above, so it lies further down.
            qsizetype from = row + 1;
            while (stations_.at(from).id() != wanted.id()) {
                ++from;
            }
            beginMoveRows({}, int(from), int(from), {}, int(row));
            stations_.move(from, row);
            endMoveRows();
        }
        // The comparison must come before the overwrite below. The noted row number stays valid
        // because later inserts and moves happen only beneath it.
        if (!sameRow(stations_.at(row), wanted)) {
            changed.append(int(row));
        }
        stations_[row] = wanted;
        ++row;
    }
    // The contents are equal by now; assigning shares the caller's storage again, which lets the
    // next call with the same list return at once.
    stations_ = stations;
    reportChanged(changed);
    refreshFavorites();
}

// Compares by position instead of by id. Going from A B A C to A D D A C, the head is 1 and the
// tail 2, so B is removed and two rows are inserted at 1.
void StationListModel::replaceChangedRange(const QList<Station> &stations) {
    const QList<Station> previous = stations_;
    const qsizetype oldSize = previous.size();
    const qsizetype newSize = stations.size();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && previous.at(head).id() == stations.at(head).id()) {
        ++head;
    }
    qsizetype tail = 0;
    // The tail may only use rows the head left over, so no row counts for both.
    while (tail < oldSize - head && tail < newSize - head &&
           previous.at(oldSize - 1 - tail).id() == stations.at(newSize - 1 - tail).id()) {
        ++tail;
    }
    const qsizetype removed = oldSize - head - tail;
    const qsizetype inserted = newSize - head - tail;
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed) - 1);
        stations_.remove(head, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted) - 1);
        stations_ = stations;
        endInsertRows();
    } else {
        stations_ = stations;
    }
    QList<int> changed;
    for (qsizetype row = 0; row < newSize; ++row) {
        if (row >= head && row < head + inserted) {
            continue;
        }
        // Below the gap, rows shift by the size difference. With one row removed and two inserted,
        // new row 3 was old row 2.
        const qsizetype before = row < head ? row : row - inserted + removed;
        if (!sameRow(previous.at(before), stations.at(row))) {
            changed.append(int(row));
        }
    }
    reportChanged(changed);
    refreshFavorites();
}

void StationListModel::setFavoritePredicate(FavoritePredicate isFavorite) {
    isFavorite_ = std::move(isFavorite);
    refreshFavorites();
}

bool StationListModel::isFavorite(const Station &station) const {
    // Without a predicate no row is a favourite.
    return isFavorite_ && isFavorite_(station.id());
}

void StationListModel::refreshFavorites() {
    QSet<QString> now;
    QList<int> changed;
    for (qsizetype row = 0; row < stations_.size(); ++row) {
        const QString &id = stations_.at(row).id();
        const bool favorite = isFavorite(stations_.at(row));
        if (favorite) {
            now.insert(id);
        }
        if (favorite != favoriteIds_.contains(id)) {
            changed.append(int(row));
        }
    }
    // The set is replaced before the signal goes out, so a slot that calls back in compares
    // against the new answers.
    favoriteIds_ = std::move(now);
    reportChanged(changed, {FavoriteRole});
}

void StationListModel::reportChanged(const QList<int> &rows, const QList<int> &roles) {
    // Rows 2, 3, 4 and 7 give two signals, 2 to 4 and 7 alone. An empty list gives none, and empty
    // roles tell the view that any role may have changed.
    for (qsizetype first = 0; first < rows.size();) {
        qsizetype last = first;
        while (last + 1 < rows.size() && rows.at(last + 1) == rows.at(last) + 1) {
            ++last;
        }
        emit dataChanged(index(rows.at(first)), index(rows.at(last)), roles);
        first = last + 1;
    }
}
