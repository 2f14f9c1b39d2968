/*
 * Converts values, method calls and replies to CBOR and back. Writing runs checkEncodable over the
 * whole value before the library serializes it; reading streams the library's parse events into
 * ValueBuilder, which may refuse at any event. Both directions hold to the same model: signed
 * 64-bit integers, valid UTF-8 text and keys, no binary data, nesting bounded by kMaxDepth. Calls
 * and replies are arrays layered on encodeValue and decodeValue, told apart by shape, and failures
 * surface as CodecException.
 */
#include "embedding/standard_method_codec.h"

#include "embedding/codec_exception.h"
#include "platform/json/json_tree_builder.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Envelope tags of a reply.
constexpr std::int64_t kSuccessTag = 0;
constexpr std::int64_t kErrorTag = 1;

// The decoder call returns a lazy proxy, so the conversion runs only when it is assigned to a
// QString; drop the unused variable and hasError() has nothing to report. Stateless makes a
// sequence cut off at the end an error: "a" followed by a lone 0xC3 fails instead of waiting for
// more input.
bool isUtf8(const std::string &text) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    [[maybe_unused]] const QString decoded =
        decoder(QByteArrayView(text.data(), qsizetype(text.size())));
    return !decoder.hasError();
}

// Values are built here rather than by nlohmann's own parser so that a hostile message cannot
// recurse without bound, costs linear time in its map keys, and so that anything outside our
// value model is refused while reading.
class ValueBuilder {
public:
    using Json = EncodableValue;

    // The nesting limit comes from the constant checkEncodable also uses, so reading and writing
    // change together.
    ValueBuilder()
        : builder_(StandardMethodCodec::kMaxDepth, JsonTreeBuilder::Duplicates::Refuse) {}

    bool null() { return builder_.value(nullptr); }
    bool boolean(bool value) { return builder_.value(value); }
    // CBOR reads non-negative integers as unsigned; a signed one that is not negative is a
    // negative integer beyond 64 bits that wrapped.
    bool number_integer(Json::number_integer_t value) {
        // CBOR stores a negative integer as n, meaning -1 - n. For n = 2^63 the 64-bit result
        // wraps to 2^63 - 1, which is why the sign alone reveals the overflow.
        if (value >= 0) {
            return builder_.fail("integer beyond 64 bits");
        }
        return builder_.value(value);
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        // The cast below is lossless only up to 2^63 - 1; 2^63 would turn negative.
        if (value > Json::number_unsigned_t(std::numeric_limits<std::int64_t>::max())) {
            return builder_.fail("integer beyond 64 bits");
        }
        return builder_.value(static_cast<std::int64_t>(value));
    }
    bool number_float(Json::number_float_t value, const Json::string_t &) {
        return builder_.value(value);
    }
    // The check must come before the move, which leaves the parser's string unspecified.
    bool string(Json::string_t &value) {
        if (!isUtf8(value)) {
            return builder_.fail("text that is not UTF-8");
        }
        return builder_.value(std::move(value));
    }
    bool binary(Json::binary_t &) { return builder_.fail("binary data"); }
    // The announced element count is ignored: it is the sender's claim, and for an
    // indefinite-length map it is only a placeholder.
    bool start_object(std::size_t) { return builder_.openObject(); }
    bool key(Json::string_t &key) {
        if (!isUtf8(key)) {
            return builder_.fail("map key that is not UTF-8");
        }
        return builder_.key(key);
    }
    bool end_object() { return builder_.close(); }
    bool start_array(std::size_t) { return builder_.openArray(); }
    bool end_array() { return builder_.close(); }
    // Reached for broken or truncated CBOR; the library's message and byte position become the
    // reason decodeValue reports.
    bool parse_error(std::size_t position, const std::string &,
                     const nlohmann::json::exception &e) {
        return builder_.fail(e.what() + std::string(" at byte ") + std::to_string(position));
    }

    bool fail(std::string reason) { return builder_.fail(std::move(reason)); }
    [[nodiscard]] const std::string &error() const { return builder_.error(); }
    [[nodiscard]] EncodableValue take() { return builder_.take(); }

private:
    JsonTreeBuilder builder_;
};

// Walks the value depth first and throws at the first thing decodeValue would refuse. The root is
// depth 0, so 128 nested containers pass and a 129th throws, even if empty; this also bounds the
// recursion here and in the serializer after it.
void checkEncodable(const EncodableValue &value, int depth) {
    switch (value.type()) {
    case EncodableValue::value_t::number_unsigned:
        if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            throw CodecException("Cannot encode an integer beyond 64 bits");
        }
        return;
    case EncodableValue::value_t::string:
        if (!isUtf8(value.get_ref<const std::string &>())) {
            throw CodecException("Cannot encode text that is not UTF-8");
        }
        return;
    case EncodableValue::value_t::binary:
        throw CodecException("Cannot encode binary data");
    case EncodableValue::value_t::discarded:
        throw CodecException("Cannot encode a discarded value");
    case EncodableValue::value_t::array:
    case EncodableValue::value_t::object:
        if (depth >= StandardMethodCodec::kMaxDepth) {
            throw CodecException("Cannot encode a value nested this deep");
        }
        for (const auto &[key, element] : value.items()) {
            // items() also yields keys for lists, the indices as text, so only those of a map need
            // checking.
            if (value.is_object() && !isUtf8(key)) {
                throw CodecException("Cannot encode a map key that is not UTF-8");
            }
            checkEncodable(element, depth + 1);
        }
        return;
    // Null, booleans, floats and signed integers always fit the model.
    default:
        return;
    }
}

// Throws the library's type error unless the value is a string, so callers test is_string() first.
QString textOf(const EncodableValue &value) {
    return QString::fromStdString(value.get_ref<const std::string &>());
}

} // namespace

QByteArray StandardMethodCodec::encodeValue(const EncodableValue &value) {
    checkEncodable(value, 0);
    const std::vector<std::uint8_t> bytes = EncodableValue::to_cbor(value);
    // QByteArray copies the bytes, since the vector dies on return.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

EncodableValue StandardMethodCodec::decodeValue(const QByteArray &bytes) {
    ValueBuilder builder;
    bool ok = false;
    try {
        // The final true is strict mode: bytes left over after one complete value make the message
        // malformed. A handler returning false ends the parse and makes ok false.
        ok = EncodableValue::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder,
                                       EncodableValue::input_format_t::cbor, true);
    } catch (const nlohmann::json::exception &e) {
        // Recorded rather than rethrown, so callers see only CodecException for library errors
        // too; ok is still false here.
        builder.fail(e.what());
    }
    if (!ok) {
        throw CodecException("Malformed message: " + (builder.error().empty()
                                                          ? std::string("unreadable")
                                                          : builder.error()));
    }
    return builder.take();
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call) {
    return encodeValue(EncodableValue::array({call.method.toStdString(), call.arguments}));
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray &bytes) {
    EncodableValue envelope = decodeValue(bytes);
    // The order matters: size and element 0 are looked at only once the value is known to be an
    // array. The arguments may be of any type, including null.
    if (!envelope.is_array() || envelope.size() != 2 || !envelope[0].is_string()) {
        throw CodecException("Malformed method call");
    }
    return MethodCall{textOf(envelope[0]), std::move(envelope[1])};
}

QByteArray StandardMethodCodec::encodeReply(const MethodResult &result) {
    switch (result.kind()) {
    case MethodResult::Kind::Success:
        // Even a null result takes bytes, [0, null] being 82 00 F6, so success cannot be mistaken
        // for the empty not-implemented reply.
        return encodeValue(EncodableValue::array({kSuccessTag, result.value()}));
    case MethodResult::Kind::Error:
        return encodeValue(
            EncodableValue::array({kErrorTag, result.errorCode().toStdString(),
                                   result.errorMessage().toStdString(), result.errorDetails()}));
    case MethodResult::Kind::NotImplemented:
        break;
    }
    return {};
}

MethodResult StandardMethodCodec::decodeReply(const QByteArray &bytes) {
    // Must precede decodeValue, which rejects empty input as malformed.
    if (bytes.isEmpty()) {
        return MethodResult::notImplemented();
    }
    EncodableValue envelope = decodeValue(bytes);
    // Tag and length have to agree: [0, x] is a success and [1, code, message, details] an error,
    // while [0], [0, x, y] or [2, x] fall through to the throw.
    if (envelope.is_array() && !envelope.empty() && envelope[0].is_number_integer()) {
        const auto tag = envelope[0].get<std::int64_t>();
        if (tag == kSuccessTag && envelope.size() == 2) {
            return MethodResult::success(std::move(envelope[1]));
        }
        if (tag == kErrorTag && envelope.size() == 4 && envelope[1].is_string() &&
            envelope[2].is_string()) {
            return MethodResult::error(textOf(envelope[1]), textOf(envelope[2]),
                                       std::move(envelope[3]));
        }
    }
    throw CodecException("Malformed reply");
}
