#pragma once

#include <stdexcept>

/// The transfer was cancelled by its owner (HttpResponse::cancel, HttpClient::close or the
/// response being destroyed). Not a network failure: nobody but us ended it.
class HttpCancelledError : public std::runtime_error {
public:
    HttpCancelledError() : std::runtime_error("HTTP request cancelled") {}
};
