#pragma once

#include <QString>

#include <cstdint>

/// The size of a recording: bytes in MiB with exactly two decimals, as the player and the
/// recordings list show it.
[[nodiscard]] QString megabytes(std::int64_t bytes);
