/*
 * Builds the three kinds of answer from a default result, which is already a success with a null
 * value.
 */
#include "embedding/method_result.h"

MethodResult MethodResult::success(EncodableValue value) {
    MethodResult result;
    result.value_ = std::move(value);
    return result;
}

// Leaves value_ null; what the caller gets is in the error fields.
MethodResult MethodResult::error(QString code, QString message, EncodableValue details) {
    MethodResult result;
    result.kind_ = Kind::Error;
    result.errorCode_ = std::move(code);
    result.errorMessage_ = std::move(message);
    result.errorDetails_ = std::move(details);
    return result;
}

MethodResult MethodResult::notImplemented() {
    MethodResult result;
    result.kind_ = Kind::NotImplemented;
    return result;
}
