/*
 * Runs the station list reader on arbitrary bytes; the two caught exception types are accepted as
 * proper rejections, and another exception would end the run.
 */
#include "core/model/model_errors.h"
#include "core/model/station_list_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    try {
        (void)StationListReader::read(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const StationFormatError &) {
    } catch (const nlohmann::json::parse_error &) {
    }
    return 0;
}
