#pragma once

#include "core/api/app_error.h"

#include <QString>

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
