/*
 * Keeps fault rules in the order they were added and picks out those that one request meets. A
 * JSON spec is checked and turned into a rule by add, spent request by request in take, and shown
 * with its remaining count by describe. One mutex guards the list and the id counter, so requests
 * and administration may run on different threads.
 */
#include "tools/standin/server/fault_injector.h"

#include <stdexcept>

namespace {

// Long enough for any client time-out under test, short enough not to pin a thread forever.
constexpr std::int64_t kDefaultStallMs = 120000;

// The minimum binds only a value that is present. The fallback is returned unchecked, which lets
// callers pass -1 to mean "not given". A number such as 2.0 is refused, because JSON stores it as
// a float.
std::int64_t integerField(const nlohmann::ordered_json &spec, const char *key,
                          std::int64_t fallback, std::int64_t minimum) {
    if (!spec.contains(key)) {
        return fallback;
    }
    const auto &value = spec.at(key);
    if (!value.is_number_integer() || value.get<std::int64_t>() < minimum) {
        throw std::invalid_argument(std::string("\"") + key + "\" must be an integer of at least " +
                                    std::to_string(minimum));
    }
    return value.get<std::int64_t>();
}

// A missing field and an empty text give the same result: add refuses both for "path", and take
// reads both as "any method" for "method".
std::string textField(const nlohmann::ordered_json &spec, const char *key) {
    if (!spec.contains(key)) {
        return {};
    }
    if (!spec.at(key).is_string()) {
        throw std::invalid_argument(std::string("\"") + key + "\" must be a text");
    }
    return spec.at(key).get<std::string>();
}

} // namespace

FaultInjector::Rule FaultInjector::add(const nlohmann::ordered_json &spec) {
    if (!spec.is_object()) {
        throw std::invalid_argument("A fault must be a JSON object");
    }
    Rule rule;
    rule.kind = textField(spec, "kind");
    rule.path = textField(spec, "path");
    rule.method = textField(spec, "method");
    if (rule.path.empty()) {
        throw std::invalid_argument("\"path\" is required");
    }
    rule.remaining = static_cast<int>(integerField(spec, "times", -1, 1));
    if (rule.kind == "delay") {
        // A given value cannot be below 0, so -1 can only mean that the field is missing.
        rule.ms = integerField(spec, "ms", -1, 0);
        if (rule.ms < 0) {
            throw std::invalid_argument("\"ms\" is required");
        }
    } else if (rule.kind == "status") {
        rule.status = static_cast<int>(integerField(spec, "status", 503, 300));
        if (rule.status > 599) {
            throw std::invalid_argument("\"status\" must be from 300 to 599");
        }
        rule.message = textField(spec, "message");
        rule.code = textField(spec, "code");
    } else if (rule.kind == "stall" || rule.kind == "drop") {
        rule.afterBytes = integerField(spec, "afterBytes", 0, 0);
        rule.ms = rule.kind == "stall" ? integerField(spec, "ms", kDefaultStallMs, 0) : 0;
    } else {
        throw std::invalid_argument("Unknown fault kind \"" + rule.kind + "\"");
    }
    // The lock is taken only once the spec has passed its checks, so a malformed one leaves both
    // the list and the ids untouched.
    std::lock_guard lock(mutex_);
    rule.id = nextId_++;
    rules_.push_back(rule);
    return rule;
}

// The id counter carries on, so ids are not reused after a clear.
void FaultInjector::clear() {
    std::lock_guard lock(mutex_);
    rules_.clear();
}

// Walks the rules oldest first and fills each of the three slots at most once. A matching rule
// whose slot is taken stays unspent for a later request: with two "status" rules of "times" 1 on
// one path, the first request gets the older and the second the newer.
FaultInjector::Match FaultInjector::take(const std::string &method, const std::string &path) {
    std::lock_guard lock(mutex_);
    Match match;
    for (auto it = rules_.begin(); it != rules_.end();) {
        Rule &rule = *it;
        if ((!rule.method.empty() && rule.method != method) || !matches(rule.path, path)) {
            ++it;
            continue;
        }
        // "stall" and "drop" share the body slot, so a request meets only one of them.
        std::optional<Rule> *slot = &match.body;
        if (rule.kind == "delay") {
            slot = &match.delay;
        } else if (rule.kind == "status") {
            slot = &match.status;
        }
        if (*slot) {
            ++it;
            continue;
        }
        *slot = rule;
        // The copy in the slot was made before this count-down. A rule with 2 left drops to 1 and
        // stays; at 1 it reaches 0 and is erased. Unlimited rules hold -1 and skip the count-down.
        if (rule.remaining > 0 && --rule.remaining == 0) {
            it = rules_.erase(it);
        } else {
            ++it;
        }
    }
    return match;
}

nlohmann::ordered_json FaultInjector::describe() const {
    std::lock_guard lock(mutex_);
    auto list = nlohmann::ordered_json::array();
    for (const Rule &rule : rules_) {
        list.push_back(toJson(rule));
    }
    return list;
}

bool FaultInjector::matches(const std::string &pattern, const std::string &path) {
    // Iterative wildcard match with backtracking to the last "*".
    std::size_t p = 0;
    std::size_t s = 0;
    std::size_t star = std::string::npos;
    std::size_t resume = 0;
    while (s < path.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = s;
        } else if (p < pattern.size() && pattern[p] == path[s]) {
            ++p;
            ++s;
        } else if (star != std::string::npos) {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    // Stars left at the end match an empty run, so "/a*" accepts "/a".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

nlohmann::ordered_json FaultInjector::toJson(const Rule &rule) {
    nlohmann::ordered_json json = {{"id", rule.id}, {"kind", rule.kind}, {"path", rule.path}};
    if (!rule.method.empty()) {
        json["method"] = rule.method;
    }
    if (rule.kind == "delay" || rule.kind == "stall") {
        json["ms"] = rule.ms;
    }
    if (rule.kind == "status") {
        json["status"] = rule.status;
    }
    if (rule.kind == "stall" || rule.kind == "drop") {
        json["afterBytes"] = rule.afterBytes;
    }
    // This is the number of requests left, not the number first asked for; an unlimited rule has
    // no "times".
    if (rule.remaining > 0) {
        json["times"] = rule.remaining;
    }
    return json;
}
