/*
 * Resolves a context-menu event on an item view to a row and a global opening point, or to
 * nothing.
 */
#include "ui/favorites/group_menu_request.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>

std::optional<GroupMenuRequest> groupMenuRequest(QAbstractItemView &view,
                                                 QContextMenuEvent &event) {
    const bool byMouse = event.reason() == QContextMenuEvent::Mouse;
    // A keyboard request's position says nothing about the row meant, so the current index stands
    // in for it.
    const QModelIndex index = byMouse ? view.indexAt(event.pos()) : view.currentIndex();
    if (!index.isValid()) {
        event.ignore();
        return std::nullopt;
    }
    if (byMouse) {
        view.setCurrentIndex(index);
    }
    // visualRect() is in viewport coordinates, hence the mapping through the viewport below.
    const QRect rect = view.visualRect(index);
    event.accept();
    return GroupMenuRequest{index.row(), byMouse ? event.globalPos()
                                                 : view.viewport()->mapToGlobal(
                                                       QPoint(rect.center().x(), rect.bottom()))};
}
