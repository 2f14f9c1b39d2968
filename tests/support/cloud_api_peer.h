#pragma once

#include "tests/support/local_http_server.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

/// The cloud API on 127.0.0.1, answering each route from a script the test sets: a route is the
/// method and the path under "/api/v1/" ("GET local"); one ending in "*" matches by prefix.
/// Unscripted routes answer 404. Every request is recorded; a held reply waits for release().
class CloudApiPeer {
public:
    struct Request {
        std::string method;
        /// Under "/api/v1/", as sent (still percent-encoded).
        std::string path;
        /// The raw query, as sent.
        std::string query;
        std::string body;
    };
    struct Reply {
        int status = 200;
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        /// Waits for release() before answering.
        bool hold = false;
    };
    using Script = std::function<Reply(const Request &)>;

    CloudApiPeer();
    /// Releases held replies first, so the server can stop.
    ~CloudApiPeer();
    CloudApiPeer(const CloudApiPeer &) = delete;
    CloudApiPeer &operator=(const CloudApiPeer &) = delete;

    void on(const std::string &route, Script script);
    /// Answers `route` with `body` every time.
    void answer(const std::string &route, nlohmann::ordered_json body);

    /// http://127.0.0.1:<port>, the API origin.
    [[nodiscard]] QUrl url() const;
    [[nodiscard]] std::vector<Request> requests() const;
    /// Requests answered so far (held ones count once answered).
    [[nodiscard]] int answered() const;
    void release();

    /// The "error" body of an ApiException with `code`.
    [[nodiscard]] static nlohmann::ordered_json errorBody(const std::string &code);

private:
    Reply dispatch(const Request &request);

    LocalHttpServer server_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
    std::map<std::string, Script> scripts_;
    std::vector<Request> requests_;
    int answered_ = 0;
};
