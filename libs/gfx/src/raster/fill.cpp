// Scanline fill with 4× vertical supersampling and exact horizontal coverage.

#include "gfx/raster/fill.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

inline float from_total_order_key(uint32_t k) {
  return std::bit_cast<float>((k & 0x80000000u) ? (k & 0x7fffffffu) : ~k);
}

// Insertion sort while the input is nearly sorted (as it is from one sample
// line to the next), a full sort once it turns out not to be.
void sort_nearly_sorted(uint64_t* v, size_t n) {
  size_t budget = 8 * n + 64;
  for (size_t i = 1; i < n; ++i) {
    const uint64_t k = v[i];
    size_t j = i;
    while (j > 0 && v[j - 1] > k) {
      v[j] = v[j - 1];
      --j;
      if (--budget == 0) {
        v[j] = k;
        std::sort(v, v + n);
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
  edges_.reserve(contours.points().size());
  for (auto line : contours) {
    for (size_t i = 0; i + 1 < line.size(); ++i) {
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
      edges_.push_back({a.x, a.y, b.x, b.y, top, bottom, a.y < b.y ? 1 : -1});
    }
  }
  // Activation order: by top end (−0 taken as 0), then position.
  std::vector<uint64_t>& by_top = keys_;
  by_top.resize(edges_.size());
  for (size_t i = 0; i < edges_.size(); ++i)
    by_top[i] = (uint64_t{total_order_key(edges_[i].top + 0.0f)} << 32) | i;
  std::sort(by_top.begin(), by_top.end());
  order_.resize(edges_.size());
  for (size_t i = 0; i < edges_.size(); ++i) order_[i] = static_cast<uint32_t>(by_top[i]);
  by_top.clear();
}

std::span<const Crossing> EdgeScanner::crossings(float s) {
  last_s_ = s;
  auto key = [&](uint32_t p) {
    const Edge& e = edges_[p];
    const float x = crossing_x(e.x0, e.y0, e.x1, e.y1, s);
    return (uint64_t{total_order_key(x)} << 32) | (uint64_t{p} << 1) | (e.winding > 0 ? 1 : 0);
  };
  // Edges still active, in the previous line's order: nearly sorted.
  keys_.clear();
  for (uint32_t p : active_)
    if (s < edges_[p].bottom) keys_.push_back(key(p));
  sort_nearly_sorted(keys_.data(), keys_.size());
  // Edges that start here, sorted on their own and merged in.
  const size_t old = keys_.size();
  while (next_ < order_.size() && edges_[order_[next_]].top <= s) {
    const uint32_t p = order_[next_++];
    if (s < edges_[p].bottom) keys_.push_back(key(p));
  }
  if (keys_.size() > old) {
    std::sort(keys_.begin() + static_cast<ptrdiff_t>(old), keys_.end());
    if (old > 0) {
      merged_.resize(keys_.size());
      std::merge(keys_.begin(), keys_.begin() + static_cast<ptrdiff_t>(old), keys_.begin() + static_cast<ptrdiff_t>(old),
                 keys_.end(), merged_.begin());
      keys_.swap(merged_);
    }
  }
  const size_t n = keys_.size();
  active_.resize(n);
  out_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t k = keys_[i];
    active_[i] = static_cast<uint32_t>(k >> 1) & 0x7fffffffu;
    out_[i] = {from_total_order_key(static_cast<uint32_t>(k >> 32)), (k & 1) ? 1 : -1};
  }
  return out_;
}

float EdgeScanner::next_active_y() const {
  if (!active_.empty()) return last_s_;
  return next_ < order_.size() ? edges_[order_[next_]].top : kInf;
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

namespace {

// Quantises a coverage value: round(clamp(c, 0, 1) · 255), halves away from
// zero, limited to 0..255.
inline int quantise(float c) {
  const float v = num::clamp(c, 0.0f, 1.0f) * 255.0f;
  // v − trunc(v) is exact for v in [0, 255], so this is round() without the
  // library call; NaN gives 0.
  int q = num::sat_cast<int>(v);
  if (v - static_cast<float>(q) >= 0.5f) ++q;
  return std::clamp(q, 0, 255);
}

// Hands the runs of equal coverage of one row to the sink: columns come in
// from left to right, stretches of equal q are joined, q = 0 is skipped.
class RunJoiner {
 public:
  RunJoiner(const RunSink& sink, int64_t row) : sink_(sink), row_(static_cast<int32_t>(row)) {}
  void put(int64_t x0, int64_t x1, int q) {
    if (x0 >= x1) return;
    if (q == q_ && x0 == end_) {
      end_ = x1;
      return;
    }
    flush();
    start_ = x0, end_ = x1, q_ = q;
  }
  void flush() {
    if (q_ > 0) sink_(row_, static_cast<int32_t>(start_), static_cast<int32_t>(end_), q_);
    q_ = 0;
  }

 private:
  const RunSink& sink_;
  int32_t row_;
  int64_t start_ = 0, end_ = 0;
  int q_ = 0;
};

// The spans of one row's sampled sub-rows, already limited to the window.
struct RowSpans {
  std::vector<Span> sub[4];
  bool any() const { return !sub[0].empty() || !sub[1].empty() || !sub[2].empty() || !sub[3].empty(); }
};

// The columns [first, last] that a span [a, b] adds coverage to.
inline int64_t first_column(const Span& s) { return static_cast<int64_t>(std::floor(s.x0)); }
inline int64_t last_column(const Span& s) {
  return std::max(static_cast<int64_t>(std::ceil(s.x1)) - 1, first_column(s));
}

// What one span adds to column i (the formula of accumulate_span).
inline float share(const Span& s, int64_t i) {
  const float fi = static_cast<float>(i);
  return num::clamp(num::min(s.x1, fi + 1) - num::max(s.x0, fi), 0.0f, 1.0f) * 0.25f;
}

// One row through a coverage entry per column: every span adds to every
// column it touches, then every column is quantised. Used where the sparse
// method below cannot be (columns beyond ±2^23, or spans out of order).
void dense_row(const RowSpans& rs, int64_t r, int64_t c0, int64_t c1, std::vector<float>& cover,
               const RunSink& sink) {
  if (cover.size() != static_cast<size_t>(c1 - c0)) cover.assign(static_cast<size_t>(c1 - c0), 0.0f);
  int64_t touched_lo = c1, touched_hi = c0;
  for (const auto& spans : rs.sub) {
    for (const Span& sp : spans) {
      accumulate_span(cover, c0, sp.x0, sp.x1, 0.25f);
      touched_lo = std::min(touched_lo, std::max<int64_t>(num::sat_cast<int64_t>(std::floor(sp.x0)), c0));
      touched_hi = std::max(touched_hi, std::min<int64_t>(num::sat_cast<int64_t>(std::ceil(sp.x1)), c1));
    }
  }
  RunJoiner runs(sink, r);
  float* row = cover.data() - c0;
  for (int64_t i = touched_lo; i < touched_hi; ++i) {
    runs.put(i, i + 1, quantise(row[i]));
    row[i] = 0;
  }
  runs.flush();
}

// The same row touching only the columns where a span starts or ends.
//
// Inside a span [a, b] every column but the first, floor(a), and the last,
// max(ceil(b) − 1, floor(a)), is covered fully and gains exactly ¼ per
// sub-row; such sums of quarters are exact in any order. So between two
// consecutive end columns the coverage is n/4, n being the number of spans
// reaching across, and only the end columns need their sums, which are
// formed here with the same additions in the same order (sub-row by
// sub-row, span by span) as a full coverage row would form them.
//
// Needs the spans of each sub-row in increasing, non-overlapping order inside
// [c0, c1), with c0 and c1 inside ±2^23; returns false otherwise.
bool sparse_row(const RowSpans& rs, int64_t r, int64_t c0, int64_t c1, std::vector<int64_t> (&ends)[4],
                const RunSink& sink) {
  // The end columns of each sub-row, first and last of each span in turn:
  // a sequence that never goes down, since the spans do not overlap.
  for (int k = 0; k < 4; ++k) {
    ends[k].clear();
    float prev = -kInf;
    for (const Span& sp : rs.sub[k]) {
      if (!(prev <= sp.x0)) return false;
      prev = sp.x1;
      const int64_t f = first_column(sp), l = last_column(sp);
      if (f < c0 || l >= c1) return false;
      ends[k].push_back(f);
      ends[k].push_back(l);
    }
    ends[k].push_back(std::numeric_limits<int64_t>::max());
  }

  static constexpr int kQuarters[5] = {0, 64, 128, 191, 255};  // quantise(n / 4)
  size_t at[4] = {0, 0, 0, 0};      // next end column of each sub-row
  size_t cursor[4] = {0, 0, 0, 0};  // first span of each sub-row not left of the column
  RunJoiner runs(sink, r);
  int64_t across = 0;  // spans reaching across the columns after the last end column
  int64_t prev_col = 0;
  bool first = true;
  for (;;) {
    const int64_t col = std::min(std::min(ends[0][at[0]], ends[1][at[1]]), std::min(ends[2][at[2]], ends[3][at[3]]));
    if (col == std::numeric_limits<int64_t>::max()) break;
    if (!first) runs.put(prev_col + 1, col, kQuarters[std::min<int64_t>(across, 4)]);
    first = false;
    float c = 0;
    for (int k = 0; k < 4; ++k) {
      // A span's first column adds one to the count after it, its last one
      // takes one away.
      for (size_t& t = at[k]; ends[k][t] == col; ++t) across += (t & 1) ? -1 : 1;
      const auto& spans = rs.sub[k];
      size_t& j = cursor[k];
      while (j < spans.size() && ends[k][2 * j + 1] < col) ++j;
      for (size_t m = j; m < spans.size() && ends[k][2 * m] <= col; ++m) c += share(spans[m], col);
    }
    runs.put(col, col + 1, quantise(c));
    prev_col = col;
  }
  runs.flush();
  return true;
}

}  // namespace

void coverage_rows(const Contours& contours, FillRule rule, const ScanWindow& w, const RunSink& sink) {
  if (w.empty) return;
  const int64_t c0 = num::sat_cast<int32_t>(std::floor(w.x_lo));
  const int64_t c1 = num::sat_cast<int32_t>(std::ceil(w.x_hi));
  if (c1 - c0 <= 0) return;
  // A window this wide has no caller that can show it; refuse rather than
  // allocate gigabytes.
  if (c1 - c0 > (int64_t{1} << 24)) return;
  // Integers and their successors are exact floats up to 2^23.
  constexpr int64_t kExact = int64_t{1} << 23;
  const bool exact = c0 > -kExact && c1 < kExact;

  thread_local RowSpans rs;
  thread_local std::vector<Span> spans;
  thread_local std::vector<int64_t> ends[4];
  thread_local std::vector<float> cover;
  cover.clear();
  EdgeScanner scanner(contours);

  int64_t r = num::sat_cast<int32_t>(std::floor(w.y_lo));
  while (static_cast<float>(r) < w.y_hi) {
    for (int k = 0; k < 4; ++k) {
      rs.sub[k].clear();
      const float s = static_cast<float>(r) + (static_cast<float>(k) + 0.5f) * 0.25f;
      if (!(w.y_lo <= s && s < w.y_hi)) continue;
      spans.clear();
      crossing_spans(scanner.crossings(s), rule, spans);
      for (const Span& sp : spans) {
        const float a = num::max(sp.x0, w.x_lo);
        const float b = num::min(sp.x1, w.x_hi);
        if (a < b) rs.sub[k].push_back({a, b});
      }
    }
    if (rs.any() && !(exact && sparse_row(rs, r, c0, c1, ends, sink))) dense_row(rs, r, c0, c1, cover, sink);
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

namespace {

// n pixels set to v: what blending an opaque colour gives.
void fill_solid(uint32_t* p, int64_t n, uint32_t v) {
#if defined(__SSE2__)
  const __m128i v4 = _mm_set1_epi32(static_cast<int>(v));
  for (; n >= 8; n -= 8, p += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4), v4);
  }
#endif
  for (; n > 0; --n) *p++ = v;
}

// Runs shorter than this are blended here pixel by pixel; longer ones go to
// the compositing layer, which prepares tables for them.
constexpr int64_t kShortRun = 64;

// n pixels blended with the colour at its alpha a (0 < a < 1), channel by
// channel as blend_pixel does: trunc(clamp(d / 255 · (1 − a) + c · a, 0, 1) · 255).
void blend_short(uint32_t* p, int64_t n, const Color& c) {
  const float a = c.a, keep = 1.0f - a;
  const float r = c.r * a, g = c.g * a, b = c.b * a;
  auto mix = [keep](uint32_t d, float add) {
    return uint32_t{num::unit_to_byte(static_cast<float>(d) / 255.0f * keep + add)};
  };
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t d = p[i];
    p[i] = mix((d >> 16) & 0xff, r) << 16 | mix((d >> 8) & 0xff, g) << 8 | mix(d & 0xff, b);
  }
}

}  // namespace

void blend_run_rgba(RgbaTarget& target, int32_t row, int32_t x0, int32_t x1, float coverage) {
  const Color c = target.color.with_alpha(target.color.a * coverage);
  const float fr = static_cast<float>(row);
  if (!target.mask) {
    if (x1 <= x0) return;
    if (!(c.a > 0)) return;
    auto& band = target.band;
    const int64_t a = std::max<int64_t>(x0, 0);
    const int64_t b = std::min<int64_t>(x1, band.width);
    const int64_t r = int64_t{row} - band.y_start;
    if (a >= b || r < 0 || row >= static_cast<int64_t>(band.y_end) || (r + 1) * band.width > std::ssize(band.pixels))
      return;
    uint32_t* p = band.pixels.data() + r * band.width + a;
    if (c.a >= 1) {
      fill_solid(p, b - a, c.to_xrgb());  // what blending an opaque colour gives
    } else if (b - a < kShortRun) {
      blend_short(p, b - a, c);
    } else {
      image::draw::fill_rect(band, {static_cast<float>(x0), fr, static_cast<float>(x1 - x0), 1}, c, nullptr);
    }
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
