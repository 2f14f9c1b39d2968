#pragma once

#include "embedding/encodable_value.h"

#include <QString>

#include <stdexcept>

/// The error answer of a method call: a code, a message and optional details.
/// A method-call handler may also throw it to answer with that error.
class PlatformException : public std::runtime_error {
public:
    explicit PlatformException(QString code, QString message = {}, EncodableValue details = {});

    [[nodiscard]] const QString &code() const { return code_; }
    [[nodiscard]] const QString &message() const { return message_; }
    /// Null when the error has no details.
    [[nodiscard]] const EncodableValue &details() const { return details_; }

private:
    QString code_;
    QString message_;
    EncodableValue details_;
};
