/*
 * Times decoding a generated JSON station list by two routes, and normalizing a generated account
 * state. Both decoding benchmarks build the same text before their timed loop and report it the
 * same way, so their throughput compares directly. The normalization benchmark starts each
 * iteration from a fresh copy of one prepared state.
 */
#include "core/model/account_state.h"
#include "core/model/station.h"
#include "core/model/station_list_reader.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kStationCount = 10000;
constexpr int kFavoriteCount = 2000;

// A list shaped like a catalogue page: hex logo paths, a few languages and tags.
std::string stationListText() {
    Json list = Json::array();
    for (int i = 0; i < kStationCount; ++i) {
        const std::string n = std::to_string(i);
        // The index is appended unpadded, so ids are distinct but differ in length: their last
        // group has 9 characters for station 7 and 12 for station 9999.
        list.push_back({{"id", "9b1deb4d-3b7d-4bad-9bdd-2b0d7b3d" + n},
                        {"name", "Radio Station Number " + n + " – Ünïcode 电台"},
                        {"country_code", i % 3 == 0 ? "DE" : "CN"},
                        {"favicon", "  https://logos.example.org/station/" + n + ".png "},
                        {"local_favicon", "ab/" + std::string(64, 'c') + ".png"},
                        {"stream_url", "https://streams.example.org:8443/live/" + n + "/aac"},
                        {"language", {"german", "english"}},
                        {"tags", {"pop", "news", "talk", "music"}}});
    }
    return list.dump();
}

void reportBytes(benchmark::State &state, const std::string &text) {
    // Takes the total over the whole run, so call this after the loop, when the iteration count is
    // final.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    state.counters["stations"] = kStationCount;
}

// The list text read straight into stations, without a document in between.
void BM_DecodeStationList(benchmark::State &state) {
    const std::string text = stationListText();
    for (auto _ : state) {
        // The vector dies at the end of each iteration, so freeing the stations is timed too.
        std::vector<Station> stations = StationListReader::read(text);
        benchmark::DoNotOptimize(stations.data());
    }
    reportBytes(state, text);
}
BENCHMARK(BM_DecodeStationList)->Unit(benchmark::kMillisecond);

// The same list through a parsed document and Station::fromJson per item.
void BM_DecodeStationListViaDocument(benchmark::State &state) {
    const std::string text = stationListText();
    for (auto _ : state) {
        // Parsing stays inside the loop: the figure covers building the document, converting it
        // and destroying both.
        const Json list = Json::parse(text);
        std::vector<Station> stations;
        stations.reserve(list.size());
        for (const Json &item : list) {
            stations.push_back(Station::fromJson(item));
        }
        benchmark::DoNotOptimize(stations.data());
    }
    reportBytes(state, text);
}
BENCHMARK(BM_DecodeStationListViaDocument)->Unit(benchmark::kMillisecond);

AccountState documentWithFavorites() {
    AccountState document = emptyState();
    for (int g = 0; g < 20; ++g) {
        document["settings"]["favoriteGroups"].push_back(
            {{"id", "group-" + std::to_string(1700000000000000 + g)},
             {"name", "Group " + std::to_string(g)},
             {"createdAt", 1700000000 + g}});
    }
    // Multiples of 7 name a group that is not among the twenty above, and multiples of 11 get a
    // negative play time. Entry 25 is regular: group suffix 5, 325 seconds; entry 77 has both
    // defects.
    for (int i = 0; i < kFavoriteCount; ++i) {
        // A share of entries needs repair so the benchmark covers the write-back path.
        const std::string group =
            i % 7 == 0 ? "group-deleted" : "group-" + std::to_string(1700000000000000 + i % 20);
        document["favorites"].push_back({{"stationId", "station-" + std::to_string(i)},
                                         {"addedAt", 1700000000 + i},
                                         {"groupId", group},
                                         {"playSeconds", i % 11 == 0 ? -1 : i * 13}});
    }
    return document;
}

void BM_NormalizeFavoriteState(benchmark::State &state) {
    const AccountState original = documentWithFavorites();
    for (auto _ : state) {
        // The copy is left out of the timing, but destroying it at the end of the body is counted.
        state.PauseTiming();
        AccountState document = original;
        state.ResumeTiming();
        normalizeFavoriteState(document);
        benchmark::DoNotOptimize(document);
    }
    state.counters["favorites"] = kFavoriteCount;
}
BENCHMARK(BM_NormalizeFavoriteState)->Unit(benchmark::kMicrosecond);

} // namespace

// Defines main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
