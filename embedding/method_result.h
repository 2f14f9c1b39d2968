#pragma once

#include "embedding/encodable_value.h"

#include <QString>

/// A handler's answer to a method call: a value, an error, or "not implemented".
class MethodResult {
public:
    enum class Kind { Success, Error, NotImplemented };

    /// A success without a value.
    MethodResult() = default;

    [[nodiscard]] static MethodResult success(EncodableValue value = {});
    [[nodiscard]] static MethodResult error(QString code, QString message = {},
                                            EncodableValue details = {});
    [[nodiscard]] static MethodResult notImplemented();

    [[nodiscard]] Kind kind() const { return kind_; }
    /// The success value; null for the other kinds.
    [[nodiscard]] const EncodableValue &value() const { return value_; }
    [[nodiscard]] const QString &errorCode() const { return errorCode_; }
    [[nodiscard]] const QString &errorMessage() const { return errorMessage_; }
    /// The error's details; null when it has none.
    [[nodiscard]] const EncodableValue &errorDetails() const { return errorDetails_; }

private:
    Kind kind_ = Kind::Success;
    EncodableValue value_;
    QString errorCode_;
    QString errorMessage_;
    EncodableValue errorDetails_;
};
