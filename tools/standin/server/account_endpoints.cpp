/*
 * Translates HTTP requests into AccountStore calls and their results into JSON replies. install()
 * wraps each handler so that a Refusal, thrown here or in the store, becomes an error reply with
 * its status, code and message. Handlers take the token from the Authorization header and the
 * fields from a JSON body, and leave the rules on accounts and sessions to the store. Where both
 * are needed, the token is read first, so a request without one gets 401 even if its body is
 * malformed.
 */
#include "tools/standin/server/account_endpoints.h"

#include "platform/json/bounded_json.h"

#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using Refusal = AccountStore::Refusal;

// 1 << 20 is 1048576 bytes; a body of exactly that size still passes.
constexpr std::size_t kMaxBody = 1 << 20;
constexpr std::size_t kMaxDepth = 64;

Refusal badRequest(const std::string &message) {
    return {400, "invalid_request", message};
}

// The answer is dumped recursively later, so nesting is bounded here.
bool withinDepth(const Json &value) {
    return jsonWithinDepth(value, kMaxDepth);
}

// Size is checked before parsing, so an oversized body costs no parse. With exceptions turned off,
// a syntax error yields a discarded value and ends in the same 400 as an array or a body nested
// too deeply.
Json bodyObject(const httplib::Request &req) {
    if (req.body.size() > kMaxBody) {
        throw Refusal(413, "invalid_request", "The request is too large");
    }
    Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !withinDepth(body)) {
        throw badRequest("The body must be a JSON object");
    }
    return body;
}

// A missing key, a null and a number are all refused alike; an empty text passes and is left to
// the store to judge.
std::string text(const Json &body, const char *key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) {
        throw badRequest(std::string("\"") + key + "\" must be a text");
    }
    return it->get<std::string>();
}

// Missing and null both mean "not given". Another type still goes to text() and is refused, so
// "newPassword": 5 gives 400 and is not silently ignored.
std::optional<std::string> optionalText(const Json &body, const char *key) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        return std::nullopt;
    }
    return text(body, key);
}

// The prefix match is case-sensitive: "Bearer abc" gives "abc", while "bearer abc" is refused with
// 401. Whether the session is open is for the store to decide.
std::string bearer(const httplib::Request &req) {
    static const std::string kPrefix = "Bearer ";
    const std::string header = req.get_header_value("Authorization");
    if (!header.starts_with(kPrefix)) {
        throw Refusal(401, "unauthorized", "Login required");
    }
    return header.substr(kPrefix.size());
}

// Catches Refusal only. Other exceptions, such as the store's runtime_error when hashing fails,
// pass on to the caller.
template <typename Body> void answer(httplib::Response &res, Body body) {
    try {
        body();
    } catch (const Refusal &refusal) {
        Router::replyError(res, refusal.status, refusal.what(), refusal.code);
    }
}

} // namespace

AccountEndpoints::AccountEndpoints(AccountStore &store) : store_(store) {
}

void AccountEndpoints::install(Router &router) {
    // The handlers capture this, so this object and its store must outlive every request the
    // router serves.
    const auto bind = [this](auto method) {
        return [this, method](const httplib::Request &req, httplib::Response &res) {
            answer(res, [&] { (this->*method)(req, res); });
        };
    };
    router.post("/api/v1/auth/register", bind(&AccountEndpoints::registerAccount));
    router.post("/api/v1/auth/login", bind(&AccountEndpoints::login));
    router.post("/api/v1/auth/logout", bind(&AccountEndpoints::logout));
    router.get("/api/v1/me", bind(&AccountEndpoints::profile));
    router.patch("/api/v1/me", bind(&AccountEndpoints::updateProfile));
    router.del("/api/v1/me", bind(&AccountEndpoints::deleteAccount));
    router.get("/api/v1/me/state", bind(&AccountEndpoints::state));
    router.put("/api/v1/me/state", bind(&AccountEndpoints::putState));
}

void AccountEndpoints::registerAccount(const httplib::Request &req, httplib::Response &res) {
    const Json body = bodyObject(req);
    // C++ does not fix the order in which arguments are evaluated, so with several bad fields any
    // one of them may be named in the error.
    const std::string token = store_.registerAccount(text(body, "account"), text(body, "password"),
                                                     text(body, "nickname"));
    Router::replyJson(res, {{"token", token}});
}

void AccountEndpoints::login(const httplib::Request &req, httplib::Response &res) {
    const Json body = bodyObject(req);
    Router::replyJson(res,
                      {{"token", store_.login(text(body, "account"), text(body, "password"))}});
}

void AccountEndpoints::logout(const httplib::Request &req, httplib::Response &res) {
    store_.logout(bearer(req));
    Router::replyJson(res, Json::object());
}

void AccountEndpoints::profile(const httplib::Request &req, httplib::Response &res) {
    Router::replyJson(res, store_.profile(bearer(req)));
}

void AccountEndpoints::updateProfile(const httplib::Request &req, httplib::Response &res) {
    const std::string token = bearer(req);
    const Json body = bodyObject(req);
    // The two optional passwords reach the store as nullopt when not given; the store then decides
    // whether the current one was needed.
    Router::replyJson(res,
                      store_.updateProfile(token, text(body, "account"), text(body, "nickname"),
                                           optionalText(body, "currentPassword"),
                                           optionalText(body, "newPassword")));
}

void AccountEndpoints::deleteAccount(const httplib::Request &req, httplib::Response &res) {
    const std::string token = bearer(req);
    const Json body = bodyObject(req);
    store_.deleteAccount(token, text(body, "currentPassword"));
    Router::replyJson(res, Json::object());
}

void AccountEndpoints::state(const httplib::Request &req, httplib::Response &res) {
    Router::replyJson(res, store_.state(bearer(req)));
}

void AccountEndpoints::putState(const httplib::Request &req, httplib::Response &res) {
    const std::string token = bearer(req);
    // Not const, so that the state can be moved out below instead of copied.
    Json body = bodyObject(req);
    const auto revision = body.find("revision");
    const auto state = body.find("state");
    // is_number_integer() is also true for unsigned values, so those above the int64 maximum are
    // refused before the conversion could wrap them: 9223372036854775808 gives 400. 1.0 is a float
    // and is refused too. A negative revision passes here and fails in the store as a conflict.
    if (revision == body.end() || !revision->is_number_integer() ||
        (revision->is_number_unsigned() &&
         revision->get<std::uint64_t>() >
             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
        throw badRequest("\"revision\" must be an integer");
    }
    if (state == body.end() || !state->is_object()) {
        throw badRequest("\"state\" must be an object");
    }
    Router::replyJson(res,
                      store_.putState(token, revision->get<std::int64_t>(), std::move(*state)));
}
