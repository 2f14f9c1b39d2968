#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

enum class LocationPermission { Denied, DeniedForever, WhileInUse, Always, UnableToDetermine };

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
};

struct Placemark {
    /// ISO 3166 country code as the geocoder gives it; "" when none.
    QString isoCountryCode;
    std::optional<QString> locality;
    std::optional<QString> subAdministrativeArea;
};

/// The device's location steps, one function each, so the location lookup can be given the
/// real platform (QtPositioningLocation) or fakes. Every step may fail by throwing.
struct LocationSteps {
    std::function<QCoro::Task<bool>()> serviceEnabled;
    std::function<QCoro::Task<LocationPermission>()> checkPermission;
    /// Shows the system's prompt where there is one.
    std::function<QCoro::Task<LocationPermission>()> requestPermission;
    /// Medium accuracy; `timeLimit` is the platform's own limit for the fix.
    std::function<QCoro::Task<GeoPosition>(std::chrono::milliseconds timeLimit)> currentPosition;
    std::function<QCoro::Task<QList<Placemark>>(GeoPosition)> reverseGeocode;
};
