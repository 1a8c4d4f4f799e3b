// Scanline fill with 4× vertical supersampling and exact horizontal coverage.

#include "gfx/raster/fill.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "gfx/num.hpp"
#include "gfx/raster/composite.hpp"
#include "gfx/raster/fill_scan.hpp"

namespace gfx::raster {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Orders floats as unsigned integers in IEEE-754 total order.
inline uint32_t total_order_key(float x) {
  const uint32_t b = std::bit_cast<uint32_t>(x);
  return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

inline float crossing_x(float x0, float y0, float x1, float y1, float s) {
  return x0 + (x1 - x0) * ((s - y0) / (y1 - y0));
}

struct Keyed {
  uint64_t key;  // x in total order, then edge index, then winding bit
  uint32_t pos;
};

// Insertion sort while the input is nearly sorted (as it is from one sample
// line to the next), a full sort once it turns out not to be.
void sort_keys(std::vector<Keyed>& v) {
  const size_t n = v.size();
  size_t budget = 8 * n + 64;
  for (size_t i = 1; i < n; ++i) {
    const Keyed k = v[i];
    size_t j = i;
    while (j > 0 && v[j - 1].key > k.key) {
      v[j] = v[j - 1];
      --j;
      if (--budget == 0) {
        v[j] = k;
        std::sort(v.begin(), v.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
        return;
      }
    }
    v[j] = k;
  }
}

}  // namespace

ScanWindow scan_window(const Contours& contours, const Rect& clip) {
  return detail::window(contours, clip.x, clip.x + clip.w, clip.y, clip.y + clip.h);
}

namespace detail {

ScanWindow window(const Contours& contours, float cx0, float cx1, float cy0, float cy1) {
  float min_x = kInf, max_x = -kInf, min_y = kInf, max_y = -kInf;
  bool any_x = false, any_y = false;
  for (const Vec2& p : contours.points()) {
    if (p.x == p.x) {
      any_x = true;
      min_x = std::min(min_x, p.x);
      max_x = std::max(max_x, p.x);
    }
    if (p.y == p.y) {
      any_y = true;
      min_y = std::min(min_y, p.y);
      max_y = std::max(max_y, p.y);
    }
  }
  ScanWindow w;
  if (contours.points().empty()) return w;
  // A coordinate that is NaN in every point leaves that bound NaN, and the
  // NaN-aware min and max then take the clip's side alone.
  if (!any_x) min_x = max_x = std::numeric_limits<float>::quiet_NaN();
  if (!any_y) min_y = max_y = std::numeric_limits<float>::quiet_NaN();
  w.empty = false;
  w.x_lo = num::max(min_x, cx0);
  w.x_hi = num::min(max_x, cx1);
  w.y_lo = num::max(min_y, cy0);
  w.y_hi = num::min(max_y, cy1);
  return w;
}

}  // namespace detail

EdgeScanner::EdgeScanner(const Contours& contours) {
  uint32_t index = 0;
  edges_.reserve(contours.points().size());
  for (auto line : contours) {
    for (size_t i = 0; i + 1 < line.size(); ++i, ++index) {
      const Vec2 a = line[i];
      const Vec2 b = line[i + 1];
      float top, bottom;
      if (a.y != a.y && b.y != b.y) continue;
      if (a.y != a.y) {
        top = b.y, bottom = kInf;
      } else if (b.y != b.y) {
        top = a.y, bottom = kInf;
      } else {
        top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
      }
      if (!(top < bottom)) continue;
      edges_.push_back({a.x, a.y, b.x, b.y, top, bottom, index, a.y < b.y ? 1 : -1});
    }
  }
  std::sort(edges_.begin(), edges_.end(),
            [](const Edge& p, const Edge& q) { return p.top < q.top || (p.top == q.top && p.index < q.index); });
}

std::span<const Crossing> EdgeScanner::crossings(float s) {
  last_s_ = s;
  while (next_ < edges_.size() && edges_[next_].top <= s) active_.push_back(static_cast<uint32_t>(next_++));
  // Keep the active list in the order of the previous line's crossings, so
  // that the sort below has little to do.
  std::erase_if(active_, [&](uint32_t p) { return !(s < edges_[p].bottom); });
  thread_local std::vector<Keyed> keyed;
  keyed.clear();
  for (uint32_t p : active_) {
    const Edge& e = edges_[p];
    const float x = crossing_x(e.x0, e.y0, e.x1, e.y1, s);
    const uint64_t key = (uint64_t{total_order_key(x)} << 32) | (uint64_t{e.index} << 1) | (e.winding > 0 ? 1 : 0);
    keyed.push_back({key, p});
  }
  sort_keys(keyed);
  out_.clear();
  for (size_t i = 0; i < keyed.size(); ++i) {
    const Edge& e = edges_[keyed[i].pos];
    active_[i] = keyed[i].pos;
    out_.push_back({crossing_x(e.x0, e.y0, e.x1, e.y1, s), e.winding});
  }
  return out_;
}

float EdgeScanner::next_active_y() const {
  if (!active_.empty()) return last_s_;
  return next_ < edges_.size() ? edges_[next_].top : kInf;
}

void crossings_plain(const Contours& contours, float s, std::vector<Crossing>& out) {
  out.clear();
  for (auto line : contours) {
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      const Vec2 a = line[i];
      const Vec2 b = line[i + 1];
      if ((a.y <= s) == (b.y <= s)) continue;
      out.push_back({crossing_x(a.x, a.y, b.x, b.y, s), a.y < b.y ? 1 : -1});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Crossing& p, const Crossing& q) { return total_order_key(p.x) < total_order_key(q.x); });
}

void crossing_spans(std::span<const Crossing> crossings, FillRule rule, std::vector<Span>& out) {
  if (rule == FillRule::EvenOdd) {
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) out.push_back({crossings[i].x, crossings[i + 1].x});
    return;
  }
  int64_t sum = 0;
  float start = 0;
  for (const Crossing& c : crossings) {
    const int64_t before = sum;
    sum += c.winding;
    if (before == 0 && sum != 0) start = c.x;
    if (before != 0 && sum == 0) out.push_back({start, c.x});
  }
}

void accumulate_span(std::span<float> row, int64_t c0, float x0, float x1, float weight) {
  const int64_t first = num::sat_cast<int64_t>(std::floor(x0));
  const int64_t last = std::max(num::sat_cast<int64_t>(std::ceil(x1)) - 1, first);
  const int64_t lo = std::max(first, c0);
  const int64_t hi = std::min(last, c0 + static_cast<int64_t>(row.size()) - 1);
  if (lo > hi) return;
  float* r = row.data() - c0;
  auto add = [&](int64_t i) {
    const float fi = static_cast<float>(i);
    r[i] += num::clamp(num::min(x1, fi + 1) - num::max(x0, fi), 0.0f, 1.0f) * weight;
  };
  constexpr int64_t kExact = int64_t{1} << 23;  // integers and their successors are exact floats
  if (hi - lo < 2 || lo <= -kExact || hi >= kExact) {
    for (int64_t i = lo; i <= hi; ++i) add(i);
    return;
  }
  // Columns strictly inside [x0, x1] are covered fully: their value is
  // exactly 1 · weight, as the formula gives.
  add(lo);
  for (int64_t i = lo + 1; i < hi; ++i) {
    const float fi = static_cast<float>(i);
    if (fi >= x0 && fi + 1 <= x1) {
      r[i] += weight;
    } else {
      add(i);
    }
  }
  add(hi);
}

namespace detail {

void coverage_rows(const Contours& contours, FillRule rule, const ScanWindow& w, const RunSink& sink) {
  if (w.empty) return;
  const int64_t c0 = num::sat_cast<int32_t>(std::floor(w.x_lo));
  const int64_t c1 = num::sat_cast<int32_t>(std::ceil(w.x_hi));
  if (c1 - c0 <= 0) return;
  // A window this wide has no caller that can show it; refuse rather than
  // allocate gigabytes.
  if (c1 - c0 > (int64_t{1} << 24)) return;

  thread_local std::vector<float> cover;
  thread_local std::vector<Span> spans;
  cover.assign(static_cast<size_t>(c1 - c0), 0.0f);
  EdgeScanner scanner(contours);

  int64_t r = num::sat_cast<int32_t>(std::floor(w.y_lo));
  while (static_cast<float>(r) < w.y_hi) {
    int64_t touched_lo = c1, touched_hi = c0;
    for (int k = 0; k < 4; ++k) {
      const float s = static_cast<float>(r) + (static_cast<float>(k) + 0.5f) * 0.25f;
      if (!(w.y_lo <= s && s < w.y_hi)) continue;
      spans.clear();
      crossing_spans(scanner.crossings(s), rule, spans);
      for (const Span& sp : spans) {
        const float a = num::max(sp.x0, w.x_lo);
        const float b = num::min(sp.x1, w.x_hi);
        if (!(a < b)) continue;
        accumulate_span(cover, c0, a, b, 0.25f);
        touched_lo = std::min(touched_lo, std::max<int64_t>(num::sat_cast<int64_t>(std::floor(a)), c0));
        touched_hi = std::max(touched_hi, std::min<int64_t>(num::sat_cast<int64_t>(std::ceil(b)), c1));
      }
    }
    if (touched_lo < touched_hi) {
      float* row = cover.data() - c0;
      int64_t run_start = touched_lo;
      int run_q = -1;
      for (int64_t i = touched_lo; i <= touched_hi; ++i) {
        int q = -1;
        if (i < touched_hi) {
          q = static_cast<int>(std::round(num::clamp(row[i], 0.0f, 1.0f) * 255.0f));
          q = std::clamp(q, 0, 255);
          row[i] = 0;
        }
        if (q != run_q) {
          if (run_q > 0) sink(static_cast<int32_t>(r), static_cast<int32_t>(run_start), static_cast<int32_t>(i), run_q);
          run_start = i;
          run_q = q;
        }
      }
    }
    // Rows before the next edge's top end have no crossings: skip them.
    const float next = scanner.next_active_y();
    if (next == kInf) break;
    const float fr = std::floor(next);
    int64_t skip = num::sat_cast<int32_t>(fr);
    if (fr + 0.875f < next) ++skip;  // its last sample line lies above the edge too
    r = std::max(r + 1, skip);
  }
}

}  // namespace detail

void blend_run_rgba(RgbaTarget& target, int32_t row, int32_t x0, int32_t x1, float coverage) {
  const Color c = target.color.with_alpha(target.color.a * coverage);
  const float fr = static_cast<float>(row);
  if (!target.mask) {
    if (x1 > x0)
      image::draw::fill_rect(target.band, {static_cast<float>(x0), fr, static_cast<float>(x1 - x0), 1}, c, nullptr);
    return;
  }
  const auto* spans = target.mask->row(row);
  if (!spans) return;
  const int64_t width = target.band.width;
  for (const Span& s : *spans) {
    const float lo = num::max(static_cast<float>(x0), s.x0);
    const float hi = num::min(static_cast<float>(x1), s.x1);
    if (!(hi > lo)) continue;
    const int64_t a = std::max<int64_t>(num::sat_cast<int64_t>(std::round(lo)), 0);
    const int64_t b = std::min<int64_t>(num::sat_cast<int64_t>(std::round(hi)), width);
    if (a < b)
      image::draw::fill_rect(target.band, {static_cast<float>(a), fr, static_cast<float>(b - a), 1}, c, nullptr);
  }
}

void fill_polygon_rgba(const Contours& contours, bool even_odd, const Rect& clip, RgbaTarget& target) {
  const auto& band = target.band;
  if (band.width == 0 || band.y_end <= band.y_start) return;
  // Columns and rows outside the band are never written, so the window stops
  // at its edges; the coverage inside is the same.
  const ScanWindow w = detail::window(contours, num::max(clip.x, 0.0f),
                                      num::min(clip.x + clip.w, static_cast<float>(band.width)),
                                      num::max(clip.y, static_cast<float>(band.y_start)),
                                      num::min(clip.y + clip.h, static_cast<float>(band.y_end)));
  detail::coverage_rows(contours, even_odd ? FillRule::EvenOdd : FillRule::NonZero, w,
                        [&](int32_t r, int32_t x0, int32_t x1, int q) {
                          blend_run_rgba(target, r, x0, x1, static_cast<float>(q) / 255.0f);
                        });
}

void fill_polygon_quads(const Contours& contours, bool even_odd, const Rect& clip, QuadTarget& target) {
  const ScanWindow w = scan_window(contours, clip);
  detail::coverage_rows(contours, even_odd ? FillRule::EvenOdd : FillRule::NonZero, w,
                        [&](int32_t r, int32_t x0, int32_t x1, int q) {
                          const Color c = target.color.with_alpha(target.color.a * (static_cast<float>(q) / 255.0f));
                          const float fr = static_cast<float>(r);
                          if (!target.mask) {
                            target.batch.push_rect({static_cast<float>(x0), fr, static_cast<float>(x1 - x0), 1}, c);
                            return;
                          }
                          const auto* spans = target.mask->row(r);
                          if (!spans) return;
                          for (const Span& s : *spans) {
                            const float lo = num::max(static_cast<float>(x0), s.x0);
                            const float hi = num::min(static_cast<float>(x1), s.x1);
                            if (lo < hi) target.batch.push_rect({lo, fr, hi - lo, 1}, c);
                          }
                        });
}

}  // namespace gfx::raster
