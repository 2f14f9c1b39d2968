#pragma once

#include <QString>

#include <nlohmann/json.hpp>

/// The signed-in profile as the service answers it: an object whose "id" names the account.
namespace accountprofile {

/// Throws AccountFormatError unless `profile` is an object whose "id" is a non-empty text
/// without control characters or an integer: the id becomes part of a preference key.
void requireValid(const nlohmann::ordered_json &profile);

/// The "id" as the account cache key writes it: a text as it is, an integer in decimal.
[[nodiscard]] QString idText(const nlohmann::ordered_json &profile);

/// Whether both are profiles with the same "id".
[[nodiscard]] bool sameAccount(const nlohmann::ordered_json &a, const nlohmann::ordered_json &b);

} // namespace accountprofile
