#pragma once
// The two ends of the signed 64-bit range, for the time and age cases that
// must neither overflow nor wrap.

#include <cstdint>
#include <limits>

inline constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
