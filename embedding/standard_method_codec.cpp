#include "embedding/standard_method_codec.h"

#include "embedding/codec_exception.h"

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

bool isUtf8(const std::string &text) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    [[maybe_unused]] const QString decoded =
        decoder(QByteArrayView(text.data(), qsizetype(text.size())));
    return !decoder.hasError();
}

// Values are built here rather than by nlohmann's own parser so that a hostile message cannot
// recurse without bound, and so that anything outside our value model is refused while reading.
class ValueBuilder {
public:
    using Json = EncodableValue;

    EncodableValue root;
    std::string error;

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    // CBOR reads non-negative integers as unsigned; a signed one that is not negative is a
    // negative integer beyond 64 bits that wrapped.
    bool number_integer(Json::number_integer_t value) {
        if (value >= 0) {
            return fail("integer beyond 64 bits");
        }
        return add(value);
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        if (value > Json::number_unsigned_t(std::numeric_limits<std::int64_t>::max())) {
            return fail("integer beyond 64 bits");
        }
        return add(static_cast<std::int64_t>(value));
    }
    bool number_float(Json::number_float_t value, const Json::string_t &) { return add(value); }
    bool string(Json::string_t &value) {
        if (!isUtf8(value)) {
            return fail("text that is not UTF-8");
        }
        return add(std::move(value));
    }
    bool binary(Json::binary_t &) { return fail("binary data"); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(Json::string_t &key) {
        if (!isUtf8(key)) {
            return fail("map key that is not UTF-8");
        }
        if (stack_.back()->contains(key)) {
            return fail("duplicate map key");
        }
        slot_ = &(*stack_.back())[key];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string &,
                     const nlohmann::json::exception &e) {
        return fail(e.what() + std::string(" at byte ") + std::to_string(position));
    }

private:
    std::vector<EncodableValue *> stack_;
    EncodableValue *slot_ = nullptr;

    bool fail(std::string reason) {
        if (error.empty()) {
            error = std::move(reason);
        }
        return false;
    }

    EncodableValue *place(EncodableValue value) {
        if (stack_.empty()) {
            root = std::move(value);
            return &root;
        }
        if (stack_.back()->is_array()) {
            stack_.back()->push_back(std::move(value));
            return &stack_.back()->back();
        }
        *slot_ = std::move(value);
        return slot_;
    }

    bool add(EncodableValue value) {
        place(std::move(value));
        return true;
    }

    bool open(EncodableValue container) {
        if (stack_.size() >= std::size_t(StandardMethodCodec::kMaxDepth)) {
            return fail("nesting too deep");
        }
        stack_.push_back(place(std::move(container)));
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }
};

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
            if (value.is_object() && !isUtf8(key)) {
                throw CodecException("Cannot encode a map key that is not UTF-8");
            }
            checkEncodable(element, depth + 1);
        }
        return;
    default:
        return;
    }
}

QString textOf(const EncodableValue &value) {
    return QString::fromStdString(value.get_ref<const std::string &>());
}

} // namespace

QByteArray StandardMethodCodec::encodeValue(const EncodableValue &value) {
    checkEncodable(value, 0);
    const std::vector<std::uint8_t> bytes = EncodableValue::to_cbor(value);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

EncodableValue StandardMethodCodec::decodeValue(const QByteArray &bytes) {
    ValueBuilder builder;
    bool ok = false;
    try {
        ok = EncodableValue::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder,
                                       EncodableValue::input_format_t::cbor, true);
    } catch (const nlohmann::json::exception &e) {
        builder.error = e.what();
    }
    if (!ok) {
        throw CodecException("Malformed message: " +
                             (builder.error.empty() ? std::string("unreadable") : builder.error));
    }
    return std::move(builder.root);
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call) {
    return encodeValue(EncodableValue::array({call.method.toStdString(), call.arguments}));
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray &bytes) {
    EncodableValue envelope = decodeValue(bytes);
    if (!envelope.is_array() || envelope.size() != 2 || !envelope[0].is_string()) {
        throw CodecException("Malformed method call");
    }
    return MethodCall{textOf(envelope[0]), std::move(envelope[1])};
}

QByteArray StandardMethodCodec::encodeReply(const MethodResult &result) {
    switch (result.kind()) {
    case MethodResult::Kind::Success:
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
    if (bytes.isEmpty()) {
        return MethodResult::notImplemented();
    }
    EncodableValue envelope = decodeValue(bytes);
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
