#pragma once

#include <nlohmann/json.hpp>

/// Deep equality of two JSON values: objects by their keys whatever the order, lists item by
/// item, numbers by numeric value, everything else by value. Iterative, so nesting depth costs
/// no stack.
[[nodiscard]] bool jsonEqual(const nlohmann::ordered_json &a, const nlohmann::ordered_json &b);
