#pragma once
// The shared row loop of the coverage fills, for targets that want the runs
// of equal 8-bit coverage themselves.

#include <cstdint>
#include <functional>

#include "gfx/raster/fill.hpp"

namespace gfx::raster::detail {

// The window of the points against explicit limits [cx0, cx1] × [cy0, cy1].
ScanWindow window(const Contours& contours, float cx0, float cx1, float cy0, float cy1);

// Receives one run [x0, x1) of row r at coverage q / 255 (q > 0).
using RunSink = std::function<void(int32_t r, int32_t x0, int32_t x1, int q)>;

// Rows from floor(y_lo) while r < y_hi, four sample lines each (those inside
// [y_lo, y_hi)), spans limited to the window and accumulated with weight ¼,
// then quantised and cut into runs.
void coverage_rows(const Contours& contours, FillRule rule, const ScanWindow& w, const RunSink& sink);

// Whether fills into pixels may take the rows that two edges cross two at
// a time in eight lanes where the processor has them (AVX2), as they do
// unless turned off; the pixels are the same either way. Returns the
// previous setting. For tests that compare the two ways.
bool use_wide_rows(bool on);

}  // namespace gfx::raster::detail
