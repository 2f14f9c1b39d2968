#include "platform/json/bounded_json.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    try {
        const auto json = parseJson(
            QByteArrayView(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
        // Printing is recursive in the library: whatever was accepted must print.
        (void)json.dump();
    } catch (const nlohmann::json::parse_error &) {
    }
    return 0;
}
