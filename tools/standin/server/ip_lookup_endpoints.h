#pragma once

#include "tools/standin/server/router.h"

#include <string_view>

/// The IP geolocation lookup under "/ip-lookup": every caller is placed in one fixed, invented
/// town with stations nearby, so the app's "nearby" list works offline. "fields" (a
/// comma-separated list) narrows the answer to the named keys.
class IpLookupEndpoints {
public:
    static constexpr std::string_view kCountryCode = "DE";
    static constexpr std::string_view kCity = "Velmarstadt";
    static constexpr double kLatitude = 51.02;
    static constexpr double kLongitude = 10.38;

    void install(Router &router);

private:
    static void lookup(const httplib::Request &req, httplib::Response &res);
};
