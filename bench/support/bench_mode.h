#pragma once

#include <cstdlib>

/// How long a benchmark runs. CI runs every benchmark program once as a test, with
/// QUILLON_BENCH_QUICK set, only to prove that it still works; its figures mean nothing then.
namespace benchmode {

/// True in the test run: one short pass instead of the measured repetitions.
[[nodiscard]] inline bool quick() {
    const char *value = std::getenv("QUILLON_BENCH_QUICK");
    return value != nullptr && *value != '\0' && *value != '0';
}

/// `full` normally, `short` in the test run.
template <typename T> [[nodiscard]] T pick(T full, T brief) {
    return quick() ? brief : full;
}

} // namespace benchmode
