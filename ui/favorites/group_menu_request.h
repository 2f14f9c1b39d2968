#pragma once

#include <QPoint>

#include <optional>

class QAbstractItemView;
class QContextMenuEvent;

/// A favorite's move-to-group choice, asked for through a view's context menu.
struct GroupMenuRequest {
    int row;
    /// Where the choice opens, in global coordinates.
    QPoint globalPos;
};

/// The context-menu handling that the favorites list and grid share. A right click asks for the
/// row under the pointer, which becomes current, and opens at the pointer; the Menu key and
/// Shift+F10 ask for the current row and open below its centre. `event` is accepted when there
/// is such a row and ignored when there is none.
[[nodiscard]] std::optional<GroupMenuRequest> groupMenuRequest(QAbstractItemView &view,
                                                               QContextMenuEvent &event);
