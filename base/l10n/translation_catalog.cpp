/*
 * Merges the two catalogue texts into one table and a list of templates, and answers lookups from
 * them. Each text is first parsed by itself; the rows are then joined by key, the four values of
 * the first text before the four of the second. That order is also the order of kLanguages, so the
 * number from languageIndex can index a row's values directly. The compiled-in catalogue is built
 * once, and either it or its error is kept.
 */
#include "base/l10n/translation_catalog.h"

#include "base/l10n/catalog_format_error.h"
#include "base/l10n/catalog_texts.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace l10n {
namespace {

// The order must follow the columns of both texts: "sv" is index 5, which is the second
// translation in a row of the second text.
constexpr std::array<QStringView, TranslationCatalog::kLanguageCount> kLanguages = {
    u"de", u"fr", u"es", u"pt", u"nl", u"sv", u"nb", u"da"};

constexpr qsizetype kFieldCount = 5;

// The list keeps the order of the rows, which the hash does not; templates are later tried in that
// order.
struct ParsedCatalog {
    QStringList keys;
    QHash<QString, QStringList> values;
};

struct Messages {
    const char *invalidRow;
    const char *duplicateKey;
};

// A row ends at a real line break, so a field spells one as a backslash and an "n". Keys are
// converted too, so that they equal the text passed to a lookup.
QString unescaped(QStringView field) {
    return field.toString().replace(QLatin1String("\\n"), QLatin1String("\n"));
}

ParsedCatalog parseOne(QStringView text, const Messages &messages) {
    ParsedCatalog parsed;
    for (QStringView row : text.split(u'\n')) {
        if (row.isEmpty() || row.startsWith(u'#')) {
            continue;
        }
        const QList<QStringView> fields = row.split(u'|');
        // Empty fields count, so a row may hold an empty translation. A bar inside a text cannot
        // be escaped: it makes a sixth field and the row is refused.
        if (fields.size() != kFieldCount) {
            QString message = QString::fromLatin1(messages.invalidRow);
            message += row;
            throw CatalogFormatError(message);
        }
        QString key = unescaped(fields.front());
        if (parsed.values.contains(key)) {
            throw CatalogFormatError(QString::fromLatin1(messages.duplicateKey) + key);
        }
        QStringList values;
        values.reserve(TranslationCatalog::kLanguageCount);
        for (qsizetype i = 1; i < kFieldCount; ++i) {
            values.append(unescaped(fields.at(i)));
        }
        parsed.keys.append(key);
        parsed.values.insert(key, values);
    }
    return parsed;
}

} // namespace

TranslationCatalog TranslationCatalog::parse(QStringView catalog, QStringView nordicCatalog) {
    ParsedCatalog main =
        parseOne(catalog, {"Invalid localization row: ", "Duplicate localization key: "});
    const ParsedCatalog nordic = parseOne(nordicCatalog, {"Invalid Nordic localization row: ",
                                                          "Duplicate Nordic localization key: "});
    // Keys are unique within each text, so equal counts plus finding every main key below prove
    // that both sets are the same. Without the count, an extra Nordic key would go unnoticed.
    if (main.keys.size() != nordic.keys.size()) {
        throw CatalogFormatError(QStringLiteral("Nordic localization keys do not match"));
    }

    TranslationCatalog result;
    result.keys_ = std::move(main.keys);
    result.translations_.reserve(result.keys_.size());
    for (const QString &key : std::as_const(result.keys_)) {
        const auto nordicValues = nordic.values.constFind(key);
        if (nordicValues == nordic.values.cend()) {
            throw CatalogFormatError(QStringLiteral("Nordic localization keys do not match"));
        }
        QStringList values = main.values.value(key) + *nordicValues;
        // A template also stays in the exact table. A key with only "{1}" is not compiled as a
        // template and matches just its literal text.
        if (key.contains(QLatin1String("{0}"))) {
            result.templates_.emplace_back(key, values);
        }
        // Moves the values away, so the template above must take its copy first.
        result.translations_.emplace(key, std::move(values));
    }
    return result;
}

const TranslationCatalog &TranslationCatalog::shipped() {
    // A broken catalogue is remembered as broken: no lookup may see part of it.
    struct Shipped {
        std::optional<TranslationCatalog> catalog;
        QString error;
    };
    // The error is caught inside the initializer because an exception leaving it would keep the
    // static uninitialized, and the next call would parse everything again.
    static const Shipped shipped = [] {
        try {
            return Shipped{parse(catalogText(), nordicCatalogText()), {}};
        } catch (const CatalogFormatError &error) {
            return Shipped{std::nullopt, error.message()};
        }
    }();
    if (!shipped.catalog) {
        throw CatalogFormatError(shipped.error);
    }
    return *shipped.catalog;
}

QStringList TranslationCatalog::languageCodes() {
    QStringList codes;
    for (QStringView code : kLanguages) {
        codes.append(code.toString());
    }
    return codes;
}

qsizetype TranslationCatalog::languageIndex(QStringView languageCode) {
    // Called on every lookup: a two-letter comparison without case folding of whole strings.
    if (languageCode.size() != 2) {
        return -1;
    }
    // Folds ASCII capitals only: "D" is 68, plus 32 gives 100, "d".
    const auto lower = [](QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; };
    const QChar first = lower(languageCode.at(0));
    const QChar second = lower(languageCode.at(1));
    for (qsizetype i = 0; i < kLanguageCount; ++i) {
        if (kLanguages.at(i).at(0) == first && kLanguages.at(i).at(1) == second) {
            return i;
        }
    }
    return -1;
}

QString TranslationCatalog::translate(qsizetype languageIndex, const QString &english) const {
    if (const auto exact = translations_.find(english); exact != translations_.cend()) {
        return exact->second.at(languageIndex);
    }
    // The first match in row order wins. With "{0} of {1}" ahead of "{0} of {1} songs", the text
    // "2 of 5 songs" takes the former, with "5 songs" as the second value.
    for (const TemplateTranslation &entry : templates_) {
        if (std::optional<QString> translated = entry.translate(english, languageIndex)) {
            return *std::move(translated);
        }
    }
    return english;
}

QStringList TranslationCatalog::translations(const QString &key) const {
    const auto found = translations_.find(key);
    return found == translations_.cend() ? QStringList() : found->second;
}

std::size_t TranslationCatalog::KeyHash::operator()(const QString &key) const noexcept {
    return std::hash<std::u16string_view>()(
        std::u16string_view(QStringView(key).utf16(), key.size()));
}

bool TranslationCatalog::KeyEqual::operator()(const QString &a, const QString &b) const noexcept {
    // The size test comes first so that memcmp stays within both strings; size() counts UTF-16
    // units, hence the factor for bytes.
    return a.size() == b.size() &&
           std::memcmp(a.constData(), b.constData(), a.size() * sizeof(QChar)) == 0;
}

} // namespace l10n
