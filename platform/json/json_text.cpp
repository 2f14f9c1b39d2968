/*
 * Looks up a string member of a JSON object and converts its UTF-8 bytes to a QString.
 */
#include "platform/json/json_text.h"

#include <string>

std::optional<QString> jsonText(const nlohmann::ordered_json &object, const char *key) {
    // find() on anything but an object finds nothing.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    const auto &text = it->get_ref<const std::string &>();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString jsonText(const nlohmann::ordered_json &object, const char *key, const QString &fallback) {
    // An empty string under the key is still a text and wins over the fallback.
    return jsonText(object, key).value_or(fallback);
}
