#include "platform/net/network_error.h"

TimeoutError::TimeoutError(std::chrono::milliseconds limit)
    : NetworkError("Timed out after " + std::to_string(limit.count()) + " ms"), limit_(limit) {
}
