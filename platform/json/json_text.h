#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

/// The text under `key` of a JSON object, or nothing when `object` is no object, has no such
/// key or holds another kind there (null and numbers included).
[[nodiscard]] std::optional<QString> jsonText(const nlohmann::ordered_json &object,
                                              const char *key);

/// jsonText(), with `fallback` where there is no text.
[[nodiscard]] QString jsonText(const nlohmann::ordered_json &object, const char *key,
                               const QString &fallback);
