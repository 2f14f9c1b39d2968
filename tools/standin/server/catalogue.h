#pragma once

#include "tools/standin/server/catalogue_station.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

/// The stand-in's station catalogue: the generated stations, the queries the endpoints run on
/// them, and the set of stations the service has disabled. Safe to use from several threads.
class Catalogue {
public:
    /// The most stations one query lists; a query that matches more is "too broad".
    static constexpr std::size_t kMaxListed = 500;

    struct Filters {
        std::string keyword;
        std::string country;
        std::string language;
        std::string tag;
        std::string sort;
    };

    explicit Catalogue(std::vector<CatalogueStation> stations);

    [[nodiscard]] const std::vector<CatalogueStation> &stations() const { return stations_; }
    [[nodiscard]] const CatalogueStation *find(const std::string &id) const;

    /// Enabled stations matching the filters, in the order of `sort`. Throws
    /// std::invalid_argument for an unknown sort order.
    [[nodiscard]] std::vector<const CatalogueStation *> search(const Filters &filters) const;
    /// Enabled stations within `radiusKm` of a point, nearest first.
    [[nodiscard]] std::vector<const CatalogueStation *> near(double latitude, double longitude,
                                                             double radiusKm) const;
    /// Country of the enabled station nearest to a point, if one lies within reach.
    [[nodiscard]] std::optional<std::string> countryAt(double latitude, double longitude) const;
    /// Enabled stations of one country, most popular first.
    [[nodiscard]] std::vector<const CatalogueStation *> inCountry(const std::string &code) const;

    void disable(const std::string &id);
    void enableAll();
    [[nodiscard]] bool isDisabled(const std::string &id) const;
    /// Disabled ids, sorted.
    [[nodiscard]] std::vector<std::string> disabledIds() const;

    /// The station JSON the app reads, with addresses on `origin` (scheme, host and port).
    [[nodiscard]] static nlohmann::ordered_json toJson(const CatalogueStation &station,
                                                       const std::string &origin);
    /// Path of the station's stream on the stand-in.
    [[nodiscard]] static std::string streamPath(const CatalogueStation &station);

private:
    [[nodiscard]] std::vector<const CatalogueStation *> enabled() const;

    std::vector<CatalogueStation> stations_;
    std::map<std::string, std::size_t> byId_;
    mutable std::mutex mutex_;
    std::set<std::string> disabled_;
};
