#pragma once
// A clip mask as rows of covered x-ranges.

#include <cmath>
#include <cstdint>
#include <vector>

#include "gfx/num.hpp"

namespace gfx::raster {

// A covered x-range of one row, in target units.
struct Span {
  float x0 = 0;
  float x1 = 0;
  constexpr bool operator==(const Span&) const = default;
};

// Row `first_row + k` is covered on the spans of `rows[k]`, listed in
// increasing x. A row outside the table, or an empty entry, covers nothing.
struct SpanTable {
  int32_t first_row = 0;
  std::vector<std::vector<Span>> rows;

  // The spans of row r, or nullptr when r lies outside the table.
  const std::vector<Span>* row(int64_t r) const {
    const int64_t k = r - first_row;
    if (k < 0 || k >= static_cast<int64_t>(rows.size())) return nullptr;
    return &rows[static_cast<size_t>(k)];
  }

  // Whether the point lies inside: the row floor(y), and a span whose pixel
  // centres [ceil(x0 − ½), ceil(x1 − ½)) hold the column floor(x).
  bool contains(float x, float y) const {
    const auto* spans = row(num::sat_cast<int64_t>(std::floor(y)));
    if (!spans) return false;
    const int64_t c = num::sat_cast<int64_t>(std::floor(x));
    for (const Span& s : *spans) {
      if (num::sat_cast<int64_t>(std::ceil(s.x0 - 0.5f)) <= c &&
          c < num::sat_cast<int64_t>(std::ceil(s.x1 - 0.5f)))
        return true;
    }
    return false;
  }

  bool operator==(const SpanTable&) const = default;
};

}  // namespace gfx::raster
