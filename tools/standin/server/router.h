#pragma once

#include "tools/standin/server/fault_injector.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

/// Registers the stand-in's routes on an httplib server and puts the injected faults around
/// every handler. Also holds the small reply helpers the endpoint groups share.
class Router {
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    Router(httplib::Server &server, FaultInjector &faults, const std::atomic<bool> &stopping);

    /// `pattern` is a regular expression over the whole path, as httplib takes it.
    void get(const std::string &pattern, Handler handler);
    void post(const std::string &pattern, Handler handler);
    void put(const std::string &pattern, Handler handler);
    void patch(const std::string &pattern, Handler handler);
    void del(const std::string &pattern, Handler handler);
    /// Routes that faults never touch (the fault administration itself).
    void adminGet(const std::string &pattern, Handler handler);
    void adminPost(const std::string &pattern, Handler handler);
    void adminDelete(const std::string &pattern, Handler handler);

    /// Sleeps up to `duration`; returns false when the server stops first.
    [[nodiscard]] bool pause(std::chrono::milliseconds duration) const;
    [[nodiscard]] bool stopping() const { return stopping_.load(); }

    static void replyJson(httplib::Response &res, const nlohmann::ordered_json &body,
                          int status = 200);
    /// An error answer of the API: {"error": {"message", "code"}}.
    static void replyError(httplib::Response &res, int status, const std::string &message,
                           const std::string &code);

private:
    [[nodiscard]] Handler withFaults(Handler handler);
    void cutBody(httplib::Response &res, const FaultInjector::Rule &rule) const;

    httplib::Server &server_;
    FaultInjector &faults_;
    const std::atomic<bool> &stopping_;
};
