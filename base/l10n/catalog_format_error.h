#pragma once

#include <QString>

#include <stdexcept>

namespace l10n {

/// A translation catalogue that breaks the row rules. Only an edited catalogue can raise it;
/// every lookup for a catalogue language then fails with the same message.
class CatalogFormatError : public std::runtime_error {
public:
    explicit CatalogFormatError(const QString &message);

    [[nodiscard]] QString message() const;
};

} // namespace l10n
