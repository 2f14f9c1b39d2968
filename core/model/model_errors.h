#pragma once

#include <stdexcept>

// The failures of reading the app's data model from outside.

/// A station object that lacks a required field or holds one of the wrong kind.
class StationFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// An account-state document whose parts are of a kind that cannot be repaired.
class AccountStateFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
