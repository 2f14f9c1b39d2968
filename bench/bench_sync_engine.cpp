// The sync engine on a large account document (2,000 favorites in 50 groups, 1,000 recent
// plays): deep equality, deep copy, the local work of one push, and one push to the stand-in.
#include "core/account/json_equal.h"
#include "core/account/sync_engine.h"
#include "core/api/radio_api.h"
#include "platform/json_file_preferences_store.h"
#include "platform/testing/memory_preferences_store.h"
#include "tools/standin/server/standin_server.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kFavorites = 2000;
constexpr int kGroups = 50;
constexpr int kRecent = 1000;
const QString kSnapshotKey = QStringLiteral("radio-http://127.0.0.1-1");

Json largeDocument() {
    Json document = emptyState();
    for (int g = 0; g < kGroups; ++g) {
        document["settings"]["favoriteGroups"].push_back(
            {{"id", "group-" + std::to_string(1700000000000000LL + g)},
             {"name", "Group " + std::to_string(g)},
             {"createdAt", 1700000000 + g}});
    }
    for (int i = 0; i < kFavorites; ++i) {
        document["favorites"].push_back(
            {{"stationId", "station-" + std::to_string(i)},
             {"addedAt", 1700000000 + i},
             {"groupId", "group-" + std::to_string(1700000000000000LL + i % kGroups)},
             {"playSeconds", i * 7}});
    }
    for (int i = 0; i < kRecent; ++i) {
        document["recent"].push_back({{"stationId", "station-" + std::to_string(kFavorites + i)},
                                      {"playedAt", 1700001000 + i}});
    }
    normalizeFavoriteState(document);
    return document;
}

// The same document with every object's keys in reverse order: equal, but not byte for byte.
Json reversedKeys(const Json &value) {
    if (value.is_object()) {
        Json out = Json::object();
        std::vector<std::pair<std::string, const Json *>> entries;
        for (auto it = value.begin(); it != value.end(); ++it) {
            entries.emplace_back(it.key(), &it.value());
        }
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            out[it->first] = reversedKeys(*it->second);
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &item : value) {
            out.push_back(reversedKeys(item));
        }
        return out;
    }
    return value;
}

SyncEngine::Change touch(int n) {
    return [n](AccountState &document) { document["favorites"][0]["playSeconds"] = n; };
}

void BM_Equal(benchmark::State &state) {
    const Json a = largeDocument();
    const Json b = reversedKeys(a);
    for (auto _ : state) {
        benchmark::DoNotOptimize(jsonEqual(a, b));
    }
    if (!jsonEqual(a, b)) {
        state.SkipWithError("documents differ");
    }
}
BENCHMARK(BM_Equal)->Unit(benchmark::kMicrosecond);

void BM_CopyJson(benchmark::State &state) {
    const Json document = largeDocument();
    for (auto _ : state) {
        Json copy = SyncEngine::copyJson(document);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyJson)->Unit(benchmark::kMicrosecond);

// The engine's own work in one push: the copy it sends, checking and normalizing the answer,
// and storing the snapshot as JSON text in an in-memory preferences store. The answer arrives
// decoded, as RadioApi hands it over; the HTTP client's encoding and decoding are measured by
// BM_WireEncodeDecode.
void BM_SynchronizeLocalWork(benchmark::State &state) {
    MemoryPreferencesStore store;
    const Json document = largeDocument();
    Json answer;
    SyncEngine engine(
        Json{{"state", document}, {"revision", 1}, {"pending", true}},
        [&answer](QString, std::optional<Json>) -> QCoro::Task<Json> {
            co_return std::move(answer);
        },
        [&store](Json snapshot) -> QCoro::Task<> {
            if (!store.setString(kSnapshotKey, QString::fromStdString(snapshot.dump()))) {
                throw std::runtime_error("not stored");
            }
            co_return;
        });
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QCoro::waitFor(engine.stage(touch(++n)));
        answer = Json{{"revision", n + 1}, {"state", engine.state()}};
        state.ResumeTiming();
        QCoro::waitFor(engine.synchronize());
    }
    if (engine.pending()) {
        state.SkipWithError("still pending");
    }
}
BENCHMARK(BM_SynchronizeLocalWork)->Unit(benchmark::kMillisecond);

// What RadioApi adds to a push on this document: encoding the request body and decoding an
// answer of the same size.
void BM_WireEncodeDecode(benchmark::State &state) {
    const Json body{{"revision", 1}, {"state", largeDocument()}};
    for (auto _ : state) {
        const std::string sent = body.dump();
        benchmark::DoNotOptimize(Json::parse(sent));
    }
    state.counters["bytes"] = static_cast<double>(body.dump().size());
}
BENCHMARK(BM_WireEncodeDecode)->Unit(benchmark::kMillisecond);

// One staged change: copy, change, store the snapshot.
void BM_Stage(benchmark::State &state) {
    MemoryPreferencesStore store;
    SyncEngine engine(
        Json{{"state", largeDocument()}}, {}, [&store](Json snapshot) -> QCoro::Task<> {
            (void)store.setString(kSnapshotKey, QString::fromStdString(snapshot.dump()));
            co_return;
        });
    int n = 0;
    for (auto _ : state) {
        QCoro::waitFor(engine.stage(touch(++n)));
    }
}
BENCHMARK(BM_Stage)->Unit(benchmark::kMillisecond);

// One push to the stand-in on loopback through RadioApi, the snapshot stored in a preferences
// file (rewritten atomically) as the app does.
void BM_SynchronizeRoundTrip(benchmark::State &state) {
    StandinServer server;
    server.start();
    QTemporaryDir folder;
    JsonFilePreferencesStore store(folder.filePath(QStringLiteral("preferences.json")));
    RadioApi api(server.url());
    const Json registration{{"account", "bench@example.org"},
                            {"password", "bench password"},
                            {"clientOs", "macos"},
                            {"clientVersion", "1.6.25+87"},
                            {"nickname", "Bench"}};
    const Json token = QCoro::waitFor(
        api.call(QStringLiteral("POST"), QStringLiteral("auth/register"), registration));
    api.setToken(QString::fromStdString(token["token"].get<std::string>()));

    SyncEngine engine(
        Json{{"state", largeDocument()}, {"revision", 0}, {"pending", true}},
        [&api](QString method, std::optional<Json> body) {
            return api.call(std::move(method), QStringLiteral("me/state"), std::move(body));
        },
        [&store](Json snapshot) -> QCoro::Task<> {
            if (!store.setString(kSnapshotKey, QString::fromStdString(snapshot.dump()))) {
                throw std::runtime_error("not stored");
            }
            co_return;
        });
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QCoro::waitFor(engine.stage(touch(++n)));
        state.ResumeTiming();
        QCoro::waitFor(engine.synchronize());
    }
    if (engine.pending()) {
        state.SkipWithError("still pending");
    }
}
BENCHMARK(BM_SynchronizeRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
