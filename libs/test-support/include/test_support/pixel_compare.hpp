#pragma once
// Comparing two pictures of the same scene from different renderers
// (0x00RRGGBB pixels, row by row): the largest channel difference anywhere,
// and the largest among pixels more than one pixel away from any edge,
// where an edge is any change of colour in the reference picture (a pixel
// counts when its whole 5 × 5 neighbourhood in the reference has its
// colour). Pictures of different sizes compare as 255 everywhere.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace pixel_compare {

struct Difference {
  int interior = 0;  // more than a pixel from any edge
  int any = 0;
};

inline int channel_diff(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16})
    d = std::max(d, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
  return d;
}

// Whether the reference pixel at (x, y) is more than a pixel from any edge.
inline bool interior(const std::vector<uint32_t>& want, int width, int height, int x, int y) {
  const uint32_t w = want[size_t(y) * width + x];
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
      if (want[size_t(ny) * width + nx] != w) return false;
    }
  return true;
}

inline Difference compare(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int width,
                          int height) {
  if (got.size() != want.size() || want.size() != static_cast<size_t>(width) * height) return {255, 255};
  Difference d;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int diff = channel_diff(got[size_t(y) * width + x], want[size_t(y) * width + x]);
      d.any = std::max(d.any, diff);
      if (interior(want, width, height, x, y)) d.interior = std::max(d.interior, diff);
    }
  return d;
}

}  // namespace pixel_compare
