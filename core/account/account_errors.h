#pragma once

#include <stdexcept>

/// A sign-in or profile answer of the service whose "token" is not usable text, or a profile
/// whose "id" is neither a non-empty text nor an integer. Nothing stored changes when it is
/// raised.
class AccountFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// An operation this system cannot carry out; its message is shown as it stands.
class UnsupportedOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
