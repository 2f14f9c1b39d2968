#pragma once

#include "core/model/station.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <string>

/// The one way core tests make stations.
namespace teststations {

/// What a test station differs in; everything else is fixed.
struct Spec {
    /// The logo's source address; none when empty.
    std::string favicon;
    /// The local logo path; none when empty.
    std::string logo;
    /// http://radio.test/<id>.mp3 when empty.
    std::string streamUrl;
    nlohmann::ordered_json languages = nlohmann::ordered_json::array({"german"});
};

/// The service's form of station `id`, named "Station <id>", in Germany.
[[nodiscard]] nlohmann::ordered_json json(const std::string &id, const Spec &spec = {});

/// Station `id` as json() makes it.
[[nodiscard]] Station station(const QString &id, const Spec &spec = {});

/// Stations s1 … s<count>.
[[nodiscard]] QList<Station> numbered(int count);

/// The ids of `stations`, in order.
[[nodiscard]] QStringList ids(const QList<Station> &stations);

} // namespace teststations
