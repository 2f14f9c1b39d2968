/*
 * Reads the account document's lists and settings without changing or copying them. The named
 * accessors go through a check of the expected kind and fall back to a shared empty value, so the
 * station id queries built on them can iterate without checks of their own.
 */
#include "core/model/account_document.h"

#include "platform/json/json_text.h"

#include <QSet>

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

// A static value, because the accessors return references that must stay valid after the call.
const Json &emptyList() {
    static const Json empty = Json::array();
    return empty;
}

const Json &emptyObject() {
    static const Json empty = Json::object();
    return empty;
}

// The station ids of a list of entries, in order; an entry without one is passed over.
QStringList stationIdsOf(const Json &entries) {
    QStringList ids;
    for (const Json &entry : entries) {
        if (const auto id = jsonText(entry, "stationId")) {
            ids.append(*id);
        }
    }
    return ids;
}

} // namespace

AccountDocument::AccountDocument(const AccountState &document) : document_(document) {
}

// The result refers into the document itself when the list exists, so changing the document can
// invalidate it.
const Json &AccountDocument::list(const char *name) const {
    if (!document_.is_object()) {
        return emptyList();
    }
    const auto entries = document_.find(name);
    return entries != document_.end() && entries->is_array() ? *entries : emptyList();
}

const Json &AccountDocument::favorites() const {
    return list("favorites");
}

const Json &AccountDocument::recent() const {
    return list("recent");
}

const Json &AccountDocument::alarms() const {
    return list("alarms");
}

const Json &AccountDocument::settings() const {
    if (!document_.is_object()) {
        return emptyObject();
    }
    const auto settings = document_.find("settings");
    return settings != document_.end() && settings->is_object() ? *settings : emptyObject();
}

bool AccountDocument::isFavorite(const QString &stationId) const {
    const Json &entries = favorites();
    const std::string id = stationId.toStdString();
    // The raw values are compared, so a stored number 12 does not match the station id "12".
    return std::any_of(entries.begin(), entries.end(), [&id](const Json &entry) {
        return entry.is_object() && entry.contains("stationId") && entry["stationId"] == id;
    });
}

QStringList AccountDocument::favoriteStationIds() const {
    return stationIdsOf(favorites());
}

QStringList AccountDocument::recentStationIds() const {
    return stationIdsOf(recent());
}

QStringList AccountDocument::referencedStationIds() const {
    QStringList referenced;
    QSet<QString> seen;
    // The order of the lists decides the result: favorites a, b, recent b, c and alarms a, d give
    // a, b, c, d.
    for (const Json *entries : {&favorites(), &recent(), &alarms()}) {
        for (const Json &entry : *entries) {
            const auto id = jsonText(entry, "stationId");
            if (id && !seen.contains(*id)) {
                seen.insert(*id);
                referenced.append(*id);
            }
        }
    }
    return referenced;
}
