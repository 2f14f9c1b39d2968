/*
 * Turns JSON text into immutable filter options and picks the name to show for a locale.
 * listFromJson checks size, syntax, array shape and count in that order, then passes each element
 * to fromJson. Every check that fails throws FacetFormatError, so one malformed option rejects the
 * whole list and no partial list is returned.
 */
#include "ui/search/facet_option.h"

#include "platform/json/bounded_json.h"
#include "platform/json/json_text.h"

#include <QLocale>

#include <utility>

namespace {

using Json = nlohmann::ordered_json;

// The shipped files hold a few hundred options; anything far larger is not one of them.
constexpr qsizetype kMaxFileBytes = qsizetype{4} * 1024 * 1024;
constexpr int kMaxOptions = 5000;

// Treats a missing key and a value that jsonText cannot give as text alike: both throw, naming the
// key.
QString textOf(const Json &object, const char *key) {
    std::optional<QString> value = jsonText(object, key);
    if (!value) {
        throw FacetFormatError(std::string("Facet option \"") + key + "\" is not a text");
    }
    return std::move(*value);
}

} // namespace

FacetOption::FacetOption(QString value, QString english, QHash<QString, QString> names)
    : value_(std::move(value)), english_(std::move(english)), names_(std::move(names)) {
}

FacetOption FacetOption::fromJson(const Json &object) {
    if (!object.is_object()) {
        throw FacetFormatError("Facet option is not an object");
    }
    QString value = textOf(object, "value");
    QString english = textOf(object, "english");
    const auto names = object.find("names");
    // The names object is required but may be empty; localizedName then falls back to the English
    // name.
    if (names == object.end() || !names->is_object()) {
        throw FacetFormatError("Facet option \"names\" is not an object");
    }
    QHash<QString, QString> byCode;
    for (const auto &[code, name] : names->items()) {
        if (!name.is_string()) {
            throw FacetFormatError("Facet option name is not a text");
        }
        byCode.insert(QString::fromStdString(code),
                      QString::fromStdString(name.get<std::string>()));
    }
    return {std::move(value), std::move(english), std::move(byCode)};
}

QList<FacetOption> FacetOption::listFromJson(const QByteArray &text) {
    if (text.size() > kMaxFileBytes) {
        throw FacetFormatError("Facet file is too large");
    }
    Json list;
    // Rethrows whatever the parser reports as FacetFormatError, so that callers have a single
    // error type to handle.
    try {
        list = parseJson(text, kMaxFileBytes);
    } catch (const std::exception &e) {
        throw FacetFormatError(std::string("Facet file is not JSON: ") + e.what());
    }
    if (!list.is_array()) {
        throw FacetFormatError("Facet file is not a list");
    }
    // Checked before reserve() and the conversion loop; 5000 options pass, 5001 do not.
    if (list.size() > kMaxOptions) {
        throw FacetFormatError("Facet file holds too many options");
    }
    QList<FacetOption> options;
    options.reserve(static_cast<qsizetype>(list.size()));
    for (const Json &element : list) {
        options.append(fromJson(element));
    }
    return options;
}

// Keys are matched exactly against the lower-case language code, without the territory. For a
// Swiss German locale the code is "de": names holding "de" give that name, names holding only "en"
// give the "en" one, and empty names give english_.
QString FacetOption::localizedName(const QLocale &locale) const {
    QString code = QLocale::languageToCode(locale.language()).toLower();
    if (code == QLatin1String("no")) {
        code = QStringLiteral("nb");
    }
    if (const auto name = names_.constFind(code); name != names_.cend()) {
        return *name;
    }
    if (const auto name = names_.constFind(QStringLiteral("en")); name != names_.cend()) {
        return *name;
    }
    return english_;
}
