#pragma once

#include "core/catalogue/search_filters.h"

/// The Stations tab's browsing as the home screen keeps it: the frame shows the progress and
/// the back-to-top button from it, the Stations page reads it.
struct BrowseState {
    /// The filters of the list shown (keys "q", "country", "language", "tag", "sort"); empty
    /// means local mode.
    SearchFilters filters;
    /// A search or local query that the Stations tab started is running.
    bool busy = false;
    /// The Stations list is scrolled more than two viewport heights down.
    bool showBackToTop = false;
};
