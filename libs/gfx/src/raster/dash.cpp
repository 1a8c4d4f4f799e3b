// Dashing: an on/off pattern walked along every polyline.

#include "gfx/raster/dash.hpp"

#include <cmath>
#include <vector>

#include "gfx/num.hpp"

namespace gfx::raster {

namespace {

// Cuts per call after which the rest of every polyline is left uncut.
constexpr size_t kMaxCuts = 100'000;

}  // namespace

// Each polyline of two or more points restarts the pattern at the offset, and each dash is stroked
// as a polyline of its own with the given cap.
Contours stroke_dashed(const Contours& contours, float width, LineCap cap, std::span<const float> dashes,
                       float offset) {
  const float hw = num::max(width, 0.01f) / 2;
  Contours out;
  float raw_sum = 0;
  for (float d : dashes) raw_sum += d;
  // Written as a negation so that a NaN sum also takes the solid stroke.
  if (dashes.empty() || !(raw_sum > 0)) {
    out.reserve(contours.size() * 4, contours.points().size() * 10);
    for (auto line : contours) stroke_polyline(line, hw, cap, out);
    return out;
  }

  std::vector<float> pattern(dashes.size());
  float period = 0;
  for (size_t i = 0; i < dashes.size(); ++i) {
    pattern[i] = num::max(dashes[i], 1e-6f);
    period += pattern[i];
  }
  // With an odd count, on and off swap on the second pass: {3} means 3 on, 3 off, period 6.
  if (pattern.size() % 2 == 1) period *= 2;
  const size_t count = pattern.size();

  size_t cuts = 0;
  std::vector<Vec2> dash;
  for (auto line : contours) {
    if (line.size() < 2) continue;
    float phase = std::fmod(offset, period);
    // fmod keeps the offset's sign: for {4, 2} and offset -1, phase -1 becomes 5, which starts in
    // the gap with 1 left.
    if (phase < 0) phase += std::fabs(period);
    size_t entry = 0;
    bool on = true;
    while (phase >= pattern[entry] && cuts < kMaxCuts) {
      phase -= pattern[entry];
      entry = (entry + 1) % count;
      on = !on;
      ++cuts;
    }
    float remaining = pattern[entry] - phase;

    dash.clear();
    if (on) dash.push_back(line[0]);
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      Vec2 a = line[i];
      const Vec2 b = line[i + 1];
      const Vec2 d0 = b - a;
      float len = std::sqrt(d0.x * d0.x + d0.y * d0.y);
      while (remaining < len && cuts < kMaxCuts) {
        const Vec2 q = a + (b - a) * (remaining / len);
        if (on) {
          dash.push_back(q);
          stroke_polyline(dash, hw, cap, out);
          dash.clear();
        } else {
          // The gap ends here, so the cut point opens the next dash.
          dash.push_back(q);
        }
        entry = (entry + 1) % count;
        on = !on;
        len -= remaining;
        a = q;
        remaining = pattern[entry];
        ++cuts;
      }
      if (on) dash.push_back(b);
      // What is left of the entry carries over to the next segment, so dashes bend round corners.
      remaining -= len;
    }
    if (dash.size() >= 2) stroke_polyline(dash, hw, cap, out);
  }
  return out;
}

}  // namespace gfx::raster
