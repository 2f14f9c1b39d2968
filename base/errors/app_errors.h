#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// The failures of the cloud client and of the app's own rules, one class each.

/// Base of the app's own failures: each renders its text in the app language when shown, so a
/// text shown after a language change follows it.
class AppError : public std::runtime_error {
public:
    AppError() : std::runtime_error("app error") {}
    [[nodiscard]] virtual QString text() const = 0;
    [[nodiscard]] const char *what() const noexcept override;

private:
    mutable std::string what_;
};

/// A cloud call answered with a status of 300 or more. Shown as its message.
class ApiException : public AppError {
public:
    ApiException(int statusCode, QString message, QString code);

    [[nodiscard]] int statusCode() const { return statusCode_; }
    /// The service's error message, or "HTTP " and the status.
    [[nodiscard]] const QString &message() const { return message_; }
    /// The service's error code, or "".
    [[nodiscard]] const QString &code() const { return code_; }
    [[nodiscard]] QString text() const override { return message_; }

private:
    int statusCode_;
    QString message_;
    QString code_;
};

/// A cloud answer that is not a UTF-8 JSON object. Not a network failure: retrying offline
/// logic would not help.
class ApiResponseFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The session token could not be written to (`saving`) or read from the system keychain.
class CredentialStorageException : public AppError {
public:
    explicit CredentialStorageException(bool saving) : saving_(saving) {}

    [[nodiscard]] bool saving() const { return saving_; }
    [[nodiscard]] QString text() const override;

private:
    bool saving_;
};

/// The local-stations query took too long; the previous list stays.
class LocalStationsTimeoutException : public AppError {
public:
    [[nodiscard]] QString text() const override;
};

/// Neither a location nor a country is known for the local-stations query.
class LocalStationsUnavailableException : public AppError {
public:
    [[nodiscard]] QString text() const override;
};

/// An edit of the account document while signed out.
class LoginRequiredException : public AppError {
public:
    [[nodiscard]] QString text() const override;
};

/// The service rejected the session.
class SessionExpiredException : public AppError {
public:
    [[nodiscard]] QString text() const override;
};

/// A refusal because of the app's current state ("Play a station first."). The message is
/// picked in the app language when the refusal is raised.
class StateError : public AppError {
public:
    StateError(const QString &zh, const QString &en);

    [[nodiscard]] QString text() const override { return message_; }

private:
    QString message_;
};

/// The service refuses this client version.
class UpgradeRequiredException : public AppError {
public:
    [[nodiscard]] QString text() const override;
};
