#pragma once

#include <nlohmann/json.hpp>

#include <string>

/// A saved browse list as the controller keeps it in its preferences, for the benchmarks that
/// start on a cached list.
namespace browsecache {

/// The preferences key of the browse cache for the API at `origin`.
[[nodiscard]] std::string key(const std::string &origin);

/// `stations` stations, each with a logo to fetch, a language and tags.
[[nodiscard]] nlohmann::ordered_json items(int stations);

/// The cache holding items(stations), saved just now.
[[nodiscard]] std::string cache(int stations);

} // namespace browsecache
