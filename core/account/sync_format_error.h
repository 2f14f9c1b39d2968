#pragma once

#include <stdexcept>

/// A snapshot or a cloud answer of the account state whose "state", "revision" or "conflict"
/// is of the wrong kind. Nothing held changes when it is raised.
class SyncFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
