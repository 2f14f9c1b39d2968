#pragma once

#include "embedding/encodable_value.h"
#include "embedding/method_call.h"
#include "embedding/method_result.h"

#include <QByteArray>

/// Turns method calls and their replies into bytes and back (CBOR). Every decoder throws
/// CodecException on bytes it cannot read; none of them trusts its input.
class StandardMethodCodec {
public:
    /// Deepest nesting of lists and maps that a value may have.
    static constexpr int kMaxDepth = 128;

    [[nodiscard]] static QByteArray encodeValue(const EncodableValue &value);
    [[nodiscard]] static EncodableValue decodeValue(const QByteArray &bytes);

    [[nodiscard]] static QByteArray encodeMethodCall(const MethodCall &call);
    [[nodiscard]] static MethodCall decodeMethodCall(const QByteArray &bytes);

    /// A not-implemented answer encodes as no bytes at all, the same as an unanswered message.
    [[nodiscard]] static QByteArray encodeReply(const MethodResult &result);
    [[nodiscard]] static MethodResult decodeReply(const QByteArray &bytes);
};
