#pragma once

#include <stdexcept>

/// A cloud answer that is not a UTF-8 JSON object. Not a network failure: retrying offline
/// logic would not help.
class ApiResponseFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
