#pragma once

#include "embedding/encodable_value.h"

#include <QString>

/// One call on a method channel: the method's name and its arguments (null when none).
struct MethodCall {
    QString method;
    EncodableValue arguments;
};
