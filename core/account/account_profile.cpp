/*
 * Decides which profiles can stand for an account, and reads and compares their ids.
 * requireValid() is the check that throws; idText() relies on it and gives an empty text for a
 * missing id. Ids are compared as JSON values, so the integer 7 and the text "7" differ.
 */
#include "core/account/account_profile.h"

#include "core/account/account_errors.h"

#include <algorithm>

namespace accountprofile {

namespace {

using Json = nlohmann::ordered_json;

bool usableId(const Json &id) {
    if (id.is_number_integer()) {
        return true;
    }
    if (!id.is_string()) {
        return false;
    }
    const auto &text = id.get_ref<const std::string &>();
    // The cast keeps UTF-8 bytes from 0x80 up from being negative where char is signed, which
    // would count them as control characters.
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}

} // namespace

void requireValid(const Json &profile) {
    if (!profile.is_object()) {
        throw AccountFormatError("Invalid account profile");
    }
    const auto id = profile.find("id");
    if (id == profile.end() || !usableId(*id)) {
        throw AccountFormatError("Invalid account profile id");
    }
}

QString idText(const Json &profile) {
    const auto id = profile.find("id");
    if (id == profile.end()) {
        return {};
    }
    if (id->is_string()) {
        return QString::fromStdString(id->get<std::string>());
    }
    return QString::fromStdString(id->dump());
}

bool sameAccount(const Json &a, const Json &b) {
    if (!a.is_object() || !b.is_object()) {
        return false;
    }
    const auto idA = a.find("id");
    const auto idB = b.find("id");
    return idA != a.end() && idB != b.end() && *idA == *idB;
}

} // namespace accountprofile
