/*
 * Makes stations by writing the service's JSON and reading it with Station::fromJson, so tests go
 * through the same parsing as real answers. The Spec fills in what differs and the id gives the
 * name and the default stream address.
 */
#include "tests/core/support/station_builder.h"

namespace teststations {

nlohmann::ordered_json json(const std::string &id, const Spec &spec) {
    using Json = nlohmann::ordered_json;
    return Json{{"id", id},
                {"name", "Station " + id},
                {"country_code", "DE"},
                {"favicon", spec.favicon},
                {"local_favicon", spec.logo},
                {"stream_url",
                 spec.streamUrl.empty() ? "http://radio.test/" + id + ".mp3" : spec.streamUrl},
                {"language", spec.languages},
                {"tags", Json::array()}};
}

Station station(const QString &id, const Spec &spec) {
    return Station::fromJson(json(id.toStdString(), spec));
}

QList<Station> numbered(int count) {
    QList<Station> list;
    // Counting starts at 1, so 3 gives s1, s2 and s3; zero or less gives an empty list.
    for (int i = 1; i <= count; ++i) {
        list.append(station(QStringLiteral("s%1").arg(i)));
    }
    return list;
}

QStringList ids(const QList<Station> &stations) {
    QStringList list;
    for (const Station &station : stations) {
        list.append(station.id());
    }
    return list;
}

} // namespace teststations
