#pragma once

#include <QStringList>

#include <optional>
#include <utility>

/// Positions for the controller's reorder of a group, from a move on screen. The screen shows
/// only the favorites whose station is known (`shownIds`, in stored order); the controller counts
/// every favorite of the group (`groupIds`, stored order). A row moved from `from` to `to` (both
/// displayed positions, `to` counted without the row) lands just before the shown row that
/// follows it, or just after the last shown row; favorites not shown keep their places relative
/// to the rows around them. Nothing when the move changes nothing or a position is out of range.
[[nodiscard]] std::optional<std::pair<qsizetype, qsizetype>>
groupReorderPositions(const QStringList &groupIds, const QStringList &shownIds, qsizetype from,
                      qsizetype to);
