/*
 * Counts how many enabled stations carry each tag, country or language, and serves the counts
 * under one route. The route handler checks the limit, and answer() checks the kind, gathers the
 * values station by station, filters them by the query and sorts them by count. Either check that
 * fails ends in a 400 reply. Nothing is stored between requests, so disabling a station shows in
 * the next answer.
 */
#include "tools/standin/server/facet_endpoints.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

std::string folded(const std::string &text) {
    return QString::fromStdString(text).trimmed().toCaseFolded().toStdString();
}

// The values one station carries for `kind`; tags and languages are counted once per station.
std::vector<std::string> valuesOf(const CatalogueStation &station, const std::string &kind) {
    std::vector<std::string> values;
    if (kind == "country") {
        values.push_back(station.countryCode);
    } else {
        values = kind == "tag" ? station.tags : station.languages;
    }
    // std::unique drops only equal neighbours, so the sort has to come first.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

} // namespace

// Throws std::invalid_argument for any other kind. That check has to stay ahead of valuesOf(),
// which would treat an unknown kind as languages.
nlohmann::ordered_json FacetEndpoints::answer(const Catalogue &catalogue, const std::string &kind,
                                              const std::string &query, std::size_t limit) {
    if (kind != "tag" && kind != "country" && kind != "language") {
        throw std::invalid_argument("kind must be tag, country or language");
    }
    const std::string wanted = folded(query);
    std::map<std::string, std::size_t> counts;
    for (const CatalogueStation *station : catalogue.search({})) {
        for (const std::string &value : valuesOf(*station, kind)) {
            // The query matches any part of a value, and an empty one matches them all. Case is
            // ignored for the match, but the count goes under the value as written.
            if (!value.empty() && folded(value).find(wanted) != std::string::npos) {
                ++counts[value];
            }
        }
    }
    std::vector<std::pair<std::string, std::size_t>> sorted(counts.begin(), counts.end());
    // The map hands the values over in alphabetical order and the stable sort keeps it for ties:
    // jazz 40, news 52, pop 40 becomes news, jazz, pop.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    auto items = nlohmann::ordered_json::array();
    // The cut comes after the sort, so the limit keeps the most frequent values.
    for (std::size_t i = 0; i < sorted.size() && i < limit; ++i) {
        items.push_back({{"value", sorted[i].first}, {"count", sorted[i].second}});
    }
    return {{"items", std::move(items)}};
}

// The handler holds a reference, so the catalogue must outlive the router's use of it.
void FacetEndpoints::install(Router &router, const Catalogue &catalogue) {
    router.get("/api/v1/facets", [&catalogue](const httplib::Request &req, httplib::Response &res) {
        std::size_t limit = kDefaultLimit;
        if (req.has_param("limit")) {
            const std::string text = req.get_param_value("limit");
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), limit);
            // Zero and values above the maximum are refused here, whereas the station lists lower
            // a large limit.
            if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
                limit < 1 || limit > kMaxLimit) {
                Router::replyError(res, 400, "Invalid limit", "invalid_request");
                return;
            }
        }
        // A missing kind reads as empty text and lands in the catch below.
        try {
            Router::replyJson(res, answer(catalogue, req.get_param_value("kind"),
                                          req.get_param_value("q"), limit));
        } catch (const std::invalid_argument &error) {
            Router::replyError(res, 400, error.what(), "invalid_request");
        }
    });
}
