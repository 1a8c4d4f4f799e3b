#pragma once
// The quiet NaN the tests feed to code that must ignore or refuse it.

#include <limits>

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
