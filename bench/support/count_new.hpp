#pragma once
// Heap allocations of the whole process so far (every form of operator new),
// in a benchmark that links orvex_bench_count_new.

#include <cstdint>

namespace bench_support {

std::uint64_t allocations();

}  // namespace bench_support
