/*
 * Turns a move among the shown favorites into positions in the whole stored group, by finding the
 * shown row that will follow the moved one and looking up its place there.
 */
#include "ui/favorites/favorite_reorder.h"

std::optional<std::pair<qsizetype, qsizetype>> groupReorderPositions(const QStringList &groupIds,
                                                                     const QStringList &shownIds,
                                                                     qsizetype from, qsizetype to) {
    if (from < 0 || from >= shownIds.size() || to < 0 || to >= shownIds.size() || from == to) {
        return std::nullopt;
    }
    const QString &moved = shownIds.at(from);
    const qsizetype groupFrom = groupIds.indexOf(moved);
    if (groupFrom < 0) {
        return std::nullopt;
    }
    QStringList shown = shownIds;
    shown.removeAt(from);
    QStringList group = groupIds;
    group.removeAt(groupFrom);
    // Both lists are now without the moved row. With group A X B C, shown A B C and a move from 0
    // to 1, the follower is C, so A goes from 0 to 2.
    qsizetype groupTo = -1;
    if (to < shown.size()) {
        groupTo = group.indexOf(shown.at(to));
    } else {
        // Two different valid positions mean at least two shown ids, so one is left here.
        const qsizetype last = group.indexOf(shown.constLast());
        groupTo = last < 0 ? -1 : last + 1;
    }
    if (groupTo < 0 || groupTo == groupFrom) {
        return std::nullopt;
    }
    return std::pair{groupFrom, groupTo};
}
