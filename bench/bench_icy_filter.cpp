/*
 * Measures how fast IcyAudioFilter separates audio from the titles mixed into a stream, and what
 * share of the input comes out as audio. The body is built before timing starts, and its title
 * spacing must equal the interval given to the filter.
 */
#include "recording/icy_audio_filter.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <string>

// 1 GiB of stream body in 64 KiB chunks, as the network hands them to the recorder: 64 MiB of
// body cut once, passed 16 times through a fresh filter. Every 16th block carries a title.

namespace {

constexpr qsizetype kChunk = 64 * 1024;
constexpr qsizetype kBody = 64 * 1024 * 1024;
constexpr int kPasses = 16;

QList<QByteArray> chunks(std::int64_t metaInt) {
    QByteArray body;
    body.reserve(kBody + metaInt + 4096);
    const std::string title = "StreamTitle='Pale Harbor - Slow River';";
    // The first byte counts 16-byte units: the 39-character title gives (39 + 15) / 16 = 3, so 48
    // bytes follow, the last 9 of them zero.
    const QByteArray block = char((title.size() + 15) / 16) +
                             QByteArray::fromStdString(title).leftJustified(
                                 static_cast<qsizetype>((title.size() + 15) / 16 * 16), '\0');
    std::uint8_t value = 0;
    for (int run = 0; body.size() < kBody; ++run) {
        for (std::int64_t i = 0; i < metaInt; ++i) {
            body.append(static_cast<char>(value++));
        }
        // A single zero byte is a block of length 0, with no title.
        body += run % 16 == 0 ? block : QByteArray(1, '\0');
    }
    // The last run may overshoot; cutting it leaves exactly 1024 full chunks.
    body.truncate(kBody);
    QList<QByteArray> out;
    for (qsizetype at = 0; at < kBody; at += kChunk) {
        out.append(body.mid(at, kChunk));
    }
    return out;
}

void BM_IcyFilter1GiB(benchmark::State &state) {
    const QList<QByteArray> body = chunks(state.range(0));
    std::int64_t audioBytes = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            // The cut body may end inside a run, so a filter kept for the next pass would lose its
            // place.
            IcyAudioFilter filter(state.range(0));
            for (const QByteArray &chunk : body) {
                QByteArray audio = filter.add(chunk);
                audioBytes += audio.size();
                benchmark::DoNotOptimize(audio.constData());
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * kBody * kPasses);
    state.counters["audio_share"] =
        static_cast<double>(audioBytes) / static_cast<double>(state.iterations() * kBody * kPasses);
}
BENCHMARK(BM_IcyFilter1GiB)->Arg(8192)->Arg(16000)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
