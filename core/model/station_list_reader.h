#pragma once

#include "core/model/station.h"

#include <string_view>
#include <vector>

/// Reads a JSON list of station objects straight from its text, without building a document
/// first: long catalogue lists decode markedly faster this way. Every item follows the rules
/// of Station::fromJson.
class StationListReader {
public:
    /// Throws StationFormatError when the text is not a list of valid stations, and the JSON
    /// parser's parse_error when it is not JSON.
    [[nodiscard]] static std::vector<Station> read(std::string_view json);

private:
    class Handler;
};
