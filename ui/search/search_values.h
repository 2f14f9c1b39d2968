#pragma once

#include "core/catalogue/search_filters.h"

#include <QString>

/// The search dialog's working values while it is open; an empty text means any.
struct SearchValues {
    QString country;
    QString language;
    QString tag;
    QString keyword;
    QString sort = QStringLiteral("clickcount_desc");

    /// The values a search with `filters` was made with: "q" as the keyword, the facets, and
    /// the sort order (popularity when absent).
    [[nodiscard]] static SearchValues fromFilters(const SearchFilters &filters);
    /// The filters of a confirmed dialog: "country" (upper case), "language", "tag" and "sort"
    /// trimmed and left out when empty, then "q", the trimmed keyword, always.
    [[nodiscard]] SearchFilters toFilters() const;
};
