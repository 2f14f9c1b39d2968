#pragma once

#include "tools/standin/server/router.h"

class StandinServer;

/// Fault administration for tests: POST "/_faults" with one fault object or a list of them,
/// GET "/_faults" to list them, DELETE "/_faults" to clear them (see StandinServer::injectFault).
class FaultEndpoints {
public:
    explicit FaultEndpoints(StandinServer &server);

    void install(Router &router);

private:
    void add(const httplib::Request &req, httplib::Response &res);

    StandinServer &server_;
};
