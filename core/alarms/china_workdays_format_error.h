#pragma once

#include <stdexcept>

/// A workday-calendar answer that lacks a required field or holds one of the wrong kind. Nothing
/// of such an answer is used.
class ChinaWorkdaysFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
