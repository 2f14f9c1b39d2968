#include "base/errors/app_errors.h"
#include "base/errors/error_text.h"
#include "core/api/radio_api.h"

#include <cstddef>
#include <cstdint>

// The first byte picks the status, so error answers (whose message is turned into text) are
// reached as often as successful ones.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static constexpr int kStatuses[] = {200, 204, 302, 400, 401, 404, 409, 500, 503};
    const int status = kStatuses[data[0] % std::size(kStatuses)];
    const QByteArray body(reinterpret_cast<const char *>(data + 1),
                          static_cast<qsizetype>(size - 1));
    try {
        (void)RadioApi::decodeAnswer(status, body);
    } catch (const ApiException &) {
        (void)errorText(std::current_exception());
    } catch (const ApiResponseFormatError &) {
    }
    return 0;
}
