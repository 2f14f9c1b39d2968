/*
 * Runs the relay's request head parser on arbitrary bytes and ignores its outcome, so that only a
 * crash or hang counts.
 */
#include "platform/net/relay_request_head.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    RelayRequestHead head;
    qsizetype headLength = 0;
    RelayRequestHead::parse(
        QByteArrayView(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)), head,
        headLength);
    return 0;
}
