#pragma once

#include <nlohmann/json.hpp>

/// A value that crosses a channel: null, boolean, 64-bit integer, real, UTF-8 text, list or map
/// with text keys. Map keys keep their order; integers and reals stay distinct.
using EncodableValue = nlohmann::ordered_json;
