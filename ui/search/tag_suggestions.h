#pragma once

#include <QStringList>

#include <nlohmann/json.hpp>

/// The tag suggestions a "facets" request asks for at most, and the most that are read.
inline constexpr int kMaxTagSuggestions = 100;

/// The suggestions of a "facets" answer: the texts under "value" of the objects listed under
/// "items", in order; only the first kMaxTagSuggestions are read. Throws FacetFormatError when
/// "items" is no list or one of those items is no object with a text "value".
[[nodiscard]] QStringList tagSuggestions(const nlohmann::ordered_json &answer);
