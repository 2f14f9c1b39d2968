#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/// Faults that tests ask the stand-in to inject into requests whose path matches a pattern
/// ("*" matches any run of characters, "/" included).
///
/// Kinds: "delay" (wait `ms` before the response head), "status" (answer `status` with an
/// error object), "stall" (send `afterBytes` body bytes, then nothing for `ms`, then close),
/// "drop" (close the connection after `afterBytes` body bytes). Optional: "method" and "times"
/// (the rule applies to that many requests, then expires).
class FaultInjector {
public:
    struct Rule {
        int id = 0;
        std::string kind;
        std::string path;
        std::string method;
        std::int64_t ms = 0;
        int status = 0;
        std::string message;
        std::string code;
        std::int64_t afterBytes = 0;
        /// Requests left; -1 for no limit.
        int remaining = -1;
    };

    /// The rules of each kind that one request meets; each is used up once.
    struct Match {
        std::optional<Rule> delay;
        std::optional<Rule> status;
        std::optional<Rule> body;
    };

    /// Adds a rule from its JSON form; throws std::invalid_argument when it is malformed.
    Rule add(const nlohmann::ordered_json &spec);
    void clear();
    [[nodiscard]] Match take(const std::string &method, const std::string &path);
    [[nodiscard]] nlohmann::ordered_json describe() const;

    [[nodiscard]] static bool matches(const std::string &pattern, const std::string &path);
    [[nodiscard]] static nlohmann::ordered_json toJson(const Rule &rule);

private:
    mutable std::mutex mutex_;
    std::vector<Rule> rules_;
    int nextId_ = 1;
};
