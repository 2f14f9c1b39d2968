/*
 * Joins code and message for what() before moving both into the members.
 */
#include "platform/secure_storage_error.h"

SecureStorageError::SecureStorageError(QString code, QString message)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()),
      code_(std::move(code)), message_(std::move(message)) {
}
