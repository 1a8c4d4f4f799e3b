#pragma once
// The clock that parses and highlighting are timed with (see set_clock).

#include <chrono>

namespace synhl::highlight {

std::chrono::steady_clock::time_point now() noexcept;

}  // namespace synhl::highlight
