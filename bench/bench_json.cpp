/*
 * Times the reading of objects with many distinct keys by parseJson, by nlohmann's parser and by
 * StandardMethodCodec. Each benchmark builds its input from wideObject() before the timed loop and
 * reports the key count, from which Complexity() fits how time grows with size.
 */
#include "embedding/standard_method_codec.h"
#include "platform/json/bounded_json.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using Json = nlohmann::ordered_json;

// One object of `keys` distinct keys, the shape that used to cost quadratic time.
std::string wideObject(int keys) {
    std::string text = "{";
    for (int i = 0; i < keys; ++i) {
        // The comma goes before each key but the first, so two keys give {"key0":0,"key1":1} and
        // none give {}.
        text += (i ? ",\"key" : "\"key") + std::to_string(i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

void BM_BoundedJsonWideObject(benchmark::State &state) {
    const std::string text = wideObject(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseJson(QByteArrayView(text.data(), qsizetype(text.size()))));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BoundedJsonWideObject)->Arg(10000)->Arg(40000)->Arg(80000)->Complexity();

// The library's own parser, for comparison.
void BM_LibraryJsonWideObject(benchmark::State &state) {
    const std::string text = wideObject(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Json::parse(text));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LibraryJsonWideObject)->Arg(10000)->Arg(40000)->Complexity();

void BM_CodecWideMap(benchmark::State &state) {
    // Parsing and encoding happen once here, so the loop times decoding alone.
    const QByteArray message =
        StandardMethodCodec::encodeValue(Json::parse(wideObject(static_cast<int>(state.range(0)))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(StandardMethodCodec::decodeValue(message));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CodecWideMap)->Arg(10000)->Arg(40000)->Arg(80000)->Complexity();

} // namespace

BENCHMARK_MAIN();
