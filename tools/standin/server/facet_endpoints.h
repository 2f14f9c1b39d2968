#pragma once

#include "tools/standin/server/catalogue.h"
#include "tools/standin/server/router.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

/// Facet values of the enabled stations under "/api/v1/facets": "kind" ("tag", "country" or
/// "language", required), "q" (optional; values containing it, ignoring case) and "limit" (1 to
/// 500, default 100). Answers {"items": [{"value", "count"}]}, the values carried by the most
/// stations first, equal counts by value.
class FacetEndpoints {
public:
    static constexpr std::size_t kDefaultLimit = 100;
    static constexpr std::size_t kMaxLimit = 500;

    /// Registers the route; `catalogue` outlives the router.
    static void install(Router &router, const Catalogue &catalogue);

    /// The answer for one request. Throws std::invalid_argument for an unknown kind.
    [[nodiscard]] static nlohmann::ordered_json answer(const Catalogue &catalogue,
                                                       const std::string &kind,
                                                       const std::string &query, std::size_t limit);
};
