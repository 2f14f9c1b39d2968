/*
 * Wraps endpoint handlers so that injected faults can delay, replace or cut their answers.
 * Ordinary routes pass through withFaults(), which takes the matching rules once per request and
 * applies them in the order delay, status, body; admin routes go to httplib directly. Waiting goes
 * through pause(), which watches the shared stopping flag so that a sleeping request does not hold
 * up shutdown.
 */
#include "tools/standin/server/router.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace {

// The longest single sleep in pause(), and so roughly how long a waiting thread takes to notice a
// stop.
constexpr auto kSlice = std::chrono::milliseconds(20);

// The state of one response whose body a fault cuts short.
struct BodyCut {
    bool stall = false;
    std::size_t limit = 0;
    std::chrono::milliseconds stallFor{0};
    // Bytes passed on to the client so far, across provider calls; it never exceeds limit.
    std::size_t sent = 0;
    // Set on the first call after the limit is reached, so the stall is timed from there and not
    // from the start of the response.
    std::optional<std::chrono::steady_clock::time_point> stalledAt;
};

} // namespace

Router::Router(httplib::Server &server, FaultInjector &faults, const std::atomic<bool> &stopping)
    : server_(server), faults_(faults), stopping_(stopping) {
    server_.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        // Replies that already have a body keep it. The provider check matters for error answers
        // that went through cutBody(), which empties res.body and moves the text into a provider.
        if (req.path.starts_with("/api/") && res.body.empty() && !res.content_provider_) {
            replyError(res, res.status, res.status == 404 ? "Not found" : "Request failed",
                       res.status == 404 ? "not_found" : "request_failed");
        }
    });
    server_.set_exception_handler(
        [](const httplib::Request &, httplib::Response &res, std::exception_ptr error) {
            std::string message = "Internal error";
            try {
                std::rethrow_exception(std::move(error));
            } catch (const std::exception &e) {
                message = e.what();
            } catch (...) {
            }
            replyError(res, 500, message, "internal");
        });
}

void Router::get(const std::string &pattern, Handler handler) {
    server_.Get(pattern, withFaults(std::move(handler)));
}

void Router::post(const std::string &pattern, Handler handler) {
    server_.Post(pattern, withFaults(std::move(handler)));
}

void Router::put(const std::string &pattern, Handler handler) {
    server_.Put(pattern, withFaults(std::move(handler)));
}

void Router::patch(const std::string &pattern, Handler handler) {
    server_.Patch(pattern, withFaults(std::move(handler)));
}

void Router::del(const std::string &pattern, Handler handler) {
    server_.Delete(pattern, withFaults(std::move(handler)));
}

// Registered without withFaults(), so a rule that matches every path cannot block the requests
// that manage the rules.
void Router::adminGet(const std::string &pattern, Handler handler) {
    server_.Get(pattern, std::move(handler));
}

void Router::adminPost(const std::string &pattern, Handler handler) {
    server_.Post(pattern, std::move(handler));
}

void Router::adminDelete(const std::string &pattern, Handler handler) {
    server_.Delete(pattern, std::move(handler));
}

bool Router::pause(std::chrono::milliseconds duration) const {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (!stopping_.load()) {
        // The time left is worked out anew in each round, so oversleeping does not add up: 50 ms
        // is slept as about 20, 20 and 10.
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return true;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kSlice));
    }
    return false;
}

Router::Handler Router::withFaults(Handler handler) {
    // The handler captures this, so the router has to live as long as the server can run its
    // routes.
    return [this, handler = std::move(handler)](const httplib::Request &req,
                                                httplib::Response &res) {
        const FaultInjector::Match match = faults_.take(req.method, req.path);
        if (match.delay && !pause(std::chrono::milliseconds(match.delay->ms))) {
            replyError(res, 503, "Shutting down", "unavailable");
            return;
        }
        // An injected status replaces the handler, which then does not run and changes no state. A
        // body rule still applies to the injected answer.
        if (match.status) {
            const auto &rule = *match.status;
            replyError(res, rule.status, rule.message.empty() ? "Injected failure" : rule.message,
                       rule.code.empty() ? "injected" : rule.code);
        } else {
            handler(req, res);
        }
        if (match.body) {
            cutBody(res, *match.body);
        }
    };
}

void Router::cutBody(httplib::Response &res, const FaultInjector::Rule &rule) const {
    // Shared because httplib calls the provider repeatedly and the provider may be copied; the
    // counters must carry on from call to call.
    auto cut = std::make_shared<BodyCut>();
    cut->stall = rule.kind == "stall";
    cut->limit = static_cast<std::size_t>(rule.afterBytes);
    cut->stallFor = std::chrono::milliseconds(rule.ms);

    // A plain body becomes a provider too, so both kinds of answer are cut the same way. The
    // provider fields of httplib's Response are public; wrapping them keeps each endpoint's
    // own streaming code unaware of faults.
    httplib::ContentProvider inner = res.content_provider_;
    if (!inner) {
        auto body = std::make_shared<std::string>(std::move(res.body));
        res.body.clear();
        const std::string type = res.get_header_value("Content-Type");
        // set_content_provider() adds the type again, and headers is a multimap, so the old entry
        // would otherwise be sent as well.
        res.headers.erase("Content-Type");
        inner = [body](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            return sink.write(body->data() + offset, std::min(length, body->size() - offset));
        };
        res.set_content_provider(body->size(), type, inner);
    }
    // Just the provider is swapped. A length already announced stays the full one, so the client
    // can tell that the body ended early.
    res.content_provider_ = [this, cut, inner](std::size_t offset, std::size_t length,
                                               httplib::DataSink &sink) {
        if (cut->sent >= cut->limit) {
            if (!cut->stall) {
                return false;
            }
            const auto now = std::chrono::steady_clock::now();
            if (!cut->stalledAt) {
                cut->stalledAt = now;
            }
            if (now - *cut->stalledAt >= cut->stallFor) {
                return false;
            }
            // Returning true without writing keeps the connection open and gets the provider
            // called again, until the stall time is over or the server stops.
            return pause(kSlice);
        }
        httplib::DataSink proxy;
        proxy.write = [&](const char *data, std::size_t size) {
            // With a limit of 5000 and writes of 4096, the first passes whole and the second is
            // trimmed to 904. The rest is dropped but reported as written, so the endpoint's code
            // carries on as usual.
            const std::size_t take = std::min(size, cut->limit - cut->sent);
            if (take > 0 && !sink.write(data, take)) {
                return false;
            }
            cut->sent += take;
            return true;
        };
        proxy.done = [&] {
            // An empty std::function throws when called, and not every sink has to set done.
            if (sink.done) {
                sink.done();
            }
        };
        proxy.is_writable = [&] { return sink.is_writable(); };
        return inner(offset, length, proxy);
    };
}

void Router::replyJson(httplib::Response &res, const nlohmann::ordered_json &body, int status) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void Router::replyError(httplib::Response &res, int status, const std::string &message,
                        const std::string &code) {
    replyJson(res, {{"error", {{"message", message}, {"code", code}}}}, status);
}
