#pragma once

#include <nlohmann/json.hpp>

#include <optional>

/// The signed-in account's document with its cloud revision, pending flag and held conflict.
class SyncEngine {
public:
    /// Local changes that the cloud has not accepted yet.
    [[nodiscard]] bool pending() const { return pending_; }
    /// The cloud's whole response that conflicted with the pending changes, while one waits.
    [[nodiscard]] const std::optional<nlohmann::ordered_json> &conflict() const {
        return conflict_;
    }

private:
    bool pending_ = false;
    std::optional<nlohmann::ordered_json> conflict_;
};
