#pragma once

#include <stdexcept>

/// An account-state document whose parts are of a kind that cannot be repaired.
class AccountStateFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
