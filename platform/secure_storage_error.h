#pragma once

#include <QString>

#include <stdexcept>

/// The system keychain refused or failed a call. Carries the kind of failure and the keychain's
/// message; never the secret.
class SecureStorageError : public std::runtime_error {
public:
    SecureStorageError(QString code, QString message);

    /// "unavailable", "access_denied" or "failed".
    [[nodiscard]] const QString &code() const { return code_; }
    [[nodiscard]] const QString &message() const { return message_; }

private:
    QString code_;
    QString message_;
};
