/*
 * Files each counted request under its path in three maps: a running count, plus the header text
 * and User-Agent of the latest request, which replace those before. One mutex guards all three
 * maps.
 */
#include "tests/support/request_counter.h"

#include <QByteArray>

#include <httplib.h>

void RequestCounter::count(const httplib::Request &request) {
    std::string fields;
    // httplib's server puts these four entries among the headers the client sent, so they are left
    // out by exact name.
    for (const auto &[name, value] : request.headers) {
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
            name != "LOCAL_PORT") {
            fields += QByteArray::fromStdString(name).toLower().toStdString() + ": " + value + "\n";
        }
    }
    // The text is built before locking, so the lock covers just the three updates.
    const std::lock_guard lock(mutex_);
    ++hits_[request.path];
    headers_[request.path] = fields;
    agents_[request.path] = request.get_header_value("User-Agent");
}

void RequestCounter::clear() {
    const std::lock_guard lock(mutex_);
    hits_.clear();
    headers_.clear();
    agents_.clear();
}

int RequestCounter::hits(const std::string &path) const {
    const std::lock_guard lock(mutex_);
    const auto it = hits_.find(path);
    // find() adds no entry, so asking about an unseen path gives 0.
    return it == hits_.end() ? 0 : it->second;
}

int RequestCounter::total() const {
    const std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto &[path, count] : hits_) {
        total += count;
    }
    return total;
}

std::string RequestCounter::headers(const std::string &path) const {
    const std::lock_guard lock(mutex_);
    const auto it = headers_.find(path);
    return it == headers_.end() ? std::string() : it->second;
}

std::string RequestCounter::userAgent(const std::string &path) const {
    const std::lock_guard lock(mutex_);
    const auto it = agents_.find(path);
    return it == agents_.end() ? std::string() : it->second;
}
