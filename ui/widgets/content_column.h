#pragma once

/// On a wide window the home screen's content keeps to a centred column: the rows of the lists
/// with their scroll bar, the mini player's controls and the floating buttons, so a name and
/// its buttons stay within one glance.
namespace contentcolumn {

/// The column's width at most, in logical pixels.
inline constexpr int kMaxWidth = 720;

/// The margin on each side of the column in an area `width` wide.
[[nodiscard]] constexpr int sideMargin(int width) {
    return width > kMaxWidth ? (width - kMaxWidth) / 2 : 0;
}

} // namespace contentcolumn
