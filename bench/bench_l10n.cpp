#include "base/l10n/l10n.h"

#include <benchmark/benchmark.h>

#include <QString>

// Lookups for a catalogue language; the catalogues are read and the templates compiled before
// timing starts, so each figure is the cost of one call at run time.

namespace {

const QString kLanguage = QStringLiteral("sv");

void warmUp() {
    benchmark::DoNotOptimize(l10n::localizedText(kLanguage, QStringLiteral("Sign in first")));
}

void BM_ExactHit(benchmark::State &state) {
    warmUp();
    const QString english = QStringLiteral("Offline · changes saved locally, waiting to sync");
    for (auto _ : state) {
        benchmark::DoNotOptimize(l10n::localizedText(kLanguage, english));
    }
}
BENCHMARK(BM_ExactHit);

// The first template row and the last one: the best and the worst case of the search.
void BM_TemplateHitFirst(benchmark::State &state) {
    warmUp();
    const QString english =
        QStringLiteral("Failed to initialize system playback controls: no media keys");
    for (auto _ : state) {
        benchmark::DoNotOptimize(l10n::localizedText(kLanguage, english));
    }
}
BENCHMARK(BM_TemplateHitFirst);

void BM_TemplateHitThreePlaceholders(benchmark::State &state) {
    warmUp();
    const QString english =
        QStringLiteral("Stream interrupted (connection reset). Reconnecting in 4s (2/3).");
    for (auto _ : state) {
        benchmark::DoNotOptimize(l10n::localizedText(kLanguage, english));
    }
}
BENCHMARK(BM_TemplateHitThreePlaceholders);

void BM_TemplateHitLast(benchmark::State &state) {
    warmUp();
    const QString english =
        QStringLiteral("“Morning show 2025-03-01” cannot be recovered after deletion.");
    for (auto _ : state) {
        benchmark::DoNotOptimize(l10n::localizedText(kLanguage, english));
    }
}
BENCHMARK(BM_TemplateHitLast);

void BM_Miss(benchmark::State &state) {
    warmUp();
    const QString english = QStringLiteral("A text that has no catalogue row at all");
    for (auto _ : state) {
        benchmark::DoNotOptimize(l10n::localizedText(kLanguage, english));
    }
}
BENCHMARK(BM_Miss);

// A miss that passes the literal checks of a template and reaches its pattern.
void BM_MissReachingPattern(benchmark::State &state) {
    warmUp();
    const QString english = QStringLiteral("Stream interrupted (x) and then some stations found");
    for (auto _ : state) {
        benchmark::DoNotOptimize(l10n::localizedText(kLanguage, english));
    }
}
BENCHMARK(BM_MissReachingPattern);

void BM_NotACatalogueLanguage(benchmark::State &state) {
    const QString english = QStringLiteral("Sign in first");
    const QString code = QStringLiteral("en");
    for (auto _ : state) {
        benchmark::DoNotOptimize(l10n::localizedText(code, english));
    }
}
BENCHMARK(BM_NotACatalogueLanguage);

} // namespace

BENCHMARK_MAIN();
