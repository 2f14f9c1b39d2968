/*
 * Parses arbitrary text as a pair of catalogues and, when that succeeds, translates each of their
 * keys and one sentence with a number in it. A CatalogFormatError counts as a proper rejection.
 */
#include "base/l10n/catalog_format_error.h"
#include "base/l10n/translation_catalog.h"

#include <cstddef>
#include <cstdint>

// The input is both catalogues, split at the first NUL byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype split = bytes.indexOf('\0');
    const QString catalog = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    // Without a NUL the same text serves as both catalogues; a later NUL stays inside the second
    // one.
    const QString nordic = split < 0 ? catalog : QString::fromUtf8(bytes.mid(split + 1));
    try {
        const auto parsed = l10n::TranslationCatalog::parse(catalog, nordic);
        for (const QString &key : parsed.keys()) {
            (void)parsed.translate(0, key);
        }
        (void)parsed.translate(3, QStringLiteral("Playing 12 stations"));
    } catch (const l10n::CatalogFormatError &) {
    }
    return 0;
}
