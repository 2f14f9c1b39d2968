#pragma once

#include "core/model/account_state.h"

#include <QString>
#include <QStringList>

/// A read-only, typed view of the account document: its lists by name, so callers do not look up
/// raw keys. The document itself stays the ordered JSON it is stored as. A missing or malformed
/// list reads as empty.
class AccountDocument {
public:
    /// `document` must outlive the view.
    explicit AccountDocument(const AccountState &document);

    [[nodiscard]] const nlohmann::ordered_json &favorites() const;
    [[nodiscard]] const nlohmann::ordered_json &recent() const;
    [[nodiscard]] const nlohmann::ordered_json &alarms() const;
    [[nodiscard]] const nlohmann::ordered_json &settings() const;

    /// Whether a favorite of `stationId` exists.
    [[nodiscard]] bool isFavorite(const QString &stationId) const;
    /// The recent plays' station ids, newest first.
    [[nodiscard]] QStringList recentStationIds() const;
    /// The favorites' station ids, in the stored order.
    [[nodiscard]] QStringList favoriteStationIds() const;
    /// The station ids that favorites, recent plays and alarms refer to, each once, in that
    /// order.
    [[nodiscard]] QStringList referencedStationIds() const;

private:
    [[nodiscard]] const nlohmann::ordered_json &list(const char *name) const;

    const AccountState &document_;
};
