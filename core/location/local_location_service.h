#pragma once

#include "core/location/local_location.h"
#include "platform/location_steps.h"

#include <QCoroTask>
#include <QUrl>

#include <chrono>

struct LocalLocationBudgets {
    /// All device steps of one lookup together, the permission prompt included.
    std::chrono::milliseconds native = std::chrono::seconds(10);
    /// The platform's own limit for a position fix.
    std::chrono::milliseconds positionFix = std::chrono::seconds(10);
    std::chrono::milliseconds reverseGeocode = std::chrono::seconds(3);
    /// The IP lookup as a whole, and each of its phases (open, head, body).
    std::chrono::milliseconds ip = std::chrono::seconds(6);
    std::chrono::milliseconds ipConnect = std::chrono::seconds(5);
};

/// Where the device is: its own position first, else a guess from its network address. Keeps
/// no state between lookups; two lookups may overlap.
class LocalLocationService {
public:
    /// `ipLookupUrl` defaults to the build setting IP_LOOKUP_URL.
    explicit LocalLocationService(LocationSteps steps, const QUrl &ipLookupUrl = {},
                                  LocalLocationBudgets budgets = {});

    /// Never fails: when both ways fail the result's source is "unavailable".
    [[nodiscard]] QCoro::Task<LocalLocation> resolve() const;

    /// The location an IP-lookup answer body gives; throws std::runtime_error when it is not a
    /// usable answer.
    [[nodiscard]] static LocalLocation fromIpAnswer(const QByteArray &body);

private:
    LocationSteps steps_;
    QUrl ipLookupUrl_;
    LocalLocationBudgets budgets_;
};
