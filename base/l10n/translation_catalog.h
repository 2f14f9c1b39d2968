#pragma once

#include "base/l10n/template_translation.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace l10n {

/// The English keys with their eight translations, merged from catalogue A (de, fr, es, pt) and
/// catalogue B (nl, sv, nb, da), and the template keys compiled from them.
class TranslationCatalog {
public:
    static constexpr qsizetype kLanguageCount = 8;

    /// Reads both catalogue texts. Throws CatalogFormatError on a row without exactly five
    /// fields, a duplicate key, or keys that differ between the two catalogues.
    [[nodiscard]] static TranslationCatalog parse(QStringView catalog, QStringView nordicCatalog);

    /// The compiled-in catalogues, read on first use. Throws CatalogFormatError, on every call,
    /// when they are broken.
    [[nodiscard]] static const TranslationCatalog &shipped();

    /// "de", "fr", "es", "pt", "nl", "sv", "nb", "da" in column order.
    [[nodiscard]] static QStringList languageCodes();

    /// The column of a catalogue language (any case), or -1 for any other code.
    [[nodiscard]] static qsizetype languageIndex(QStringView languageCode);

    /// The translation through the exact row, else the first matching template, else `english`.
    [[nodiscard]] QString translate(qsizetype languageIndex, const QString &english) const;

    /// The keys in catalogue order, line-break escapes resolved.
    [[nodiscard]] const QStringList &keys() const { return keys_; }

    /// The eight translations of a key in column order; empty for an unknown key.
    [[nodiscard]] QStringList translations(const QString &key) const;

    [[nodiscard]] const std::vector<TemplateTranslation> &templates() const { return templates_; }

private:
    // Every text a screen shows goes through the exact lookup, so it hashes and compares the
    // UTF-16 bytes directly.
    struct KeyHash {
        std::size_t operator()(const QString &key) const noexcept;
    };
    struct KeyEqual {
        bool operator()(const QString &a, const QString &b) const noexcept;
    };

    TranslationCatalog() = default;

    QStringList keys_;
    std::unordered_map<QString, QStringList, KeyHash, KeyEqual> translations_;
    std::vector<TemplateTranslation> templates_;
};

} // namespace l10n
