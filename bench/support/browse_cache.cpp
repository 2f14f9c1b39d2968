/*
 * Builds the text of a saved browse list out of made-up stations. The station list is embedded in
 * an object with an empty location, empty filters, the total and the current time, which is then
 * dumped to a string; a separate helper gives the preferences key to store it under.
 */
#include "bench/support/browse_cache.h"

#include <QDateTime>

namespace browsecache {

using Json = nlohmann::ordered_json;

std::string key(const std::string &origin) {
    return "radio-browse-cache-v1-" + origin;
}

Json items(int stations) {
    Json list = Json::array();
    for (int i = 0; i < stations; ++i) {
        const std::string id = "station-" + std::to_string(i);
        // The index decides the id, the name and the country: 0 gives "station-0" in "DE", 1 and 2
        // are in "CN", and 3 is in "DE" again.
        list.push_back(Json{{"id", id},
                            {"name", "Cached Station " + std::to_string(i)},
                            {"country_code", i % 3 == 0 ? "DE" : "CN"},
                            {"favicon", "https://logos.example/" + id + ".png"},
                            {"local_favicon", ""},
                            {"stream_url", "http://127.0.0.1:9/" + id + ".mp3"},
                            {"language", Json::array({"german", "english"})},
                            {"tags", Json::array({"news", "talk"})}});
    }
    return list;
}

std::string cache(int stations) {
    return Json{{"locationVersion", 2},
                {"location",
                 {{"latitude", nullptr},
                  {"longitude", nullptr},
                  {"countryCode", nullptr},
                  {"city", nullptr},
                  {"source", nullptr}}},
                {"items", items(stations)},
                {"filters", Json::object()},
                {"total", stations},
                {"tooBroad", false},
                {"savedAt", QDateTime::currentMSecsSinceEpoch()}}
        .dump();
}

} // namespace browsecache
