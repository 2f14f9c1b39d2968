/*
 * Answers a lookup with one constant place, whoever asks. Without "fields" the whole object goes
 * out; otherwise the requested names select from it.
 */
#include "tools/standin/server/ip_lookup_endpoints.h"

#include <set>
#include <sstream>
#include <string>

void IpLookupEndpoints::install(Router &router) {
    router.get("/ip-lookup/?", &IpLookupEndpoints::lookup);
}

void IpLookupEndpoints::lookup(const httplib::Request &req, httplib::Response &res) {
    const nlohmann::ordered_json place{{"success", true},
                                       {"country_code", kCountryCode},
                                       {"city", kCity},
                                       {"latitude", kLatitude},
                                       {"longitude", kLongitude}};
    if (!req.has_param("fields")) {
        Router::replyJson(res, place);
        return;
    }
    std::set<std::string> wanted;
    std::istringstream fields(req.get_param_value("fields"));
    for (std::string field; std::getline(fields, field, ',');) {
        wanted.insert(field);
    }
    // Begins as an object, so a list that matches nothing answers {} and not null. Walking the
    // place rather than the request keeps the key order fixed, ignores unknown names and makes
    // duplicates harmless.
    auto answer = nlohmann::ordered_json::object();
    for (const auto &[key, value] : place.items()) {
        if (wanted.contains(key)) {
            answer[key] = value;
        }
    }
    Router::replyJson(res, answer);
}
