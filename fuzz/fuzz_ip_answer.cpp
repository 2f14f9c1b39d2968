/*
 * Decodes arbitrary bytes as an IP location answer and builds its label, accepting
 * std::runtime_error and its subclasses as the only refusals.
 */
#include "core/location/local_location_service.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    try {
        const LocalLocation location = LocalLocationService::fromIpAnswer(
            QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
        (void)location.label();
    } catch (const std::runtime_error &) {
    }
    return 0;
}
