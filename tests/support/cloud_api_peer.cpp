/*
 * Serves scripted JSON replies over loopback HTTP and records what was asked. One handler covers
 * five methods: it copies the request, passes it to dispatch() and writes back the reply. Handlers
 * run on the server's threads while the test calls the public methods, so one mutex guards the
 * scripts, the records and the hold flag. Once release() has run, later held replies no longer
 * wait either.
 */
#include "tests/support/cloud_api_peer.h"

#include <httplib.h>

#include <chrono>

namespace {

const std::string kPrefix = "/api/v1/";
// A held reply never outlives a test that forgot to release it by much.
constexpr auto kLongestHold = std::chrono::seconds(20);

} // namespace

CloudApiPeer::CloudApiPeer() {
    const auto handle = [this](const httplib::Request &request, httplib::Response &response) {
        Request recorded;
        recorded.method = request.method;
        const std::string &target = request.target;
        // "/api/v1/local?limit=5" is recorded as path "local" and query "limit=5". Without a "?",
        // substr(0, npos) keeps the whole target.
        const auto mark = target.find('?');
        recorded.path = target.substr(0, mark).substr(kPrefix.size());
        recorded.query = mark == std::string::npos ? std::string() : target.substr(mark + 1);
        recorded.body = request.body;
        const Reply reply = dispatch(recorded);
        response.status = reply.status;
        response.set_content(reply.body.dump(), "application/json");
    };
    const std::string pattern = kPrefix + ".*";
    server_.server().Get(pattern, handle);
    server_.server().Post(pattern, handle);
    server_.server().Put(pattern, handle);
    server_.server().Patch(pattern, handle);
    server_.server().Delete(pattern, handle);
    server_.start();
}

CloudApiPeer::~CloudApiPeer() {
    // Stopping waits for running handlers, so a reply still held would delay it until the hold
    // times out.
    release();
    server_.stop();
}

void CloudApiPeer::on(const std::string &route, Script script) {
    const std::lock_guard lock(mutex_);
    scripts_[route] = std::move(script);
}

void CloudApiPeer::answer(const std::string &route, nlohmann::ordered_json body) {
    on(route, [body = std::move(body)](const Request &) { return Reply{200, body, false}; });
}

QUrl CloudApiPeer::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.port()));
}

std::vector<CloudApiPeer::Request> CloudApiPeer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

int CloudApiPeer::answered() const {
    const std::lock_guard lock(mutex_);
    return answered_;
}

void CloudApiPeer::release() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock, so a handler cannot miss it between testing the flag and going to
        // sleep.
        open_ = true;
    }
    released_.notify_all();
}

nlohmann::ordered_json CloudApiPeer::errorBody(const std::string &code) {
    return {{"error", {{"message", "Scripted " + code}, {"code", code}}}};
}

CloudApiPeer::Reply CloudApiPeer::dispatch(const Request &request) {
    Script script;
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
        const std::string route = request.method + " " + request.path;
        // An exact route wins wherever it falls in the map; among matching prefixes the first in
        // key order wins, so "GET a*" beats "GET ab*".
        for (const auto &[pattern, candidate] : scripts_) {
            const bool prefix = !pattern.empty() && pattern.back() == '*';
            const bool matches =
                prefix ? route.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0
                       : route == pattern;
            if (matches && (!script || !prefix)) {
                script = candidate;
            }
        }
    }
    // Runs without the lock, so a script may call requests() or on(), and a slow one does not
    // block other requests.
    Reply reply = script ? script(request) : Reply{404, errorBody("not_scripted"), false};
    std::unique_lock lock(mutex_);
    if (reply.hold) {
        released_.wait_for(lock, kLongestHold, [this] { return open_; });
    }
    ++answered_;
    return reply;
}
