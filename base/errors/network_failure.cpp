/*
 * Sorts failures into "offline" and everything else by their dynamic type. A NetworkError counts
 * whatever it holds, an ApiException only through its status. The exception_ptr overload rethrows
 * to recover the object and then applies the same test.
 */
#include "base/errors/network_failure.h"

#include "base/errors/app_errors.h"
#include "platform/net/network_error.h"

bool isNetworkClassFailure(const std::exception &failure) {
    if (dynamic_cast<const NetworkError *>(&failure)) {
        return true;
    }
    const auto *api = dynamic_cast<const ApiException *>(&failure);
    // A status of 503 gives true and 404 gives false. For other types the cast yields null, and
    // the && stops before statusCode() is called on it.
    return api && api->statusCode() >= 500;
}

bool isNetworkClassFailure(const std::exception_ptr &failure) {
    // std::rethrow_exception requires a non-null pointer; no failure at all is not a network
    // failure.
    if (!failure) {
        return false;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return isNetworkClassFailure(e);
    } catch (...) {
        // A thrown object outside std::exception cannot be inspected, so it does not count as
        // offline.
        return false;
    }
}
