#pragma once

#include <map>
#include <mutex>
#include <string>

namespace httplib {
struct Request;
}

/// What a local test server was asked, by path. Handlers call count() on the server's thread
/// while the test reads on its own.
class RequestCounter {
public:
    void count(const httplib::Request &request);
    /// Forgets every request so far.
    void clear();

    [[nodiscard]] int hits(const std::string &path) const;
    [[nodiscard]] int total() const;
    /// The header fields of the last request for `path` as "name: value" lines, names in lower
    /// case, without the connection's own addresses.
    [[nodiscard]] std::string headers(const std::string &path) const;
    /// The User-Agent of the last request for `path`.
    [[nodiscard]] std::string userAgent(const std::string &path) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, int> hits_;
    std::map<std::string, std::string> headers_;
    std::map<std::string, std::string> agents_;
};
