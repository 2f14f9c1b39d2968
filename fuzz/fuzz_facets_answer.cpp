#include "base/errors/app_errors.h"
#include "core/api/radio_api.h"
#include "ui/search/facet_option.h"
#include "ui/search/tag_suggestions.h"

#include <cstddef>
#include <cstdint>

// A "facets" answer as the tag field reads it: decoded like every answer of the service, then
// its suggestions taken.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const QStringList tags = tagSuggestions(RadioApi::decodeAnswer(200, body));
        if (tags.size() > kMaxTagSuggestions) {
            __builtin_trap();
        }
    } catch (const ApiResponseFormatError &) {
    } catch (const FacetFormatError &) {
    }
    return 0;
}
