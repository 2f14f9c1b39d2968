/*
 * Carries a QString message through std::runtime_error by storing it as UTF-8 and decoding it the
 * same way, so accented characters quoted from a catalogue row survive the round trip.
 */
#include "base/l10n/catalog_format_error.h"

namespace l10n {

CatalogFormatError::CatalogFormatError(const QString &message)
    : std::runtime_error(message.toStdString()) {
}

QString CatalogFormatError::message() const {
    return QString::fromUtf8(what());
}

} // namespace l10n
