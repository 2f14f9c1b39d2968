#pragma once

#include <sys/resource.h>

/// What the kernel has counted for this process (or, with RUSAGE_CHILDREN, for its ended
/// children), for the benchmarks' CPU and memory figures.
namespace processusage {

/// User plus system CPU seconds.
[[nodiscard]] inline double cpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// The peak resident set in KiB.
[[nodiscard]] inline long peakRssKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace processusage
