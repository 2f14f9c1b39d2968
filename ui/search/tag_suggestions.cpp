/*
 * Extracts the tag texts from a parsed JSON answer, keeping their order and any duplicates.
 */
#include "ui/search/tag_suggestions.h"

#include "platform/json/json_text.h"
#include "ui/search/facet_option.h"

QStringList tagSuggestions(const nlohmann::ordered_json &answer) {
    // A non-object yields end() too, so the next test rejects both a wrong root and a missing
    // "items".
    const auto items = answer.is_object() ? answer.find("items") : answer.end();
    if (items == answer.end() || !items->is_array()) {
        throw FacetFormatError("Tag suggestions have no list of items");
    }
    QStringList values;
    for (const auto &item : *items) {
        // The service was asked for this many; more is not read.
        if (values.size() == kMaxTagSuggestions) {
            break;
        }
        std::optional<QString> value = jsonText(item, "value");
        // One bad item discards the whole answer, including the texts already collected.
        if (!value) {
            throw FacetFormatError("A tag suggestion has no text value");
        }
        values.append(std::move(*value));
    }
    return values;
}
