#pragma once

#include <stdexcept>

/// A station object that lacks a required field or holds one of the wrong kind.
class StationFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
