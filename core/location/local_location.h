#pragma once

#include <QString>

#include <optional>

/// A resolved position. `source` is "gps", "ip", "unavailable", "manual" or "cache".
struct LocalLocation {
    /// Degrees, finite, within -90..90; absent when unknown.
    std::optional<double> latitude;
    /// Degrees, finite, within -180..180; absent when unknown.
    std::optional<double> longitude;
    /// ISO country code in upper case, or "".
    QString countryCode;
    QString city;
    QString source;

    /// City and country code, leaving out empty ones, joined with " · ".
    [[nodiscard]] QString label() const;

    bool operator==(const LocalLocation &) const = default;
};
