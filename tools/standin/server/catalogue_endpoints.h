#pragma once

#include "tools/standin/server/catalogue.h"
#include "tools/standin/server/router.h"

#include <string>

/// The catalogue API under "/api/v1/": "stations" (search), "local", "stations/batch",
/// "stations/<id>" and "catalog/disabled".
class CatalogueEndpoints {
public:
    /// `origin` is read on every request; it is set once the server has its port.
    CatalogueEndpoints(const Catalogue &catalogue, const std::string &origin);

    void install(Router &router);

private:
    void search(const httplib::Request &req, httplib::Response &res) const;
    void local(const httplib::Request &req, httplib::Response &res) const;
    void batch(const httplib::Request &req, httplib::Response &res) const;
    void single(const httplib::Request &req, httplib::Response &res) const;
    void disabled(const httplib::Request &req, httplib::Response &res) const;

    const Catalogue &catalogue_;
    const std::string &origin_;
};
