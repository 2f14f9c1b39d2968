#pragma once

#include <QStringView>

namespace l10n {

/// Catalogue A, compiled in: English | German | French | Spanish | Portuguese, one row a line.
[[nodiscard]] QStringView catalogText();

/// Catalogue B, compiled in: English | Dutch | Swedish | Norwegian Bokmål | Danish, with the same
/// keys in the same order as catalogue A.
[[nodiscard]] QStringView nordicCatalogText();

} // namespace l10n
