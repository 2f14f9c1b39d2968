/*
 * Turns HTTP requests into catalogue queries and the results into JSON. The handlers that read
 * parameters or a body run inside answer(), where a BadRequest thrown at any depth becomes a 400
 * reply. Lists of matches go through page(), which cuts out the asked part and reports the full
 * count. The handlers keep no state of their own: they read the shared catalogue and the origin
 * anew on each request.
 */
#include "tools/standin/server/catalogue_endpoints.h"

#include <charconv>
#include <cmath>
#include <set>
#include <stdexcept>

namespace {

constexpr std::size_t kDefaultLimit = 50;
// A larger limit is lowered to this, not refused.
constexpr std::size_t kMaxLimit = 100;
constexpr double kDefaultRadiusKm = 200;
// Distances on the sphere used by the catalogue end at pi * 6371, about 20015 km, so this radius
// covers nearly the whole globe.
constexpr double kMaxRadiusKm = 20000;
constexpr std::size_t kMaxBatchIds = 1000;

// A malformed request; answered with 400 and its message.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Gives the fallback only when the parameter is absent; one that is present but empty is an error.
std::size_t count(const httplib::Request &req, const char *key, std::size_t fallback) {
    if (!req.has_param(key)) {
        return fallback;
    }
    const std::string text = req.get_param_value(key);
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must use up the whole text, so "12a" fails, and so do "-1" and numbers too large
    // for size_t.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        throw BadRequest(std::string("Invalid ") + key);
    }
    return value;
}

// Both bounds are allowed values. There is no fallback: a missing parameter reads as empty text
// and is refused.
double number(const httplib::Request &req, const char *key, double low, double high) {
    const std::string text = req.get_param_value(key);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts "nan" and "inf". NaN would slip through both range comparisons, hence the
    // isfinite test.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        !std::isfinite(value) || value < low || value > high) {
        throw BadRequest(std::string("Invalid ") + key);
    }
    return value;
}

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters stay as
// they are.
std::string upper(std::string text) {
    for (char &c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// One page of at most Catalogue::kMaxListed matches; "total" counts every match.
nlohmann::ordered_json page(const std::vector<const CatalogueStation *> &matches,
                            const httplib::Request &req, const std::string &origin) {
    const std::size_t offset = count(req, "offset", 0);
    const std::size_t limit = std::min(count(req, "limit", kDefaultLimit), kMaxLimit);
    // With 600 matches, offset 480 and limit 50, `listed` is 500, so the page holds the 20
    // stations 480 to 499, while "total" says 600 and "tooBroad" is true.
    const std::size_t listed = std::min(matches.size(), Catalogue::kMaxListed);
    auto items = nlohmann::ordered_json::array();
    for (std::size_t i = offset; i < listed && i < offset + limit; ++i) {
        items.push_back(Catalogue::toJson(*matches[i], origin));
    }
    return {{"items", std::move(items)},
            {"total", matches.size()},
            {"tooBroad", matches.size() > Catalogue::kMaxListed}};
}

// Catches BadRequest alone; other exceptions pass on to the caller. The bodies send their reply as
// the last step, so a request refused halfway has written nothing to `res` yet.
template <typename Body> void answer(httplib::Response &res, Body body) {
    try {
        body();
    } catch (const BadRequest &error) {
        Router::replyError(res, 400, error.what(), "invalid_request");
    }
}

} // namespace

// Both references are kept, not copied, so the catalogue and the origin string must outlive this
// object.
CatalogueEndpoints::CatalogueEndpoints(const Catalogue &catalogue, const std::string &origin)
    : catalogue_(catalogue), origin_(origin) {
}

void CatalogueEndpoints::install(Router &router) {
    // Wraps a member function as a route handler. The handler holds `this`, so this object must
    // live as long as the router can call it.
    const auto bind = [this](auto method) {
        return [this, method](const httplib::Request &req, httplib::Response &res) {
            (this->*method)(req, res);
        };
    };
    router.get("/api/v1/stations", bind(&CatalogueEndpoints::search));
    router.get("/api/v1/local", bind(&CatalogueEndpoints::local));
    router.post("/api/v1/stations/batch", bind(&CatalogueEndpoints::batch));
    // The group takes one path segment without a slash; single() reads it as matches[1].
    router.get(R"(/api/v1/stations/([^/]+))", bind(&CatalogueEndpoints::single));
    router.get("/api/v1/catalog/disabled", bind(&CatalogueEndpoints::disabled));
}

void CatalogueEndpoints::search(const httplib::Request &req, httplib::Response &res) const {
    answer(res, [&] {
        Catalogue::Filters filters{req.get_param_value("q"), req.get_param_value("country"),
                                   req.get_param_value("language"), req.get_param_value("tag"),
                                   req.get_param_value("sort")};
        std::vector<const CatalogueStation *> matches;
        try {
            matches = catalogue_.search(filters);
        } catch (const std::invalid_argument &error) {
            // The catalogue knows nothing of HTTP, so its complaint about the sort order is turned
            // into the type that answer() maps to 400.
            throw BadRequest(error.what());
        }
        Router::replyJson(res, page(matches, req, origin_));
    });
}

void CatalogueEndpoints::local(const httplib::Request &req, httplib::Response &res) const {
    answer(res, [&] {
        const bool hasLat = req.has_param("lat");
        const bool hasLon = req.has_param("lon");
        if (hasLat != hasLon) {
            throw BadRequest("lat and lon go together");
        }
        nlohmann::ordered_json body;
        // A position wins over a country when the request carries both.
        if (hasLat) {
            const double latitude = number(req, "lat", -90, 90);
            const double longitude = number(req, "lon", -180, 180);
            const double radius = req.has_param("radiusKm")
                                      ? number(req, "radiusKm", 0.001, kMaxRadiusKm)
                                      : kDefaultRadiusKm;
            body = page(catalogue_.near(latitude, longitude, radius), req, origin_);
            body["needsCountrySelection"] = false;
            // This looks as far as the catalogue's own reach, not the asked radius. With the
            // nearest station 900 km away and the default 200 km, the page is empty but the
            // country is still named. Beyond the reach the key is left out.
            if (const auto country = catalogue_.countryAt(latitude, longitude)) {
                body["countryCode"] = *country;
            }
        } else if (!req.get_param_value("country").empty()) {
            // inCountry() compares exactly, so "de" has to become "DE" first. The code is echoed
            // even when no station matches.
            const std::string country = upper(req.get_param_value("country"));
            body = page(catalogue_.inCountry(country), req, origin_);
            body["needsCountrySelection"] = false;
            body["countryCode"] = country;
        } else {
            // No place to go by: the most popular stations, and a request to pick a country.
            body = page(catalogue_.search({}), req, origin_);
            body["needsCountrySelection"] = true;
        }
        Router::replyJson(res, body);
    });
}

void CatalogueEndpoints::batch(const httplib::Request &req, httplib::Response &res) const {
    answer(res, [&] {
        // With exceptions switched off, broken JSON gives a discarded value, which fails the
        // is_object test below.
        const auto body = nlohmann::ordered_json::parse(req.body, nullptr, false);
        // The order matters: `body` is const, and reading a missing key of a const object is
        // undefined, so contains() has to come before body["ids"].
        if (!body.is_object() || !body.contains("ids") || !body["ids"].is_array() ||
            body["ids"].size() > kMaxBatchIds) {
            throw BadRequest("Expected {\"ids\": [station ids]}");
        }
        auto items = nlohmann::ordered_json::array();
        std::set<std::string> seen;
        for (const auto &id : body["ids"]) {
            if (!id.is_string()) {
                // One id of the wrong type refuses the whole request, while unknown ids are merely
                // skipped.
                throw BadRequest("Station ids are texts");
            }
            const auto text = id.get<std::string>();
            const CatalogueStation *station = catalogue_.find(text);
            // Unknown, disabled and repeated ids are left out without an error, and the rest keep
            // the order of the request: B, A, B gives B, A.
            if (station && !catalogue_.isDisabled(text) && seen.insert(text).second) {
                items.push_back(Catalogue::toJson(*station, origin_));
            }
        }
        Router::replyJson(res, {{"items", std::move(items)}});
    });
}

void CatalogueEndpoints::single(const httplib::Request &req, httplib::Response &res) const {
    const std::string id = req.matches[1];
    const CatalogueStation *station = catalogue_.find(id);
    // A disabled station gets the same answer as one that does not exist.
    if (!station || catalogue_.isDisabled(id)) {
        Router::replyError(res, 404, "Station not found", "station_not_found");
        return;
    }
    Router::replyJson(res, Catalogue::toJson(*station, origin_));
}

void CatalogueEndpoints::disabled(const httplib::Request &, httplib::Response &res) const {
    Router::replyJson(res, {{"items", catalogue_.disabledIds()}});
}
