#pragma once

#include <exception>

/// True for the failures that mean "offline": a socket error, an HTTP protocol error, a
/// time-out, or an ApiException with a status of 500 or more.
[[nodiscard]] bool isNetworkClassFailure(const std::exception &failure);
[[nodiscard]] bool isNetworkClassFailure(const std::exception_ptr &failure);
