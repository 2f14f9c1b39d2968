#pragma once

#include "tools/standin/server/catalogue_station.h"

#include <cstdint>
#include <vector>

/// Invents the stand-in catalogue. The same seed always gives the same stations.
class CatalogueGenerator {
public:
    static constexpr std::uint32_t kDefaultSeed = 0x51554c4e;
    static constexpr int kDefaultCount = 600;
    static constexpr int kTuneCount = 4;

    [[nodiscard]] static std::vector<CatalogueStation> generate(std::uint32_t seed = kDefaultSeed,
                                                                int count = kDefaultCount);
};
