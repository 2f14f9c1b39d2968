#pragma once

#include <stdexcept>

/// Bytes that are not a well-formed message, or a value that has no encoding
/// (an integer beyond 64 bits, binary data, text that is not UTF-8, nesting too deep).
class CodecException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
