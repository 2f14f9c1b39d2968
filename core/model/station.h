#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

/// One station of the cloud catalogue. Made only by reading JSON; stations are matched by id,
/// never compared as values.
class Station {
public:
    /// Throws StationFormatError when a required field is missing or of another kind.
    [[nodiscard]] static Station fromJson(const nlohmann::ordered_json &object);
    [[nodiscard]] nlohmann::ordered_json toJson() const;

    [[nodiscard]] const QString &id() const { return id_; }
    [[nodiscard]] const QString &name() const { return name_; }
    [[nodiscard]] const QString &countryCode() const { return countryCode_; }
    /// Upstream logo URL, trimmed; "" when the service sent none.
    [[nodiscard]] const QString &favicon() const { return favicon_; }
    /// Logo path relative to the station-logo base, trimmed; "" when none.
    [[nodiscard]] const QString &localFavicon() const { return localFavicon_; }
    [[nodiscard]] const QString &streamUrl() const { return streamUrl_; }
    [[nodiscard]] const QStringList &language() const { return language_; }
    [[nodiscard]] const QStringList &tags() const { return tags_; }

    /// The logo under the station-logo base, or "" when localFavicon is not a valid logo path.
    [[nodiscard]] QString logoUrl() const;
    /// The flag emoji of a two-letter country code, else the globe.
    [[nodiscard]] QString flag() const;

private:
    friend class StationListReader;
    Station() = default;

    QString id_;
    QString name_;
    QString countryCode_;
    QString favicon_;
    QString localFavicon_;
    QString streamUrl_;
    QStringList language_;
    QStringList tags_;
};

/// Whether `path` is a logo path that the station-logo base serves (matched as a whole).
[[nodiscard]] bool validStationLogoPath(const QString &path);
