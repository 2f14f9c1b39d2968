/*
 * Words a time-out in Chinese and English from its limit in milliseconds.
 */
#include "platform/net/network_error.h"

TimeoutError::TimeoutError(std::chrono::milliseconds limit)
    : NetworkError(QStringLiteral("%1 毫秒后超时").arg(limit.count()),
                   QStringLiteral("Timed out after %1 ms").arg(limit.count())),
      limit_(limit) {
}
