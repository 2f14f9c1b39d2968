/*
 * Converts between stored search filters and the dialog's editable values. Reading copies texts
 * unchanged; trimming and upper-casing the country happen only on the way back.
 */
#include "ui/search/search_values.h"

SearchValues SearchValues::fromFilters(const SearchFilters &filters) {
    SearchValues values;
    values.keyword = filters.value(QStringLiteral("q"));
    values.country = filters.value(QStringLiteral("country"));
    values.language = filters.value(QStringLiteral("language"));
    values.tag = filters.value(QStringLiteral("tag"));
    // Without this test a missing "sort" would overwrite the default "clickcount_desc" with
    // whatever the lookup returns.
    if (filters.contains(QStringLiteral("sort"))) {
        values.sort = filters.value(QStringLiteral("sort"));
    }
    return values;
}

SearchFilters SearchValues::toFilters() const {
    SearchFilters filters;
    const std::pair<const char *, QString> facets[] = {
        {"country", country.trimmed().toUpper()},
        {"language", language.trimmed()},
        {"tag", tag.trimmed()},
        {"sort", sort.trimmed()},
    };
    // A country of " de " is set as "DE"; one of only spaces trims to empty and is skipped.
    for (const auto &[name, value] : facets) {
        if (!value.isEmpty()) {
            filters.set(QString::fromLatin1(name), value);
        }
    }
    filters.set(QStringLiteral("q"), keyword.trimmed());
    return filters;
}
