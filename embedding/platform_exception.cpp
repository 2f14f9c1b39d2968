/*
 * Keeps an error answer's parts beside a readable what().
 */
#include "embedding/platform_exception.h"

// The base is initialized first, so it reads the strings before they are moved.
PlatformException::PlatformException(QString code, QString message, EncodableValue details)
    : std::runtime_error(
          QStringLiteral("PlatformException(%1, %2)").arg(code, message).toStdString()),
      code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {
}
