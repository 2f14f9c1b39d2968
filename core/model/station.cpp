/*
 * Turns one JSON object into a Station and back, and derives a logo URL and a flag from the stored
 * fields. Reading goes through small helpers that fetch a member, check its kind and throw
 * StationFormatError naming the key. Writing uses the same keys, so the result can be read back.
 * The logo URL and flag are worked out at each call from the raw path and country code, which stay
 * as they were read.
 */
#include "core/model/station.h"

#include "build_settings.h"
#include "core/model/model_errors.h"
#include "platform/json/json_text.h"

#include <QRegularExpression>

#include <string>

namespace {

using Json = nlohmann::ordered_json;

// Added to a UTF-16 capital it gives the matching regional indicator symbol: 'A' is 0x41, and
// 0x1F1A5 + 0x41 = 0x1F1E6.
constexpr char32_t kRegionalIndicatorOffset = 0x1F1A5;
constexpr char32_t kGlobe = 0x1F310;

QString fromUtf8(const std::string &text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

[[noreturn]] void fail(const char *key, const char *expected) {
    throw StationFormatError(std::string("Station field \"") + key + "\" must be " + expected);
}

// The result refers into `object` and is valid only as long as that lives. A null member counts as
// present here and fails the caller's kind check instead.
const Json &field(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        fail(key, "present");
    }
    return *it;
}

QString requiredText(const Json &object, const char *key) {
    const Json &value = field(object, key);
    if (!value.is_string()) {
        fail(key, "text");
    }
    // get_ref throws the library's own type error on another kind, so the is_string check must
    // come first.
    return fromUtf8(value.get_ref<const std::string &>());
}

// A logo field that is not text (missing, null, a number) reads as no logo.
QString optionalTrimmedText(const Json &object, const char *key) {
    return jsonText(object, key, QString()).trimmed();
}

// One item that is not text rejects the whole list; an empty list is accepted.
QStringList requiredTextList(const Json &object, const char *key) {
    const Json &value = field(object, key);
    if (!value.is_array()) {
        fail(key, "a list of texts");
    }
    QStringList items;
    items.reserve(static_cast<qsizetype>(value.size()));
    for (const Json &item : value) {
        if (!item.is_string()) {
            fail(key, "a list of texts");
        }
        items.append(fromUtf8(item.get_ref<const std::string &>()));
    }
    return items;
}

Json textList(const QStringList &items) {
    Json list = Json::array();
    for (const QString &item : items) {
        list.push_back(item.toStdString());
    }
    return list;
}

// The length is tested first, so the indexing never runs past a shorter code. Lowercase does not
// count: "de" gets the globe.
bool isTwoCapitalLetters(const QString &code) {
    return code.size() == 2 && code[0] >= u'A' && code[0] <= u'Z' && code[1] >= u'A' &&
           code[1] <= u'Z';
}

} // namespace

Station Station::fromJson(const Json &object) {
    // Without this check, find() on a list or number would simply miss, and the error would blame
    // an absent "id".
    if (!object.is_object()) {
        throw StationFormatError("Station must be a JSON object");
    }
    Station station;
    station.id_ = requiredText(object, "id");
    station.name_ = requiredText(object, "name");
    station.countryCode_ = requiredText(object, "country_code");
    station.favicon_ = optionalTrimmedText(object, "favicon");
    station.localFavicon_ = optionalTrimmedText(object, "local_favicon");
    station.streamUrl_ = requiredText(object, "stream_url");
    station.language_ = requiredTextList(object, "language");
    station.tags_ = requiredTextList(object, "tags");
    return station;
}

Json Station::toJson() const {
    Json object = Json::object();
    object["id"] = id_.toStdString();
    object["name"] = name_.toStdString();
    object["country_code"] = countryCode_.toStdString();
    object["favicon"] = favicon_.toStdString();
    object["local_favicon"] = localFavicon_.toStdString();
    object["stream_url"] = streamUrl_.toStdString();
    object["language"] = textList(language_);
    object["tags"] = textList(tags_);
    return object;
}

QString Station::logoUrl() const {
    if (!validStationLogoPath(localFavicon_)) {
        return {};
    }
    // The path is a plain relative reference, so resolving it against the base appends it.
    return QString::fromUtf8(kStationLogoBase) + localFavicon_;
}

QString Station::flag() const {
    if (!isTwoCapitalLetters(countryCode_)) {
        return QString::fromUcs4(&kGlobe, 1);
    }
    // Two regional indicators in a row are drawn as one flag: "DE" becomes 0x1F1E9 0x1F1EA.
    const char32_t symbols[] = {countryCode_[0].unicode() + kRegionalIndicatorOffset,
                                countryCode_[1].unicode() + kRegionalIndicatorOffset};
    return QString::fromUcs4(symbols, 2);
}

// Accepts a two-character folder, one file name and a lowercase image extension. "07/radio_1.png"
// matches, while "7/radio_1.png" and "07/radio_1.PNG" do not. The name part allows neither dots
// nor slashes, so a path cannot climb out of the base.
bool validStationLogoPath(const QString &path) {
    // Anchored with \A...\z: a bare "$" would also accept a trailing newline.
    static const QRegularExpression stationLogoPath(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:[a-f0-9]{2}/[a-f0-9]{64}|[0-9]{2}/[A-Za-z0-9_-]{1,128})"
                       "\\.(?:png|jpg|webp|gif)")));
    return stationLogoPath.match(path).hasMatch();
}
