/*
 * Decodes a list of stations from parser events, keeping just the station being read instead of a
 * whole document. read() hands the text to the parser, which calls the Handler for each value, key
 * and bracket. depth_ tells where in the list the parser stands, and skipDepth_ counts open
 * containers whose content is ignored. Values gather in texts_ and lists_, with their state in
 * kinds_, until the closing brace of a station checks them and moves them into a Station. Failures
 * leave as exceptions, so no partial list is returned.
 */
#include "core/model/station_list_reader.h"

#include "core/model/model_errors.h"

#include <array>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

enum class Field { Id, Name, CountryCode, Favicon, LocalFavicon, StreamUrl, Language, Tags, Other };

// What the last value of a field was: absent, of the required kind, or of another kind.
// Duplicate keys keep the last value, as the document parser does.
enum class Kind { Missing, Valid, Invalid };

// Other comes last, so its number equals the count of real fields. kKeys must keep the order of
// Field, and Other has no slot in the arrays: test for it before calling index().
constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::Other);
constexpr std::array<const char *, kFieldCount> kKeys = {
    "id", "name", "country_code", "favicon", "local_favicon", "stream_url", "language", "tags"};

// Nesting levels: 1 inside the list, 2 inside a station, 3 inside a list-valued field.
constexpr int kInList = 1;
constexpr int kInStation = 2;
constexpr int kInField = 3;

Field fieldOf(const std::string &key) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (key == kKeys[i]) {
            return static_cast<Field>(i);
        }
    }
    return Field::Other;
}

bool isLogo(Field field) {
    return field == Field::Favicon || field == Field::LocalFavicon;
}
bool isList(Field field) {
    return field == Field::Language || field == Field::Tags;
}

QString fromUtf8(const std::string &text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// The parser's event interface (the names are the parser's).
class StationListReader::Handler {
public:
    // Callbacks return true throughout, since false would make the parser stop quietly; problems
    // are thrown instead.
    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(Json::number_integer_t) { return scalar(); }
    bool number_unsigned(Json::number_unsigned_t) { return scalar(); }
    bool number_float(Json::number_float_t, const std::string &) { return scalar(); }
    bool binary(Json::binary_t &) { return scalar(); }

    bool string(std::string &value) {
        if (skipDepth_ > 0) {
            return true;
        }
        if (depth_ == kInField) {
            // Texts are appended even after a wrong item has marked the field Invalid;
            // finishStation() then rejects the station.
            list().append(fromUtf8(value));
            return true;
        }
        if (depth_ != kInStation) {
            return scalar();
        }
        if (field_ != Field::Other) {
            const auto i = index(field_);
            if (isList(field_)) {
                // A text where a list belongs also overrides an earlier valid list under the same
                // key.
                kinds_[i] = Kind::Invalid;
            } else {
                kinds_[i] = Kind::Valid;
                texts_[i] = isLogo(field_) ? fromUtf8(value).trimmed() : fromUtf8(value);
            }
        }
        return true;
    }

    bool start_object(std::size_t) {
        if (skipDepth_ > 0 || depth_ >= kInStation) {
            // Must run before skipDepth_ grows, because invalidateField() does nothing while
            // skipping.
            invalidateField();
            ++skipDepth_;
            return true;
        }
        if (depth_ != kInList) {
            throw StationFormatError("Station list must be a JSON list");
        }
        depth_ = kInStation;
        // Resetting the kinds is enough: old texts_ are not read unless the field becomes Valid
        // again, which also writes a new text.
        kinds_.fill(Kind::Missing);
        return true;
    }

    bool key(std::string &name) {
        // Keys inside a skipped object must not replace field_. In "language": [{"id": 1}, "x"],
        // the "x" would otherwise land in the wrong list.
        if (skipDepth_ == 0) {
            field_ = fieldOf(name);
        }
        return true;
    }

    bool end_object() {
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        finishStation();
        depth_ = kInList;
        return true;
    }

    bool start_array(std::size_t) {
        if (skipDepth_ > 0) {
            ++skipDepth_;
            return true;
        }
        if (depth_ == 0) {
            depth_ = kInList;
            return true;
        }
        if (depth_ == kInList) {
            throw StationFormatError("Station must be a JSON object");
        }
        if (depth_ == kInStation && isList(field_)) {
            depth_ = kInField;
            kinds_[index(field_)] = Kind::Valid;
            // Drops the items of an earlier duplicate: "tags": ["a"] followed by "tags": ["b"]
            // leaves only "b".
            list().clear();
            return true;
        }
        // A list where a text belongs, or nested inside a list field.
        invalidateField();
        ++skipDepth_;
        return true;
    }

    bool end_array() {
        if (skipDepth_ > 0) {
            --skipDepth_;
        } else if (depth_ == kInField) {
            depth_ = kInStation;
        } else {
            depth_ = 0;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) {
        // Broken JSON keeps the parser's own exception type. Its other errors, such as a number
        // too large for a double, become StationFormatError.
        if (const auto *parseError = dynamic_cast<const Json::parse_error *>(&error)) {
            throw *parseError;
        }
        throw StationFormatError(error.what());
    }

    std::vector<Station> stations;

private:
    static std::size_t index(Field field) { return static_cast<std::size_t>(field); }

    QStringList &list() { return lists_[field_ == Field::Language ? 0 : 1]; }

    // Handles values that are not text, and texts outside a station. Inside a station they spoil
    // the current field, and the error waits for the closing brace, since a later duplicate key
    // may still replace the value. Outside one they throw at once.
    bool scalar() {
        if (skipDepth_ > 0) {
            return true;
        }
        if (depth_ == kInField) {
            kinds_[index(field_)] = Kind::Invalid;
        } else if (depth_ == kInStation) {
            invalidateField();
        } else if (depth_ == kInList) {
            throw StationFormatError("Station must be a JSON object");
        } else {
            throw StationFormatError("Station list must be a JSON list");
        }
        return true;
    }

    // The current field got a value of the wrong kind: required fields fail, logos read as "".
    void invalidateField() {
        if (skipDepth_ > 0 || field_ == Field::Other) {
            return;
        }
        // For a logo, "favicon": null after a valid "favicon" therefore yields "", as the last
        // value wins.
        kinds_[index(field_)] = isLogo(field_) ? Kind::Missing : Kind::Invalid;
    }

    void require(Field field, const char *expected) const {
        const Kind kind = kinds_[index(field)];
        if (kind != Kind::Valid) {
            throw StationFormatError(std::string("Station field \"") + kKeys[index(field)] +
                                     "\" must be " +
                                     (kind == Kind::Missing ? "present" : expected));
        }
    }

    // Runs once per station, at its closing brace. All required fields are checked before anything
    // is moved, and the first one that fails names the error. An unusable logo is no error.
    void finishStation() {
        require(Field::Id, "text");
        require(Field::Name, "text");
        require(Field::CountryCode, "text");
        require(Field::StreamUrl, "text");
        require(Field::Language, "a list of texts");
        require(Field::Tags, "a list of texts");

        Station station;
        station.id_ = std::move(texts_[index(Field::Id)]);
        station.name_ = std::move(texts_[index(Field::Name)]);
        station.countryCode_ = std::move(texts_[index(Field::CountryCode)]);
        station.favicon_ = logo(Field::Favicon);
        station.localFavicon_ = logo(Field::LocalFavicon);
        station.streamUrl_ = std::move(texts_[index(Field::StreamUrl)]);
        station.language_ = std::move(lists_[0]);
        station.tags_ = std::move(lists_[1]);
        stations.push_back(std::move(station));
        lists_[0] = {};
        lists_[1] = {};
    }

    QString logo(Field field) {
        return kinds_[index(field)] == Kind::Valid ? std::move(texts_[index(field)]) : QString();
    }

    int depth_ = 0;
    int skipDepth_ = 0;
    Field field_ = Field::Other;
    std::array<Kind, kFieldCount> kinds_{};
    std::array<QString, kFieldCount> texts_;
    std::array<QStringList, 2> lists_;
};

std::vector<Station> StationListReader::read(std::string_view json) {
    Handler handler;
    // The returned flag needs no check, because the handler reports each failure by throwing.
    Json::sax_parse(json.begin(), json.end(), &handler);
    // A member of a local is not moved implicitly; without std::move the whole list would be
    // copied.
    return std::move(handler.stations);
}
