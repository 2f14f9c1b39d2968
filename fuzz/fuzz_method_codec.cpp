/*
 * Offers the same bytes to both envelope decoders, in separate try blocks so that being refused as
 * a method call still leaves them to be tried as a reply.
 */
#include "embedding/codec_exception.h"
#include "embedding/standard_method_codec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const MethodCall call = StandardMethodCodec::decodeMethodCall(bytes);
        // A decoded value encodes again.
        (void)StandardMethodCodec::encodeMethodCall(call);
    } catch (const CodecException &) {
    }
    try {
        (void)StandardMethodCodec::decodeReply(bytes);
    } catch (const CodecException &) {
    }
    return 0;
}
