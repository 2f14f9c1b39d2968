/*
 * Checks the codec that turns values, method calls and replies into CBOR bytes and back. Valid
 * data is encoded and decoded again, then compared through a text form that keeps number kinds and
 * key order visible. Invalid data is tried at three levels: bytes that are not acceptable values,
 * valid values that do not form a call or reply, and values that the encoder must refuse. Such
 * failures have to surface as CodecException.
 */
#include "embedding/codec_exception.h"
#include "embedding/standard_method_codec.h"

#include <QTest>

#include <cstdint>
#include <limits>

// Lets EncodableValue be used as a column type in the data-driven tests. It has to stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(EncodableValue)

namespace {

// Like dump(), but marks each number's kind, so that 1 and 1.0 (or a signed and an unsigned
// integer) do not look alike.
QString shape(const EncodableValue &value) {
    switch (value.type()) {
    case EncodableValue::value_t::number_integer:
        return QStringLiteral("i:%1").arg(value.get<std::int64_t>());
    case EncodableValue::value_t::number_unsigned:
        return QStringLiteral("u:%1").arg(value.get<std::uint64_t>());
    case EncodableValue::value_t::number_float:
        // Seventeen significant digits tell any two doubles apart, so 0.1 prints as
        // 0.10000000000000001. The 'g' format prints 1.0 as plain "1", which is why the "r:"
        // prefix is needed.
        return QStringLiteral("r:%1").arg(value.get<double>(), 0, 'g', 17);
    case EncodableValue::value_t::array: {
        QStringList parts;
        for (const auto &element : value) {
            parts << shape(element);
        }
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case EncodableValue::value_t::object: {
        // Members are listed in the order the value stores them, so a change in key order changes
        // the text.
        QStringList parts;
        for (const auto &[key, element] : value.items()) {
            parts << QString::fromStdString(key) + QLatin1Char(':') + shape(element);
        }
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    // Null, booleans and text go through dump(), whose quotes keep the text "1" distinct from the
    // integer i:1.
    default:
        return QString::fromStdString(value.dump());
    }
}

// Appends byte by byte, so zero bytes inside the list are kept.
QByteArray bytes(std::initializer_list<unsigned char> list) {
    QByteArray result;
    for (const unsigned char byte : list) {
        result.append(char(byte));
    }
    return result;
}

// The keys are out of alphabetical order at both levels, so a codec that sorted them would be
// noticed. The empty map and list at the end check that the two stay different.
EncodableValue nestedMap() {
    EncodableValue inner = EncodableValue::object();
    inner["zulu"] = 1;
    inner["alpha"] = EncodableValue::array({1.5, "x", nullptr});
    inner["mike"] = false;
    EncodableValue outer = EncodableValue::object();
    outer["station"] = "Radio Zürich";
    outer["inner"] = inner;
    outer["b"] = EncodableValue::object();
    outer["a"] = EncodableValue::array();
    return outer;
}

} // namespace

class TestStandardMethodCodec : public QObject {
    Q_OBJECT

private slots:
    void roundTripsValues_data() {
        QTest::addColumn<EncodableValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null") << EncodableValue() << "null";
        QTest::newRow("true") << EncodableValue(true) << "true";
        QTest::newRow("false") << EncodableValue(false) << "false";
        QTest::newRow("zero") << EncodableValue(0) << "i:0";
        QTest::newRow("negative") << EncodableValue(-1) << "i:-1";
        QTest::newRow("int64 min")
            << EncodableValue(std::numeric_limits<std::int64_t>::min()) << "i:-9223372036854775808";
        QTest::newRow("int64 max")
            << EncodableValue(std::numeric_limits<std::int64_t>::max()) << "i:9223372036854775807";
        // The unsigned kind does not survive the trip: an unsigned 42 is accepted and comes back
        // as a signed integer.
        QTest::newRow("unsigned in range") << EncodableValue(std::uint64_t(42)) << "i:42";
        QTest::newRow("whole real") << EncodableValue(1.0) << "r:1";
        QTest::newRow("half") << EncodableValue(0.5) << "r:0.5";
        QTest::newRow("precise real") << EncodableValue(0.1) << "r:0.10000000000000001";
        QTest::newRow("huge real") << EncodableValue(-2.5e300) << "r:-2.5000000000000001e+300";
        QTest::newRow("empty text") << EncodableValue("") << "\"\"";
        QTest::newRow("utf-8 text") << EncodableValue("澄铃 ñ 🎵") << "\"澄铃 ñ 🎵\"";
        QTest::newRow("empty list") << EncodableValue::array() << "[]";
        QTest::newRow("mixed list")
            << EncodableValue::array({1, 1.0, "1", true, nullptr}) << "[i:1,r:1,\"1\",true,null]";
        QTest::newRow("empty map") << EncodableValue::object() << "{}";
        QTest::newRow("nested map keeps key order")
            << nestedMap()
            << "{station:\"Radio Zürich\",inner:{zulu:i:1,alpha:[r:1.5,\"x\",null],mike:false},"
               "b:{},a:[]}";
    }

    void roundTripsValues() {
        QFETCH(EncodableValue, value);
        QFETCH(QString, expected);
        // The result is compared with text written by hand and not with the input, because an
        // unsigned input rightly comes back as a different kind.
        const EncodableValue decoded =
            StandardMethodCodec::decodeValue(StandardMethodCodec::encodeValue(value));
        QCOMPARE(shape(decoded), expected);
    }

    void roundTripsMethodCall() {
        const QByteArray encoded = StandardMethodCodec::encodeMethodCall(
            MethodCall{QStringLiteral("readSessionToken"), nestedMap()});
        const MethodCall call = StandardMethodCodec::decodeMethodCall(encoded);
        QCOMPARE(call.method, QStringLiteral("readSessionToken"));
        QCOMPARE(shape(call.arguments), shape(nestedMap()));

        // A call without arguments still carries a null in their place; a list with only the name
        // is rejected in rejectsMalformedEnvelopes.
        const MethodCall bare = StandardMethodCodec::decodeMethodCall(
            StandardMethodCodec::encodeMethodCall(MethodCall{QStringLiteral("ready"), {}}));
        QCOMPARE(bare.method, QStringLiteral("ready"));
        QVERIFY(bare.arguments.is_null());
    }

    void roundTripsReplies_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // Holds the value of a success or the details of an error, depending on the kind.
        QTest::addColumn<EncodableValue>("payload");
        const auto success = int(MethodResult::Kind::Success);
        const auto error = int(MethodResult::Kind::Error);
        QTest::newRow("success with value") << success << ""
                                            << "" << nestedMap();
        QTest::newRow("success without value") << success << ""
                                               << "" << EncodableValue();
        QTest::newRow("error with details") << error << "keychain_unavailable"
                                            << "Saved login unavailable" << EncodableValue(-50);
        QTest::newRow("error without details") << error << "keychain"
                                               << "Invalid credential key" << EncodableValue();
        QTest::newRow("error in Chinese") << error << "payload"
                                          << "参数无效" << EncodableValue();
        QTest::newRow("not implemented") << int(MethodResult::Kind::NotImplemented) << ""
                                         << "" << EncodableValue();
    }

    void roundTripsReplies() {
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(EncodableValue, payload);
        MethodResult result;
        switch (MethodResult::Kind(kind)) {
        case MethodResult::Kind::Success:
            result = MethodResult::success(payload);
            break;
        case MethodResult::Kind::Error:
            result = MethodResult::error(code, message, payload);
            break;
        case MethodResult::Kind::NotImplemented:
            result = MethodResult::notImplemented();
            break;
        }
        const MethodResult decoded =
            StandardMethodCodec::decodeReply(StandardMethodCodec::encodeReply(result));
        QCOMPARE(int(decoded.kind()), kind);
        // Value and details are compared for each kind, so a decoded error must not gain a value,
        // nor a success gain details.
        QCOMPARE(shape(decoded.value()), shape(result.value()));
        QCOMPARE(decoded.errorCode(), code);
        QCOMPARE(decoded.errorMessage(), message);
        QCOMPARE(shape(decoded.errorDetails()), shape(result.errorDetails()));
    }

    // Not-implemented travels as no bytes, the same as a message that nobody answered.
    void notImplementedIsAnEmptyReply() {
        QVERIFY(StandardMethodCodec::encodeReply(MethodResult::notImplemented()).isEmpty());
        QCOMPARE(StandardMethodCodec::decodeReply({}).kind(), MethodResult::Kind::NotImplemented);
    }

    void rejectsMalformedBytes_data() {
        QTest::addColumn<QByteArray>("message");
        const QByteArray map = StandardMethodCodec::encodeValue(nestedMap());
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("stray break") << bytes({0xFF, 0xFF});
        QTest::newRow("reserved head") << bytes({0x1C});
        // Cutting off the final byte leaves the map's last value incomplete.
        QTest::newRow("truncated map") << map.left(map.size() - 1);
        // The first byte announces an eight-byte integer, but only two bytes follow.
        QTest::newRow("truncated integer") << bytes({0x1B, 0x01, 0x02});
        // The first value is complete by itself; decoding must also insist that nothing is left
        // over.
        QTest::newRow("trailing bytes") << StandardMethodCodec::encodeValue(1) + bytes({0x00});
        // This is 2^63, or 9223372036854775808, one more than int64 can hold.
        QTest::newRow("unsigned beyond int64")
            << bytes({0x1B, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
        // CBOR stores a negative number as n and means -1 - n. Here n is 2^63, which gives
        // -9223372036854775809, one below the int64 minimum.
        QTest::newRow("negative beyond int64")
            << bytes({0x3B, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
        // Here n is 2^64 - 1, so the number is -2^64. Computing -1 - n in 64 bits would wrap round
        // to 0, so the range has to be checked first.
        QTest::newRow("most negative beyond int64")
            << bytes({0x3B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        QTest::newRow("binary") << bytes({0x41, 0x00});
        QTest::newRow("tag") << bytes({0xC1, 0x00});
        QTest::newRow("text not utf-8") << bytes({0x61, 0xFF});
        // The three bytes follow the UTF-8 bit pattern but stand for U+D800, a surrogate, which
        // UTF-8 does not allow.
        QTest::newRow("text with encoded surrogate") << bytes({0x63, 0xED, 0xA0, 0x80});
        // The key is one byte long and is the start of a two-byte character. The 0x01 after it is
        // the map's value and must not be taken for the rest of the key.
        QTest::newRow("key not utf-8") << bytes({0xA1, 0x61, 0xC3, 0x01});
        QTest::newRow("key not text") << bytes({0xA1, 0x01, 0x02});
        // The key "a" appears with 1 and then with 2. Neither may win quietly; the whole map is
        // refused.
        QTest::newRow("duplicate key") << bytes({0xA2, 0x61, 0x61, 0x01, 0x61, 0x61, 0x02});
        // Starts a map of 21 pairs: the twenty keys made below and one repeated key. The repeat is
        // far from its first use, so comparing only neighbouring keys would miss it.
        QByteArray manyKeys = bytes({0xB5});
        for (int i = 0; i < 20; ++i) {
            // Each pair is a three-character key and the value 0; for i = 17 the key is "k17".
            manyKeys += bytes({0x63, 'k', uchar('0' + i / 10), uchar('0' + i % 10), 0x00});
        }
        QTest::newRow("duplicate key among 21") << manyKeys + bytes({0x63, 'k', '0', '5', 0x00});
        // The list claims 2^64 - 1 elements but holds one, so memory must not be reserved on the
        // strength of the claimed length.
        QTest::newRow("huge list length")
            << bytes({0x9B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00});
        // The length is 2^63 - 1, the largest signed 64-bit number. Adding it to the current
        // position would overflow, so it has to be compared with the bytes that remain.
        QTest::newRow("huge text length")
            << bytes({0x7B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x61});
        QTest::newRow("unterminated list") << bytes({0x9F, 0x01, 0x02});
        // These lists are complete and correct apart from their depth, so only the depth limit can
        // refuse them. A decoder that recursed without one could run out of stack.
        QTest::newRow("deep lists") << QByteArray(200000, char(0x81)) + bytes({0x00});
        QTest::newRow("deep open lists") << QByteArray(200000, char(0x9F));
        // Each level is a map with a single empty key, which checks that maps count towards the
        // depth limit as lists do.
        QTest::newRow("deep maps") << bytes({0xA1, 0x60}).repeated(100000) + bytes({0x00});
    }

    void rejectsMalformedBytes() {
        QFETCH(QByteArray, message);
        QVERIFY_THROWS_EXCEPTION(CodecException, StandardMethodCodec::decodeValue(message));
        QVERIFY_THROWS_EXCEPTION(CodecException, StandardMethodCodec::decodeMethodCall(message));
        // No bytes at all is a valid reply, meaning not implemented, so the "nothing" row is left
        // out here.
        if (!message.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(CodecException, StandardMethodCodec::decodeReply(message));
        }
    }

    void acceptsNestingUpToTheLimit() {
        EncodableValue value = 1;
        // Wraps the number in exactly kMaxDepth lists, which both encoder and decoder must still
        // accept.
        for (int depth = 0; depth < StandardMethodCodec::kMaxDepth; ++depth) {
            value = EncodableValue::array({value});
        }
        const EncodableValue decoded =
            StandardMethodCodec::decodeValue(StandardMethodCodec::encodeValue(value));
        QVERIFY(decoded == value);
        // One more list goes over the limit, and the encoder refuses it itself instead of
        // producing bytes that cannot be decoded.
        QVERIFY_THROWS_EXCEPTION(CodecException,
                                 StandardMethodCodec::encodeValue(EncodableValue::array({value})));
    }

    // A call is a list of exactly a text name and the arguments. A reply is [0, value] for success
    // or [1, code, message, details] for an error. Each row breaks one of these shapes.
    void rejectsMalformedEnvelopes_data() {
        QTest::addColumn<bool>("isCall");
        QTest::addColumn<EncodableValue>("envelope");
        QTest::newRow("call not a list") << true << EncodableValue("ready");
        QTest::newRow("call without arguments") << true << EncodableValue::array({"ready"});
        QTest::newRow("call with a number for name") << true << EncodableValue::array({1, 2});
        QTest::newRow("call too long") << true << EncodableValue::array({"m", 1, 2});
        QTest::newRow("reply not a list") << false << EncodableValue(true);
        QTest::newRow("reply empty list") << false << EncodableValue::array();
        QTest::newRow("reply unknown tag") << false << EncodableValue::array({2, 1});
        // 0.0 compares equal to 0, so the tag's kind has to be checked as well as its value.
        QTest::newRow("reply real tag") << false << EncodableValue::array({0.0, 1});
        QTest::newRow("success without value") << false << EncodableValue::array({0});
        QTest::newRow("error without details")
            << false << EncodableValue::array({1, "code", "message"});
        QTest::newRow("error with number message")
            << false << EncodableValue::array({1, "code", 5, nullptr});
    }

    void rejectsMalformedEnvelopes() {
        QFETCH(bool, isCall);
        QFETCH(EncodableValue, envelope);
        // The bytes themselves are valid, so a failure can only come from the check of the
        // envelope's shape.
        const QByteArray message = StandardMethodCodec::encodeValue(envelope);
        if (isCall) {
            QVERIFY_THROWS_EXCEPTION(CodecException,
                                     StandardMethodCodec::decodeMethodCall(message));
        } else {
            QVERIFY_THROWS_EXCEPTION(CodecException, StandardMethodCodec::decodeReply(message));
        }
    }

    void refusesValuesWithoutEncoding_data() {
        QTest::addColumn<EncodableValue>("value");
        // The encoder keeps the same int64 limit as the decoder, so a too large unsigned number
        // fails here and not at the receiver.
        QTest::newRow("unsigned beyond int64")
            << EncodableValue(std::numeric_limits<std::uint64_t>::max());
        QTest::newRow("binary") << EncodableValue::binary({1, 2, 3});
        QTest::newRow("text not utf-8") << EncodableValue("\xff");
        // The bad key sits in a map inside a list, so checking only the outermost value would let
        // it through.
        QTest::newRow("nested key not utf-8")
            << EncodableValue::array({EncodableValue::object({{"\xc3", 1}})});
    }

    void refusesValuesWithoutEncoding() {
        QFETCH(EncodableValue, value);
        QVERIFY_THROWS_EXCEPTION(CodecException, StandardMethodCodec::encodeValue(value));
    }
};

QTEST_GUILESS_MAIN(TestStandardMethodCodec)
#include "tst_standard_method_codec.moc"
