/*
 * Gives tests control of the server's faults over admin routes. Each handler passes the request on
 * to the StandinServer and answers in JSON; after clearing, the reply is the fault list as it then
 * stands. A body that is not JSON, or a fault rejected with std::invalid_argument, becomes a 400
 * reply. The routes capture this object, so it must outlive their use by the router.
 */
#include "tools/standin/server/fault_endpoints.h"

#include "tools/standin/server/standin_server.h"

#include <stdexcept>

FaultEndpoints::FaultEndpoints(StandinServer &server) : server_(server) {
}

void FaultEndpoints::install(Router &router) {
    router.adminPost(
        "/_faults", [this](const httplib::Request &req, httplib::Response &res) { add(req, res); });
    router.adminGet("/_faults", [this](const httplib::Request &, httplib::Response &res) {
        Router::replyJson(res, server_.faults());
    });
    router.adminDelete("/_faults", [this](const httplib::Request &, httplib::Response &res) {
        server_.clearFaults();
        Router::replyJson(res, server_.faults());
    });
}

void FaultEndpoints::add(const httplib::Request &req, httplib::Response &res) {
    // With exceptions switched off, a syntax error comes back as a discarded value.
    const auto body = nlohmann::ordered_json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
        Router::replyError(res, 400, "The body must be JSON", "invalid_request");
        return;
    }
    // A single value is wrapped in a list, so both accepted forms share the loop below.
    const auto specs = body.is_array() ? body : nlohmann::ordered_json::array({body});
    auto added = nlohmann::ordered_json::array();
    try {
        for (const auto &spec : specs) {
            added.push_back(server_.injectFault(spec));
        }
    } catch (const std::invalid_argument &error) {
        Router::replyError(res, 400, error.what(), "invalid_fault");
        return;
    }
    Router::replyJson(res, {{"added", std::move(added)}});
}
