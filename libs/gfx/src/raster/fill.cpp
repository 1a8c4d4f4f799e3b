// Scanline fill with 4× vertical supersampling and exact horizontal coverage.

#include "gfx/raster/fill.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "gfx/image/composite.hpp"
#include "gfx/num.hpp"
#include "gfx/raster/fill_scan.hpp"
#include "image/blend_run.hpp"

namespace gfx::raster {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Integers and their successors are exact floats up to 2^23.
constexpr int64_t kExact = int64_t{1} << 23;

// Orders floats as unsigned integers in IEEE-754 total order.
inline uint32_t total_order_key(float x) {
  const uint32_t b = std::bit_cast<uint32_t>(x);
  return b ^ (static_cast<uint32_t>(static_cast<int32_t>(b) >> 31) | 0x80000000u);
}

inline float crossing_x(float x0, float y0, float x1, float y1, float s) {
  return x0 + (x1 - x0) * ((s - y0) / (y1 - y0));
}

#if defined(__SSE2__)
// Lane-wise select: a where the mask is set, else b.
inline __m128i select_epi32(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
inline __m128 select_ps(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
// total_order_key of each lane with its top bit flipped: ordered as signed.
inline __m128i signed_order_key(__m128 x) {
  const __m128i bits = _mm_castps_si128(x);
  return _mm_xor_si128(bits, _mm_and_si128(_mm_srai_epi32(bits, 31), _mm_set1_epi32(0x7fffffff)));
}
// Lane-wise a < b of unsigned lanes.
inline __m128i less_epu32(__m128i a, __m128i b) {
  const __m128i sign = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
  return _mm_cmplt_epi32(_mm_xor_si128(a, sign), _mm_xor_si128(b, sign));
}
#endif

inline float from_total_order_key(uint32_t k) {
  return std::bit_cast<float>(k ^ (static_cast<uint32_t>(static_cast<int32_t>(~k) >> 31) | 0x80000000u));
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

// Calls fn(a, b, top, bottom) for every edge that can cross a sample line,
// in polyline order: it crosses the lines s with top <= s < bottom (an end
// with NaN y reaches down to +inf). Horizontal edges never cross.
template <class Fn>
void for_each_edge(const Contours& contours, Fn&& fn) {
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
      if (top < bottom) fn(a, b, top, bottom);
    }
  }
}

// At most this many runs are merged (see order_by_top).
constexpr int kTopRuns = 8;

// Merges the ascending keys [a, a_end) and [b, b_end) into `out`. Every
// step takes the lower head without a branch on which.
void merge_two(const uint64_t* a, const uint64_t* a_end, const uint64_t* b, const uint64_t* b_end,
               uint64_t* out) {
  while (a != a_end && b != b_end) {
    const uint64_t x = *a, y = *b;
    const bool take_b = y < x;
    *out++ = take_b ? y : x;
    a += !take_b;
    b += take_b;
  }
  out = std::copy(a, a_end, out);
  std::copy(b, b_end, out);
}

// Merges the runs of keys [begin[j], end[j]), which follow each other from
// 0 (each in increasing order, one that decreases strictly when step[j] =
// −1), into `order` by key, taking the lower halves (the positions). The
// keys are reordered; `spare` holds as many.
void merge_top_runs(uint64_t* keys, uint64_t* spare, size_t* begin, size_t* end, const int* step, int runs,
                    std::vector<uint32_t>& order) {
  const size_t n = runs > 0 ? end[runs - 1] : 0;
  for (int j = 0; j < runs; ++j)
    if (step[j] < 0) std::reverse(keys + begin[j], keys + end[j]);
  // Neighbouring runs merged in pairs, pass after pass.
  while (runs > 1) {
    int merged = 0;
    for (int j = 0; j < runs; j += 2) {
      if (j + 1 < runs) {
        merge_two(keys + begin[j], keys + end[j], keys + begin[j + 1], keys + end[j + 1], spare + begin[j]);
        end[j] = end[j + 1];
      } else {
        std::copy(keys + begin[j], keys + end[j], spare + begin[j]);
      }
      begin[merged] = begin[j], end[merged] = end[j];
      ++merged;
    }
    runs = merged;
    std::swap(keys, spare);
  }
  order.resize(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(keys[i]);
}

// Positions 0 .. n − 1 ordered by top(i) (−0 taken as 0), then position.
// An outline's tops mostly rise or fall along stretches of it: a few such
// runs are merged; else a stable radix sort on the tops' total-order keys,
// byte by byte, skipping the bytes that all keys share.
template <class Top>
void order_by_top(size_t n, Top&& top, std::vector<uint32_t>& order) {
  // Kept by the thread: fresh pages for every fill cost more than the sort.
  thread_local std::vector<uint64_t> scratch;
  if (scratch.size() < 2 * n) scratch.resize(2 * n);
  uint64_t* from = scratch.data();
  uint64_t* to = from + n;
  for (size_t i = 0; i < n; ++i) from[i] = (uint64_t{total_order_key(top(i) + 0.0f)} << 32) | i;
  {
    // Runs that rise (positions rise with them) or fall strictly (read
    // backwards they rise, and no two keys tie).
    size_t begin[kTopRuns], end[kTopRuns];
    int step[kTopRuns];
    int runs = 0;
    size_t i = 0;
    while (i < n && runs < kTopRuns) {
      size_t j = i + 1;
      if (j < n && (from[j] >> 32) < (from[i] >> 32)) {
        while (j < n && (from[j] >> 32) < (from[j - 1] >> 32)) ++j;
        step[runs] = -1;
      } else {
        while (j < n && from[j] > from[j - 1]) ++j;
        step[runs] = 1;
      }
      begin[runs] = i, end[runs] = j;
      ++runs;
      i = j;
    }
    if (i == n) {
      merge_top_runs(from, to, begin, end, step, runs, order);
      if (scratch.size() > (size_t{1} << 17)) std::vector<uint64_t>().swap(scratch);
      return;
    }
  }
  for (int shift = 32; shift < 64; shift += 8) {
    size_t count[256] = {};
    for (size_t i = 0; i < n; ++i) ++count[(from[i] >> shift) & 0xff];
    if (n == 0 || count[(from[0] >> shift) & 0xff] == n) continue;
    size_t at = 0;
    for (size_t& c : count) {
      const size_t here = c;
      c = at;
      at += here;
    }
    for (size_t i = 0; i < n; ++i) to[count[(from[i] >> shift) & 0xff]++] = from[i];
    std::swap(from, to);
  }
  order.resize(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(from[i]);
  if (scratch.size() > (size_t{1} << 17)) std::vector<uint64_t>().swap(scratch);  // not megabytes for good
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

EdgeScanner::EdgeScanner(const Contours& contours) : EdgeScanner(contours, -kInf, kInf) {}

EdgeScanner::EdgeScanner(const Contours& contours, float y_lo, float y_hi) {
  edges_.reserve(contours.points().size());
  for_each_edge(contours, [&](Vec2 a, Vec2 b, float top, float bottom) {
    // Kept in polyline order, so that ties still go by it.
    if (!(top >= y_hi) && !(bottom <= y_lo))
      edges_.push_back({a.x, a.y, b.x, b.y, top, bottom, a.y < b.y ? 1 : -1,
                        static_cast<uint32_t>(edges_.size() << 1) | (a.y < b.y ? 1u : 0u)});
  });
  order_by_top(
      edges_.size(), [&](size_t i) { return edges_[i].top; }, order_);
}

std::span<const uint64_t> EdgeScanner::sorted_keys(float s) {
  last_s_ = s;
  // Room for every edge that can cross this line.
  size_t starting = next_;
  while (starting < order_.size() && edges_[order_[starting]].top <= s) ++starting;
  const size_t most = live_ + (starting - next_);
  if (keys_.size() < most) {
    const size_t room = std::max(most, 2 * keys_.size());
    keys_.resize(room);
    merged_.resize(room);
    active_.resize(room);
    out_.resize(room);
  }
  uint64_t* keys = keys_.data();
  auto key = [s](const Edge& e) {
    const float x = crossing_x(e.x0, e.y0, e.x1, e.y1, s);
    return (uint64_t{total_order_key(x)} << 32) | e.tag;
  };
  if (most <= 2) {
    // The lines of a simple outline: the same steps without the sorts.
    size_t n = 0;
    for (size_t i = 0; i < live_; ++i) {
      const Edge& e = edges_[active_[i]];
      if (s < e.bottom) keys[n++] = key(e);
    }
    for (; next_ < starting; ++next_) {
      const Edge& e = edges_[order_[next_]];
      if (s < e.bottom) keys[n++] = key(e);
    }
    if (n == 2 && keys[0] > keys[1]) std::swap(keys[0], keys[1]);
    live_ = n;
    for (size_t i = 0; i < n; ++i) active_[i] = static_cast<uint32_t>(keys[i] >> 1) & 0x7fffffffu;
    return {keys, n};
  }
  // Edges still active, in the previous line's order (nearly sorted), then
  // the edges that start here, sorted on their own and merged in.
  size_t n = 0;
  for (size_t i = 0; i < live_; ++i) {
    const Edge& e = edges_[active_[i]];
    if (s < e.bottom) keys[n++] = key(e);
  }
  const size_t old = n;
  for (; next_ < starting; ++next_) {
    const Edge& e = edges_[order_[next_]];
    if (s < e.bottom) keys[n++] = key(e);
  }
  sort_nearly_sorted(keys, old);
  if (n > old) {
    std::sort(keys + old, keys + n);
    if (old > 0) {
      std::merge(keys, keys + old, keys + old, keys + n, merged_.data());
      std::copy(merged_.data(), merged_.data() + n, keys);
    }
  }
  live_ = n;
  for (size_t i = 0; i < n; ++i) active_[i] = static_cast<uint32_t>(keys[i] >> 1) & 0x7fffffffu;
  return {keys, n};
}

bool EdgeScanner::pair_crossings(const float (&s)[4], LinePairs& out) {
  // What sorted_keys gives line by line when each line has exactly two
  // crossings.
  if (live_ > 2) return false;
  // Which two edges cross each line. Mostly the same two cross all four
  // lines; else the lines are followed on copies (edges ending and starting
  // between them), and nothing is kept unless each line has two.
  uint32_t at[4][2];
  size_t next = next_;
  const bool starts = next < order_.size() && edges_[order_[next]].top <= s[3];
  const bool same =
      live_ == 2 && !starts && s[3] < edges_[active_[0]].bottom && s[3] < edges_[active_[1]].bottom;
  if (same) {
    for (auto& two : at) two[0] = active_[0], two[1] = active_[1];
  } else {
    // (The edges are kept in scalars: two small stores read back as one
    // would stall.)
    uint32_t cur0 = live_ > 0 ? active_[0] : 0u, cur1 = live_ > 1 ? active_[1] : 0u;
    size_t live = live_;
    for (int k = 0; k < 4; ++k) {
      const float sk = s[k];
      // The edges still crossing, in their order, without a branch on which.
      const bool keep0 = live > 0 && sk < edges_[cur0].bottom;
      const bool keep1 = live > 1 && sk < edges_[cur1].bottom;
      uint32_t now0 = keep0 ? cur0 : cur1, now1 = cur1;
      int n = int{keep0} + int{keep1};
      for (; next < order_.size() && edges_[order_[next]].top <= sk; ++next) {
        const uint32_t p = order_[next];
        if (!(sk < edges_[p].bottom)) continue;
        if (n == 2) return false;
        (n == 0 ? now0 : now1) = p;
        ++n;
      }
      if (n != 2) return false;
      at[k][0] = cur0 = now0;
      at[k][1] = cur1 = now1;
      live = 2;
    }
  }
#if defined(__SSE2__)
  // The four lines side by side, each edge's crossing by the same
  // operations as crossing_x; the keys' lower halves compared as unsigned.
  const __m128 s4 = _mm_loadu_ps(s);
  __m128 xs[2];
  __m128i key[2], tag[2];
#pragma GCC unroll 2
  for (int e = 0; e < 2; ++e) {
    const Edge& l0 = edges_[at[0][e]];
    const Edge& l1 = edges_[at[1][e]];
    const Edge& l2 = edges_[at[2][e]];
    const Edge& l3 = edges_[at[3][e]];
    // Each line's edge's ends (x0, y0, x1, y1) as a row, turned into a
    // column each; one edge's spread across the lanes when it is the same.
    __m128 x0 = _mm_loadu_ps(&l0.x0), y0, x1, y1;
    if (same) {
      y0 = _mm_shuffle_ps(x0, x0, 0x55), x1 = _mm_shuffle_ps(x0, x0, 0xaa), y1 = _mm_shuffle_ps(x0, x0, 0xff);
      x0 = _mm_shuffle_ps(x0, x0, 0x00);
    } else {
      y0 = _mm_loadu_ps(&l1.x0), x1 = _mm_loadu_ps(&l2.x0), y1 = _mm_loadu_ps(&l3.x0);
      _MM_TRANSPOSE4_PS(x0, y0, x1, y1);
    }
    xs[e] =
        _mm_add_ps(x0, _mm_mul_ps(_mm_sub_ps(x1, x0), _mm_div_ps(_mm_sub_ps(s4, y0), _mm_sub_ps(y1, y0))));
    key[e] = signed_order_key(xs[e]);
    tag[e] = same ? _mm_set1_epi32(static_cast<int32_t>(l0.tag))
                  : _mm_setr_epi32(static_cast<int32_t>(l0.tag), static_cast<int32_t>(l1.tag),
                                   static_cast<int32_t>(l2.tag), static_cast<int32_t>(l3.tag));
  }
  const __m128i first =
      _mm_or_si128(_mm_cmplt_epi32(key[0], key[1]),
                   _mm_and_si128(_mm_cmpeq_epi32(key[0], key[1]), less_epu32(tag[0], tag[1])));
  const __m128 firstf = _mm_castsi128_ps(first);
  _mm_storeu_ps(out.x[0], select_ps(firstf, xs[0], xs[1]));
  _mm_storeu_ps(out.x[1], select_ps(firstf, xs[1], xs[0]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.tag[0]), select_epi32(first, tag[0], tag[1]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.tag[1]), select_epi32(first, tag[1], tag[0]));
#else
  for (int k = 0; k < 4; ++k) {
    const Edge& a = edges_[at[k][0]];
    const Edge& b = edges_[at[k][1]];
    const float xa = crossing_x(a.x0, a.y0, a.x1, a.y1, s[k]), xb = crossing_x(b.x0, b.y0, b.x1, b.y1, s[k]);
    const uint64_t ka = (uint64_t{total_order_key(xa)} << 32) | a.tag;
    const uint64_t kb = (uint64_t{total_order_key(xb)} << 32) | b.tag;
    const bool a_first = ka < kb;
    out.x[0][k] = a_first ? xa : xb, out.x[1][k] = a_first ? xb : xa;
    out.tag[0][k] = a_first ? a.tag : b.tag, out.tag[1][k] = a_first ? b.tag : a.tag;
  }
#endif
  if (active_.size() < 2) active_.resize(2);
  active_[0] = out.tag[0][3] >> 1;
  active_[1] = out.tag[1][3] >> 1;
  next_ = next;
  live_ = 2;
  last_s_ = s[3];
  return true;
}

std::span<const Crossing> EdgeScanner::crossings(float s) {
  const auto keys = sorted_keys(s);
  for (size_t i = 0; i < keys.size(); ++i) {
    const uint64_t k = keys[i];
    out_[i] = {from_total_order_key(static_cast<uint32_t>(k >> 32)), (k & 1) ? 1 : -1};
  }
  return {out_.data(), keys.size()};
}

float EdgeScanner::next_active_y() const {
  if (live_ > 0) return last_s_;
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
  std::stable_sort(out.begin(), out.end(), [](const Crossing& p, const Crossing& q) {
    return total_order_key(p.x) < total_order_key(q.x);
  });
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

// The coverage rows read the scanner's sorted keys directly.
struct ScannerKeys {
  // A scanner of the edges that reach into the rows [y_lo, y_hi) (a band).
  static EdgeScanner make(const Contours& contours, float y_lo, float y_hi) { return {contours, y_lo, y_hi}; }
  static std::span<const uint64_t> of(EdgeScanner& scanner, float s) { return scanner.sorted_keys(s); }
  using Pairs = EdgeScanner::LinePairs;
  static bool pairs(EdgeScanner& scanner, const float (&s)[4], Pairs& out) {
    return scanner.pair_crossings(s, out);
  }
  // Two edges that alone cross every line below the last one up to `hold`
  // (exclusive): their ends (x0, y0, x1, y1), the lower halves of their
  // keys and their bottoms, in the last line's order; and the next two
  // edges to start (their tops +inf where there are fewer), with the top of
  // the one after them.
  struct Held {
    struct Edge {
      float ends[4] = {};
      uint32_t tag = 0;
      float top = kInf, bottom = kInf;
    };
    Edge now[2], next[2];
    float hold = kInf, after_top = kInf;
  };
  // The edges when exactly two are active, else false. They cross a line
  // s ≥ the last one exactly as pair_crossings would find them while
  // s < hold: no edge starts before and neither ends.
  static bool held(const EdgeScanner& scanner, Held& out) {
    if (scanner.live_ != 2) return false;
    auto take = [&](Held::Edge& to, uint32_t position) {
      const EdgeScanner::Edge& e = scanner.edges_[position];
      to = {{e.x0, e.y0, e.x1, e.y1}, e.tag, e.top, e.bottom};
    };
    const size_t next = scanner.next_, count = scanner.order_.size();
    for (size_t k = 0; k < 2; ++k) {
      take(out.now[k], scanner.active_[k]);
      if (next + k < count)
        take(out.next[k], scanner.order_[next + k]);
      else
        out.next[k] = {};
    }
    out.after_top = next + 2 < count ? scanner.edges_[scanner.order_[next + 2]].top : kInf;
    out.hold = std::min({out.next[0].top, out.now[0].bottom, out.now[1].bottom});
    return true;
  }
  // What pair_crossings leaves after lines up to s, the edge with the lower
  // half `first` left of the other on line s, the next `started` edges by
  // top having started.
  static void after_held(EdgeScanner& scanner, float s, uint32_t first, uint32_t second, int started = 0) {
    scanner.active_[0] = first >> 1;
    scanner.active_[1] = second >> 1;
    scanner.last_s_ = s;
    scanner.next_ += static_cast<size_t>(started);
  }
};

}  // namespace detail

namespace {

using detail::ScannerKeys;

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

// quantise() for a value known to lie in [0, 1].
inline int quantise_unit(float c) {
  const float v = c * 255.0f;
  const int q = static_cast<int>(v);
  return q + (v - static_cast<float>(q) >= 0.5f ? 1 : 0);
}

// A sink that takes the pieces of a row as they come, without joining
// stretches of equal coverage (pixels come out the same either way).
template <class F>
struct Unjoined {
  F& f;
  static constexpr bool kUnjoined = true;
  void operator()(int32_t r, int32_t x0, int32_t x1, int q) { f(r, x0, x1, q); }
};

// Hands the runs of equal coverage of one row to the sink: columns come in
// from left to right, stretches of equal q are joined, q = 0 is skipped.
template <class Sink>
class RunJoiner {
 public:
  RunJoiner(Sink& sink, int64_t row) : sink_(sink), row_(static_cast<int32_t>(row)) {}
  void put(int64_t x0, int64_t x1, int q) {
    if (x0 >= x1) return;
    if constexpr (requires { Sink::kUnjoined; }) {
      if (q > 0) sink_(row_, static_cast<int32_t>(x0), static_cast<int32_t>(x1), q);
      return;
    }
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
  Sink& sink_;
  int32_t row_;
  int64_t start_ = 0, end_ = 0;
  int q_ = 0;
};

// What one row needs between its sample lines, kept by the thread.
struct RowScratch {
  // The spans of each sub-row, limited to the window, and their first and
  // last columns in turn followed by a stop.
  std::vector<Span> span_store[4];
  std::vector<int32_t> end_store[4];
  size_t spans_in[4] = {0, 0, 0, 0};
  std::vector<float> cover;  // the coverage row, zero between rows

  std::span<const Span> spans(int k) const { return {span_store[k].data(), spans_in[k]}; }
  const int32_t* ends(int k) const { return end_store[k].data(); }
  void clear(int k);
  // Room for what a line of n crossings gives.
  void make_room(int k, size_t n) {
    if (span_store[k].size() < n / 2 + 1) span_store[k].resize(std::max(n / 2 + 1, 2 * span_store[k].size()));
    if (end_store[k].size() < n + 1) end_store[k].resize(std::max(n + 1, 2 * end_store[k].size()));
  }
};

constexpr int32_t kStop = std::numeric_limits<int32_t>::max();

void RowScratch::clear(int k) {
  make_room(k, 0);
  spans_in[k] = 0;
  end_store[k][0] = kStop;
}

// The spans of one line's sorted crossings by the rule (as crossing_spans),
// limited to [lo, hi] and dropped when empty, into `out`. With `track`, also
// their end columns into `ends` while they stay in increasing,
// non-overlapping order inside [c0, c1], which must lie within ±2^23.
// Returns whether they did.
[[gnu::always_inline]] inline bool line_spans(std::span<const uint64_t> keys, FillRule rule, float lo,
                                              float hi, bool track, int64_t c0, int64_t c1, Span* out,
                                              size_t& count, int32_t* ends) {
  Span* o = out;
  int32_t* e = ends;
  bool ok = track;
  float prev = -kInf;
  const float left = static_cast<float>(c0), right = static_cast<float>(c1);
  auto put = [&](float a, float b) {
    a = num::max(a, lo);
    b = num::min(b, hi);
    if (!(a < b)) return;
    *o++ = {a, b};
    // Inside [c0, c1] (within ±2^23) floor and ceil come from truncation.
    ok = ok && prev <= a && a >= left && b <= right;
    if (!ok) return;
    prev = b;
    int32_t f = static_cast<int32_t>(a);
    f -= a < static_cast<float>(f) ? 1 : 0;
    int32_t l = static_cast<int32_t>(b);
    l += b > static_cast<float>(l) ? 1 : 0;
    *e++ = f;
    *e++ = std::max(l - 1, f);
  };
  auto x_of = [](uint64_t k) { return from_total_order_key(static_cast<uint32_t>(k >> 32)); };
  if (keys.size() == 2) {
    // The common line, by either rule: a span unless both windings agree.
    if (rule == FillRule::EvenOdd || ((keys[0] ^ keys[1]) & 1)) put(x_of(keys[0]), x_of(keys[1]));
  } else if (rule == FillRule::EvenOdd) {
    for (size_t i = 0; i + 1 < keys.size(); i += 2) put(x_of(keys[i]), x_of(keys[i + 1]));
  } else {
    int64_t sum = 0;
    float start = 0;
    for (const uint64_t k : keys) {
      const int64_t before = sum;
      sum += static_cast<int64_t>(k & 1) * 2 - 1;
      if (before == 0 && sum != 0) start = x_of(k);
      if (before != 0 && sum == 0) put(start, x_of(k));
    }
  }
  count = static_cast<size_t>(o - out);
  *e = kStop;
  return ok;
}

// What a span [a, b] adds to column i (the formula of accumulate_span).
inline float share(const Span& s, int64_t i) {
  const float fi = static_cast<float>(i);
  return num::clamp(num::min(s.x1, fi + 1) - num::max(s.x0, fi), 0.0f, 1.0f) * 0.25f;
}

// One row through a coverage entry per column: every span adds to every
// column it touches, then every column is quantised. For the rows the
// sparse method below cannot take. Leaves the row zeroed.
template <class Sink>
void dense_row(RowScratch& rs, int64_t r, int64_t c0, int64_t c1, Sink& sink) {
  std::vector<float>& cover = rs.cover;
  int64_t touched_lo = c1, touched_hi = c0;
  for (int k = 0; k < 4; ++k) {
    for (const Span& sp : rs.spans(k)) {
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
// sub-row. So between two consecutive end columns the coverage is n/4, n
// being the number of spans reaching across, and an end column holds what
// the spans ending in it add plus ¼ for every span reaching across it.
//
// The sum of an end column comes out as the full row's would, bit for bit:
// in a column i ≥ 2 or i ≤ −3 the two ends of every share lie in [i, i + 1],
// within a factor of two of each other, so each difference is exact and a
// multiple of 2^-22; a quarter of it is a multiple of 2^-24, and so is every
// partial sum, none above 1 (the spans of a sub-row do not overlap). All
// these are exact floats, so the order of the additions does not matter.
// In the columns −2 .. 1 it may, and there the shares are added in the
// order of the full row: sub-row by sub-row, span by span.
//
// Takes the end columns that line_spans found, with c0 and c1 inside ±2^23
// and a zeroed coverage row, which it leaves zeroed.
template <class Sink>
void sparse_row(RowScratch& rs, int64_t r, int64_t c0, Sink& sink) {
  float* cover = rs.cover.data() - c0;
  for (int k = 0; k < 4; ++k) {
    const int32_t* e = rs.ends(k);
    for (const Span& sp : rs.spans(k)) {
      const int32_t f = *e++, l = *e++;
      cover[f] += share(sp, f);
      if (l > f) cover[l] += share(sp, l);
    }
  }

  static constexpr int kQuarters[5] = {0, 64, 128, 191, 255};  // quantise(n / 4)
  const int32_t* at[4];                                        // next end column of each sub-row
  for (int k = 0; k < 4; ++k) at[k] = rs.ends(k);
  RunJoiner runs(sink, r);
  int64_t before_first = 0, before_last = 0;  // spans whose first / last column lies left
  int64_t prev_col = 0;
  bool first = true;
  for (;;) {
    const int32_t col = std::min(std::min(*at[0], *at[1]), std::min(*at[2], *at[3]));
    if (col == kStop) break;
    const int64_t reaching = before_first - before_last;  // spans with first < col <= last
    if (!first) runs.put(prev_col + 1, col, kQuarters[std::min<int64_t>(reaching, 4)]);
    first = false;
    int64_t firsts = 0, lasts = 0, singles = 0;
    for (int k = 0; k < 4; ++k) {
      const int32_t* base = rs.ends(k);
      for (; *at[k] == col; ++at[k]) {
        if ((at[k] - base) & 1) {
          ++lasts;
          if (at[k][-1] == col) ++singles;  // a span within this column
        } else {
          ++firsts;
        }
      }
    }
    float c;
    if (col >= 2 || col <= -3) {
      c = cover[col] + 0.25f * static_cast<float>(reaching - (lasts - singles));
    } else {
      c = 0;
      for (int k = 0; k < 4; ++k) {
        const int32_t* e = rs.ends(k);
        const auto spans = rs.spans(k);
        for (size_t m = 0; m < spans.size() && e[2 * m] <= col; ++m)
          if (e[2 * m + 1] >= col) c += share(spans[m], col);
      }
    }
    cover[col] = 0;
    runs.put(col, col + 1, quantise(c));
    before_first += firsts;
    before_last += lasts;
    prev_col = col;
  }
  runs.flush();
}

#if defined(__SSE2__)
// Lane-wise minimum and maximum of int32 lanes.
inline __m128i min_epi32(__m128i a, __m128i b) { return select_epi32(_mm_cmplt_epi32(a, b), a, b); }
inline __m128i max_epi32(__m128i a, __m128i b) { return select_epi32(_mm_cmpgt_epi32(a, b), a, b); }
// The lowest lane of a and the lowest lane of b.
inline std::pair<int32_t, int32_t> lowest_lanes(__m128i a, __m128i b) {
  __m128i m =
      min_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));  // a0 a1 b0 b1 against a2 a3 b2 b3
  m = min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  return {_mm_cvtsi128_si32(m), _mm_cvtsi128_si32(_mm_shuffle_epi32(m, _MM_SHUFFLE(0, 0, 0, 2)))};
}

// Where the columns of a row whose sub-rows have at most one span each
// change: the first and last start column, the first and last end column,
// and how many sub-rows have a span.
struct SimpleEnds {
  int32_t f_lo, f_hi, l_lo, l_hi;
  int n;
};

// The columns of such a row (see simple_row) from the start and end column
// of each sub-row's span (kStop and the lowest int32 for a sub-row without
// one) and what the span adds to those two columns (0 without one). The
// four additions of a column are made side by side and summed in order.
template <class Sink>
[[gnu::always_inline]] inline void simple_columns(__m128i f4, __m128i l4, __m128 first4, __m128 last4,
                                                  const SimpleEnds& e, int64_t r, Sink& sink) {
  static constexpr int kQuarters[5] = {0, 64, 128, 191, 255};  // quantise(n / 4)
  const __m128 quarter = _mm_set1_ps(0.25f);
  auto sum = [](__m128 v) {  // ((v0 + v1) + v2) + v3
    __m128 acc = _mm_add_ss(v, _mm_shuffle_ps(v, v, 1));
    acc = _mm_add_ss(acc, _mm_shuffle_ps(v, v, 2));
    return _mm_cvtss_f32(_mm_add_ss(acc, _mm_shuffle_ps(v, v, 3)));
  };
  if constexpr (requires { sink.row(int32_t{}); }) {
    // A sink that blends the end columns itself, a few at a time, and
    // takes the stretch between them as one run.
    const int32_t row = static_cast<int32_t>(r);
    uint32_t* p = sink.row(row);
    // The end columns two at a time on each side. The right side's start
    // where its last two lie in the row: from `right` on, before its first
    // end column where that would pass the row's end (the columns between
    // then go as the run between would give them, every span covering
    // them), as long as that leaves the left side's end columns alone.
    const int32_t pairs = std::max(e.f_hi - e.f_lo, e.l_hi - e.l_lo) / 2 + 1;
    const int32_t right = static_cast<int32_t>(std::min<int64_t>(e.l_lo, sink.width() - 2 * int64_t{pairs}));
    if (right > e.f_hi) {
      // Two columns from the left side's and two from the right side's side
      // by side, each lane adding what every sub-row gives it (its share in
      // the column of its end, ¼ in a column it covers fully) in the same
      // order as sum(). A lane past its side's end columns is left as it
      // is: on the left the run between comes after, on the right it lies
      // outside the spans.
      const __m128i starts = _mm_setr_epi32(-1, -1, 0, 0);  // the lanes of starting columns
      const __m128i f01 = _mm_unpacklo_epi32(f4, f4), f23 = _mm_unpackhi_epi32(f4, f4);
      const __m128i l01 = _mm_unpacklo_epi32(l4, l4), l23 = _mm_unpackhi_epi32(l4, l4);
      const __m128 a01 = _mm_unpacklo_ps(first4, first4), a23 = _mm_unpackhi_ps(first4, first4);
      const __m128 b01 = _mm_unpacklo_ps(last4, last4), b23 = _mm_unpackhi_ps(last4, last4);
      const __m128i ends[4] = {_mm_unpacklo_epi64(f01, l01), _mm_unpackhi_epi64(f01, l01),
                               _mm_unpacklo_epi64(f23, l23), _mm_unpackhi_epi64(f23, l23)};
      const __m128 shares[4] = {_mm_movelh_ps(a01, b01), _mm_movehl_ps(b01, a01), _mm_movelh_ps(a23, b23),
                                _mm_movehl_ps(b23, a23)};
      const __m128i last = _mm_setr_epi32(e.f_hi, e.f_hi, e.l_hi, e.l_hi);
      __m128i cols = _mm_setr_epi32(e.f_lo, e.f_lo + 1, right, right + 1);
      for (int32_t j = 0; j < pairs; ++j) {
        __m128 part[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
          const __m128 at = _mm_castsi128_ps(_mm_cmpeq_epi32(cols, ends[k]));
          const __m128i inside =
              select_epi32(starts, _mm_cmpgt_epi32(cols, ends[k]), _mm_cmpgt_epi32(ends[k], cols));
          part[k] = _mm_or_ps(_mm_and_ps(at, shares[k]), _mm_and_ps(_mm_castsi128_ps(inside), quarter));
        }
        const __m128 c = _mm_add_ps(_mm_add_ps(_mm_add_ps(part[0], part[1]), part[2]), part[3]);
        const __m128 v = _mm_mul_ps(c, _mm_set1_ps(255.0f));  // quantise_unit in each lane
        const __m128i t = _mm_cvttps_epi32(v);
        const __m128 up = _mm_cmpge_ps(_mm_sub_ps(v, _mm_cvtepi32_ps(t)), _mm_set1_ps(0.5f));
        const __m128i q = _mm_sub_epi32(t, _mm_castps_si128(up));
        const __m128i live = _mm_cmpgt_epi32(last, _mm_sub_epi32(cols, _mm_set1_epi32(1)));
        sink.end_pairs(p + e.f_lo + 2 * j, p + right + 2 * j, q, live);
        cols = _mm_add_epi32(cols, _mm_set1_epi32(2));
      }
      if (e.f_hi + 1 < right) sink(row, e.f_hi + 1, right, kQuarters[e.n]);
      return;
    }
    // Else column by column as any sink takes them (the sink blends a
    // single column in place).
  }
  RunJoiner runs(sink, r);
  for (int32_t col = e.f_lo; col <= e.f_hi; ++col) {
    const __m128i c4 = _mm_set1_epi32(col);
    const __m128 at = _mm_castsi128_ps(_mm_cmpeq_epi32(c4, f4));
    const __m128 past = _mm_castsi128_ps(_mm_cmpgt_epi32(c4, f4));
    runs.put(col, col + 1, quantise_unit(sum(_mm_or_ps(_mm_and_ps(at, first4), _mm_and_ps(past, quarter)))));
  }
  runs.put(int64_t{e.f_hi} + 1, e.l_lo, kQuarters[e.n]);
  for (int32_t col = e.l_lo; col <= e.l_hi; ++col) {
    const __m128i c4 = _mm_set1_epi32(col);
    const __m128 at = _mm_castsi128_ps(_mm_cmpeq_epi32(c4, l4));
    const __m128 before = _mm_castsi128_ps(_mm_cmplt_epi32(c4, l4));
    runs.put(col, col + 1, quantise_unit(sum(_mm_or_ps(_mm_and_ps(at, last4), _mm_and_ps(before, quarter)))));
  }
  runs.flush();
}

// simple_columns as a call of its own, for the loop of scan_rows: inlined
// there, it slows the rows of many crossings.
template <class Sink>
[[gnu::noinline]] void simple_columns_apart(__m128i f4, __m128i l4, __m128 first4, __m128 last4,
                                            const SimpleEnds& e, int64_t r, Sink& sink) {
  simple_columns(f4, l4, first4, last4, e, r, sink);
}

// The number of set bits of a four-lane mask (without a popcount
// instruction the compiler calls a library function).
constexpr int kLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Lines with a span by the rule, from the lower halves of the keys of
// their two crossings: unless both windings agree.
inline __m128 pair_has_span(FillRule rule, __m128i tag0, __m128i tag1) {
  if (rule == FillRule::EvenOdd) return _mm_castsi128_ps(_mm_set1_epi32(-1));
  const __m128i one = _mm_set1_epi32(1);
  return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_xor_si128(tag0, tag1), one), one));
}

// pair_row for the crossings in lanes (x0 left of x1 on each line; `has`
// from pair_has_span), with a window of numbers and an exact column range;
// with kApart through simple_columns_apart.
template <bool kApart = false, class Sink>
[[gnu::always_inline]] inline bool pair_lanes(__m128 x0, __m128 x1, __m128 has, const ScanWindow& w,
                                              int64_t c0, int64_t c1, int64_t r, Sink& sink) {
  // num::max(x0, lo) and num::min(x1, hi) for a window of numbers: a NaN
  // crossing gives the bound (a ±0 tie may pick the other zero, which
  // changes no column).
  const __m128 a = _mm_max_ps(x0, _mm_set1_ps(w.x_lo));
  const __m128 b = _mm_min_ps(x1, _mm_set1_ps(w.x_hi));
  const __m128 span = _mm_and_ps(has, _mm_cmplt_ps(a, b));
  const int lanes = _mm_movemask_ps(span);
  if (lanes == 0) return true;  // nothing on any line
  const __m128 inside = _mm_and_ps(_mm_cmpge_ps(a, _mm_set1_ps(static_cast<float>(c0))),
                                   _mm_cmple_ps(b, _mm_set1_ps(static_cast<float>(c1))));
  if ((_mm_movemask_ps(inside) & lanes) != lanes) return false;
  // Floor and ceiling from truncation, as line_spans takes them.
  const __m128i ta = _mm_cvttps_epi32(a), tb = _mm_cvttps_epi32(b);
  const __m128i fa = _mm_add_epi32(ta, _mm_castps_si128(_mm_cmplt_ps(a, _mm_cvtepi32_ps(ta))));
  const __m128i cb = _mm_sub_epi32(tb, _mm_castps_si128(_mm_cmpgt_ps(b, _mm_cvtepi32_ps(tb))));
  const __m128i lb = max_epi32(_mm_sub_epi32(cb, _mm_set1_epi32(1)), fa);
  // A line without a span: kStop and the lowest int32, which every column
  // lies between, and which drop out of the lowest and highest lanes.
  const __m128i on = _mm_castps_si128(span);
  const __m128i stop = _mm_set1_epi32(kStop), lowest = _mm_set1_epi32(std::numeric_limits<int32_t>::min());
  const __m128i f4 = select_epi32(on, fa, stop);
  const __m128i l4 = select_epi32(on, lb, lowest);
  const auto [f_lo, l_lo] = lowest_lanes(f4, select_epi32(on, lb, stop));
  // The highest lanes as the lowest of the complements (~x reverses the order).
  const __m128i ones = _mm_set1_epi32(-1);
  const auto [not_f_hi, not_l_hi] =
      lowest_lanes(_mm_xor_si128(select_epi32(on, fa, lowest), ones), _mm_xor_si128(l4, ones));
  const SimpleEnds e{f_lo, ~not_f_hi, l_lo, ~not_l_hi, kLaneCount[lanes]};
  if (e.f_hi >= e.l_lo) return false;
  // The shares of the end columns, as simple_row reduces them.
  const __m128 quarter = _mm_set1_ps(0.25f);
  const __m128 first4 = _mm_and_ps(
      span, _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(_mm_add_epi32(fa, _mm_set1_epi32(1))), a), quarter));
  const __m128 last4 = _mm_and_ps(span, _mm_mul_ps(_mm_sub_ps(b, _mm_cvtepi32_ps(lb)), quarter));
  if constexpr (kApart) {
    simple_columns_apart(f4, l4, first4, last4, e, r, sink);
  } else {
    simple_columns(f4, l4, first4, last4, e, r, sink);
  }
  return true;
}

// A row whose four sample lines each cross two edges (the crossings of
// pair_crossings), the lines side by side: the spans, end columns and shares
// that line_spans and simple_row find one line at a time, with the same
// operations, into simple_columns. Returns false, having done nothing, for
// a row they would not take that way (outside the exact range, a span
// reaching outside [c0, c1], a start column not left of every end column).
template <class Sink>
bool pair_row(const ScannerKeys::Pairs& pairs, FillRule rule, const ScanWindow& w, bool exact, int64_t c0,
              int64_t c1, int64_t r, Sink& sink) {
  if (!exact || w.x_lo != w.x_lo || w.x_hi != w.x_hi) return false;
  const __m128 has = pair_has_span(rule, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs.tag[0])),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs.tag[1])));
  return pair_lanes<true>(_mm_loadu_ps(pairs.x[0]), _mm_loadu_ps(pairs.x[1]), has, w, c0, c1, r, sink);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define GFX_FILL_WIDE 1
bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
// Whether rows held by two edges may go two at a time in eight lanes: where
// the processor has AVX2, unless a test turns it off.
std::atomic<bool>& wide_rows() {
  static std::atomic<bool> on{has_avx2()};
  return on;
}

// The eight-lane forms of select_epi32, select_ps and signed_order_key.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i select_8(__m256i mask, __m256i a, __m256i b) {
  return _mm256_blendv_epi8(b, a, mask);
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 select_8(__m256 mask, __m256 a, __m256 b) {
  return _mm256_blendv_ps(b, a, mask);
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i signed_order_key_8(__m256 x) {
  const __m256i bits = _mm256_castps_si256(x);
  return _mm256_xor_si256(bits, _mm256_and_si256(_mm256_srai_epi32(bits, 31), _mm256_set1_epi32(0x7fffffff)));
}
// [x0, x1, y0, y1] and [x2, x3, y2, y3] of each half (movelh and movehl).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 low_halves(__m256 x, __m256 y) {
  return _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(x), _mm256_castps_pd(y)));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 high_halves(__m256 x, __m256 y) {
  return _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(x), _mm256_castps_pd(y)));
}

// Rows r and r + 1 (their sample lines s8) whose lines each cross two
// edges, the ends (x0, y0, x1, y1) of one in ea and of the other in eb and
// their keys' lower halves in tag_a and tag_b, lane by lane; as held_rows takes
// them one at a time through pair_lanes and simple_columns, each half of
// the eight lanes a row with the same operations: the crossings, spans, end
// columns and shares, and the end columns two at a time on each side, for
// as many steps as the wider row needs (the other row's lanes past its end
// columns write their pixels back as they were). Returns false, having done
// nothing, where either row would not go the common way (no span on any
// line of one of the rows, a row pair_lanes refuses, a right side that
// cannot start inside the row after the left side's end columns); sets
// `first` where ea's edge comes first.
template <class Sink>
[[gnu::target("avx2"), gnu::always_inline]] inline bool pair_rows_8(
    __m256 s8, const __m256 (&ea)[4], const __m256 (&eb)[4], __m256i tag_a, __m256i tag_b, FillRule rule,
    const ScanWindow& w, int64_t c0, int64_t c1, int64_t r, Sink& sink, __m256& first) {
  const __m256 xa = _mm256_add_ps(
      ea[0], _mm256_mul_ps(_mm256_sub_ps(ea[2], ea[0]),
                           _mm256_div_ps(_mm256_sub_ps(s8, ea[1]), _mm256_sub_ps(ea[3], ea[1]))));
  const __m256 xb = _mm256_add_ps(
      eb[0], _mm256_mul_ps(_mm256_sub_ps(eb[2], eb[0]),
                           _mm256_div_ps(_mm256_sub_ps(s8, eb[1]), _mm256_sub_ps(eb[3], eb[1]))));
  const __m256i ka = signed_order_key_8(xa), kb = signed_order_key_8(xb);
  // Ties go to the lower tag, compared as unsigned.
  const __m256i sign = _mm256_set1_epi32(static_cast<int32_t>(0x80000000u));
  const __m256i tie = _mm256_cmpgt_epi32(_mm256_xor_si256(tag_b, sign), _mm256_xor_si256(tag_a, sign));
  first = _mm256_castsi256_ps(
      _mm256_or_si256(_mm256_cmpgt_epi32(kb, ka), _mm256_and_si256(_mm256_cmpeq_epi32(ka, kb), tie)));
  // pair_has_span, then pair_lanes, a row in each half.
  const __m256i one = _mm256_set1_epi32(1);
  const __m256 has = rule == FillRule::EvenOdd
                         ? _mm256_castsi256_ps(_mm256_set1_epi32(-1))
                         : _mm256_castsi256_ps(_mm256_cmpeq_epi32(
                               _mm256_and_si256(_mm256_xor_si256(tag_a, tag_b), one), one));
  const __m256 a = _mm256_max_ps(select_8(first, xa, xb), _mm256_set1_ps(w.x_lo));
  const __m256 b = _mm256_min_ps(select_8(first, xb, xa), _mm256_set1_ps(w.x_hi));
  const __m256 span = _mm256_and_ps(has, _mm256_cmp_ps(a, b, _CMP_LT_OQ));
  const int lanes = _mm256_movemask_ps(span);
  if ((lanes & 15) == 0 || (lanes >> 4) == 0) return false;
  const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(a, _mm256_set1_ps(static_cast<float>(c0)), _CMP_GE_OQ),
                                      _mm256_cmp_ps(b, _mm256_set1_ps(static_cast<float>(c1)), _CMP_LE_OQ));
  if ((_mm256_movemask_ps(inside) & lanes) != lanes) return false;
  const __m256i ta = _mm256_cvttps_epi32(a), tb = _mm256_cvttps_epi32(b);
  const __m256i fa =
      _mm256_add_epi32(ta, _mm256_castps_si256(_mm256_cmp_ps(a, _mm256_cvtepi32_ps(ta), _CMP_LT_OQ)));
  const __m256i cb =
      _mm256_sub_epi32(tb, _mm256_castps_si256(_mm256_cmp_ps(b, _mm256_cvtepi32_ps(tb), _CMP_GT_OQ)));
  const __m256i lb = _mm256_max_epi32(_mm256_sub_epi32(cb, _mm256_set1_epi32(1)), fa);
  const __m256i on = _mm256_castps_si256(span);
  const __m256i stop = _mm256_set1_epi32(kStop);
  const __m256i lowest = _mm256_set1_epi32(std::numeric_limits<int32_t>::min());
  const __m256i f8 = select_8(on, fa, stop), l8 = select_8(on, lb, lowest);
  // Each half's lowest start and end column in its lanes 0 and 2, the
  // highest in lanes 1 and 3.
  const __m256i l_stop = select_8(on, lb, stop), f_lowest = select_8(on, fa, lowest);
  __m256i low = _mm256_min_epi32(_mm256_unpacklo_epi64(f8, l_stop), _mm256_unpackhi_epi64(f8, l_stop));
  low = _mm256_min_epi32(low, _mm256_shuffle_epi32(low, _MM_SHUFFLE(2, 3, 0, 1)));
  __m256i high = _mm256_max_epi32(_mm256_unpacklo_epi64(f_lowest, l8), _mm256_unpackhi_epi64(f_lowest, l8));
  high = _mm256_max_epi32(high, _mm256_shuffle_epi32(high, _MM_SHUFFLE(2, 3, 0, 1)));
  alignas(32) int32_t ends[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(ends),
                     _mm256_blend_epi32(low, _mm256_shuffle_epi32(high, _MM_SHUFFLE(2, 2, 0, 0)), 0xaa));
  const SimpleEnds e[2] = {{ends[0], ends[1], ends[2], ends[3], kLaneCount[lanes & 15]},
                           {ends[4], ends[5], ends[6], ends[7], kLaneCount[lanes >> 4]}};
  if (e[0].f_hi >= e[0].l_lo || e[1].f_hi >= e[1].l_lo) return false;
  const int32_t pairs = std::max(std::max(e[0].f_hi - e[0].f_lo, e[0].l_hi - e[0].l_lo),
                                 std::max(e[1].f_hi - e[1].f_lo, e[1].l_hi - e[1].l_lo)) /
                            2 +
                        1;
  // Where each row's right side starts (as simple_columns finds it).
  const int32_t right[2] = {
      static_cast<int32_t>(std::min<int64_t>(e[0].l_lo, sink.width() - 2 * int64_t{pairs})),
      static_cast<int32_t>(std::min<int64_t>(e[1].l_lo, sink.width() - 2 * int64_t{pairs}))};
  if (right[0] <= e[0].f_hi || right[1] <= e[1].f_hi) return false;
  // simple_columns, a row in each half.
  const __m256 quarter = _mm256_set1_ps(0.25f);
  const __m256 first8 = _mm256_and_ps(
      span, _mm256_mul_ps(_mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(fa, _mm256_set1_epi32(1))), a),
                          quarter));
  const __m256 last8 = _mm256_and_ps(span, _mm256_mul_ps(_mm256_sub_ps(b, _mm256_cvtepi32_ps(lb)), quarter));
  const __m256i starts = _mm256_setr_epi32(-1, -1, 0, 0, -1, -1, 0, 0);
  const __m256i f01 = _mm256_unpacklo_epi32(f8, f8), f23 = _mm256_unpackhi_epi32(f8, f8);
  const __m256i l01 = _mm256_unpacklo_epi32(l8, l8), l23 = _mm256_unpackhi_epi32(l8, l8);
  const __m256 a01 = _mm256_unpacklo_ps(first8, first8), a23 = _mm256_unpackhi_ps(first8, first8);
  const __m256 b01 = _mm256_unpacklo_ps(last8, last8), b23 = _mm256_unpackhi_ps(last8, last8);
  const __m256i col_ends[4] = {_mm256_unpacklo_epi64(f01, l01), _mm256_unpackhi_epi64(f01, l01),
                               _mm256_unpacklo_epi64(f23, l23), _mm256_unpackhi_epi64(f23, l23)};
  const __m256 shares[4] = {low_halves(a01, b01), high_halves(a01, b01), low_halves(a23, b23),
                            high_halves(a23, b23)};
  const __m256i last = _mm256_setr_epi32(e[0].f_hi, e[0].f_hi, e[0].l_hi, e[0].l_hi, e[1].f_hi, e[1].f_hi,
                                         e[1].l_hi, e[1].l_hi);
  __m256i cols = _mm256_setr_epi32(e[0].f_lo, e[0].f_lo + 1, right[0], right[0] + 1, e[1].f_lo, e[1].f_lo + 1,
                                   right[1], right[1] + 1);
  const int32_t row = static_cast<int32_t>(r);
  uint32_t* const p0 = sink.row(row);
  uint32_t* const p1 = sink.row(row + 1);
  for (int32_t j = 0; j < pairs; ++j) {
    __m256 part[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const __m256 at = _mm256_castsi256_ps(_mm256_cmpeq_epi32(cols, col_ends[k]));
      const __m256i in =
          select_8(starts, _mm256_cmpgt_epi32(cols, col_ends[k]), _mm256_cmpgt_epi32(col_ends[k], cols));
      part[k] = _mm256_or_ps(_mm256_and_ps(at, shares[k]), _mm256_and_ps(_mm256_castsi256_ps(in), quarter));
    }
    const __m256 c = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(part[0], part[1]), part[2]), part[3]);
    const __m256 v = _mm256_mul_ps(c, _mm256_set1_ps(255.0f));  // quantise_unit in each lane
    const __m256i t = _mm256_cvttps_epi32(v);
    const __m256 up =
        _mm256_cmp_ps(_mm256_sub_ps(v, _mm256_cvtepi32_ps(t)), _mm256_set1_ps(0.5f), _CMP_GE_OQ);
    const __m256i q = _mm256_sub_epi32(t, _mm256_castps_si256(up));
    const __m256i live = _mm256_cmpgt_epi32(last, _mm256_sub_epi32(cols, _mm256_set1_epi32(1)));
    sink.end_pairs_8(p0 + e[0].f_lo + 2 * j, p0 + right[0] + 2 * j, p1 + e[1].f_lo + 2 * j,
                     p1 + right[1] + 2 * j, q, live);
    cols = _mm256_add_epi32(cols, _mm256_set1_epi32(2));
  }
  static constexpr int kQuarters[5] = {0, 64, 128, 191, 255};  // quantise(n / 4)
  if (e[0].f_hi + 1 < right[0]) sink(row, e[0].f_hi + 1, right[0], kQuarters[e[0].n]);
  if (e[1].f_hi + 1 < right[1]) sink(row + 1, e[1].f_hi + 1, right[1], kQuarters[e[1].n]);
  return true;
}

// The lines of rows r and r + 1.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 row_pair_lines(int64_t r) {
  const float fr = static_cast<float>(r), fr1 = static_cast<float>(r + 1);
  return _mm256_add_ps(_mm256_setr_ps(fr, fr, fr, fr, fr1, fr1, fr1, fr1),
                       _mm256_setr_ps(0.125f, 0.375f, 0.625f, 0.875f, 0.125f, 0.375f, 0.625f, 0.875f));
}

// pair_rows_8 for rows r and r + 1 that the two held edges alone cross;
// sets zero_first as held_rows does for the last line.
template <class Sink>
[[gnu::target("avx2"), gnu::noinline]] bool held_row_pair(const ScannerKeys::Held& held, FillRule rule,
                                                          const ScanWindow& w, int64_t c0, int64_t c1,
                                                          int64_t r, Sink& sink, int& zero_first) {
  __m256 ea[4], eb[4];
#pragma GCC unroll 4
  for (int c = 0; c < 4; ++c) {
    ea[c] = _mm256_set1_ps(held.now[0].ends[c]);
    eb[c] = _mm256_set1_ps(held.now[1].ends[c]);
  }
  __m256 first;
  if (!pair_rows_8(row_pair_lines(r), ea, eb, _mm256_set1_epi32(static_cast<int32_t>(held.now[0].tag)),
                   _mm256_set1_epi32(static_cast<int32_t>(held.now[1].tag)), rule, w, c0, c1, r, sink, first))
    return false;
  zero_first = _mm256_movemask_ps(first) >> 7;
  return true;
}

// pair_rows_8 for rows r and r + 1 where held edges end and the next two by
// top start, each line crossing two of them, as held_rows chooses them for
// a row; the two of the last line into `last`, in their order.
template <class Sink>
[[gnu::target("avx2"), gnu::noinline]] bool handover_row_pair(const ScannerKeys::Held& held, FillRule rule,
                                                              const ScanWindow& w, int64_t c0, int64_t c1,
                                                              int64_t r, Sink& sink, uint32_t (&last)[2]) {
  const __m256 s8 = row_pair_lines(r);
  const ScannerKeys::Held::Edge* order[4] = {&held.now[0], &held.now[1], &held.next[0], &held.next[1]};
  __m256 on[4];
#pragma GCC unroll 2
  for (int e = 0; e < 2; ++e) {
    on[e] = _mm256_cmp_ps(s8, _mm256_set1_ps(held.now[e].bottom), _CMP_LT_OQ);
    on[2 + e] = _mm256_and_ps(_mm256_cmp_ps(_mm256_set1_ps(held.next[e].top), s8, _CMP_LE_OQ),
                              _mm256_cmp_ps(s8, _mm256_set1_ps(held.next[e].bottom), _CMP_LT_OQ));
  }
  const __m256i count =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_castps_si256(on[0]), _mm256_castps_si256(on[1])),
                       _mm256_add_epi32(_mm256_castps_si256(on[2]), _mm256_castps_si256(on[3])));
  if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(count, _mm256_set1_epi32(-2)))) != 0xff)
    return false;
  __m256 ea[4], eb[4];
#pragma GCC unroll 4
  for (int c = 0; c < 4; ++c) {
    ea[c] = select_8(on[0], _mm256_set1_ps(order[0]->ends[c]),
                     select_8(on[1], _mm256_set1_ps(order[1]->ends[c]), _mm256_set1_ps(order[2]->ends[c])));
    eb[c] = select_8(on[3], _mm256_set1_ps(order[3]->ends[c]),
                     select_8(on[2], _mm256_set1_ps(order[2]->ends[c]), _mm256_set1_ps(order[1]->ends[c])));
  }
  __m256i tag[4], mask[4];
#pragma GCC unroll 4
  for (int e = 0; e < 4; ++e) {
    tag[e] = _mm256_set1_epi32(static_cast<int32_t>(order[e]->tag));
    mask[e] = _mm256_castps_si256(on[e]);
  }
  const __m256i ta = select_8(mask[0], tag[0], select_8(mask[1], tag[1], tag[2]));
  const __m256i tb = select_8(mask[3], tag[3], select_8(mask[2], tag[2], tag[1]));
  __m256 first;
  if (!pair_rows_8(s8, ea, eb, ta, tb, rule, w, c0, c1, r, sink, first)) return false;
  const uint32_t a = static_cast<uint32_t>(_mm256_extract_epi32(ta, 7));
  const uint32_t b = static_cast<uint32_t>(_mm256_extract_epi32(tb, 7));
  const bool a_first = _mm256_movemask_ps(first) >> 7;
  last[0] = a_first ? a : b;
  last[1] = a_first ? b : a;
  return true;
}
#endif

// The rows from r on while two edges alone cross every line, as
// pair_crossings and pair_row take them one at a time, with the edges kept
// in lanes: rows that the same two cross, and rows where edges end and the
// next ones by top take over from them, one line choosing between them by
// their tops and bottoms. Up to the first row pair_row would not take, or
// that goes another way. Leaves the scanner as those calls would and
// returns the next row: r itself when it takes none (fewer or more than
// two edges active, or r beyond ±2^23). Where the processor has eight
// lanes, rows go two at a time through held_row_pair and handover_row_pair
// where they take them.
// (Out of line and called after a row of two crossings only: in the loop
// of scan_rows it slows the rows of many crossings.)
template <class Sink>
[[gnu::noinline]] int64_t held_rows(EdgeScanner& scanner, FillRule rule, const ScanWindow& w, int64_t c0,
                                    int64_t c1, int64_t r, Sink& sink) {
  ScannerKeys::Held held;
  if (!ScannerKeys::held(scanner, held)) return r;
#if defined(GFX_FILL_WIDE)
  const bool wide = wide_rows().load(std::memory_order_relaxed);
#endif
  const __m128 offsets = _mm_setr_ps(0.125f, 0.375f, 0.625f, 0.875f);  // (k + 0.5) · 0.25
  auto pick_i = [](__m128 m, __m128i u, __m128i v) { return select_epi32(_mm_castps_si128(m), u, v); };
  // Each edge's ends across the lanes, and crossing_x's differences.
  __m128 x0[2], y0[2], dx[2], dy[2], has;
  bool tag_first;  // ties go to the lower tag
  auto take = [&] {
#pragma GCC unroll 2
    for (int e = 0; e < 2; ++e) {
      x0[e] = _mm_set1_ps(held.now[e].ends[0]);
      y0[e] = _mm_set1_ps(held.now[e].ends[1]);
      dx[e] = _mm_sub_ps(_mm_set1_ps(held.now[e].ends[2]), x0[e]);
      dy[e] = _mm_sub_ps(_mm_set1_ps(held.now[e].ends[3]), y0[e]);
    }
    tag_first = held.now[0].tag < held.now[1].tag;
    has = pair_has_span(rule, _mm_set1_epi32(static_cast<int32_t>(held.now[0].tag)),
                        _mm_set1_epi32(static_cast<int32_t>(held.now[1].tag)));
  };
  take();
  bool pending = false;  // rows of the same two edges that the scanner has not heard of
  float last_s = 0;
  int zero_first = 1;  // whether edge 0 came first on the last line done
  for (;; ++r) {
    // Beyond ±2^23 scan_rows finds the next row from the lines, not by a step.
    if (r >= kExact || r <= -kExact) break;
    const float fr = static_cast<float>(r);
    const __m128 s4 = _mm_add_ps(_mm_set1_ps(fr), offsets);
    // The lines inside the window.
    const float s3 = fr + 0.875f;
    if (!(w.y_lo <= fr + 0.125f && s3 < w.y_hi)) break;
#if defined(GFX_FILL_WIDE)
    if constexpr (requires { sink.row(int32_t{}); }) {
      // With the next row's lines inside the window as well, both rows in
      // eight lanes: above the hold, or (no later edge starting) with the
      // next edges taking over.
      const float s3_next = static_cast<float>(r + 1) + 0.875f;
      if (wide && r + 1 < kExact && s3_next < w.y_hi) {
        if (s3_next < held.hold) {
          if (held_row_pair(held, rule, w, c0, c1, r, sink, zero_first)) {
            pending = true;
            last_s = s3_next;
            ++r;
            continue;
          }
        } else if (uint32_t last[2];
                   s3_next < held.after_top && handover_row_pair(held, rule, w, c0, c1, r, sink, last)) {
          const int started = int{held.next[0].top <= s3_next} + int{held.next[1].top <= s3_next};
          ScannerKeys::after_held(scanner, s3_next, last[0], last[1], started);
          pending = false;
          ScannerKeys::held(scanner, held);
          take();
          ++r;
          continue;
        }
      }
    }
#endif
    if (s3 < held.hold) {
#if defined(GFX_FILL_WIDE)
#endif
      __m128 x[2];
      __m128i key[2];
#pragma GCC unroll 2
      for (int e = 0; e < 2; ++e) {
        x[e] = _mm_add_ps(x0[e], _mm_mul_ps(dx[e], _mm_div_ps(_mm_sub_ps(s4, y0[e]), dy[e])));
        key[e] = signed_order_key(x[e]);
      }
      const __m128i ahead = _mm_cmpgt_epi32(key[1], key[0]);
      const __m128 first =
          _mm_castsi128_ps(tag_first ? _mm_or_si128(ahead, _mm_cmpeq_epi32(key[0], key[1])) : ahead);
      if (!pair_lanes(select_ps(first, x[0], x[1]), select_ps(first, x[1], x[0]), has, w, c0, c1, r, sink))
        break;
      zero_first = _mm_movemask_ps(first) >> 3;
      pending = true;
      last_s = s3;
      continue;
    }
    // Edges end and the next two by top may start: which cross each line
    // (a started edge goes on while the line lies above its bottom). Every
    // line must cross two of them, and no later edge may start.
    if (!(s3 < held.after_top)) break;
    __m128 on[4];
#pragma GCC unroll 2
    for (int e = 0; e < 2; ++e) {
      on[e] = _mm_cmplt_ps(s4, _mm_set1_ps(held.now[e].bottom));
      on[2 + e] = _mm_and_ps(_mm_cmple_ps(_mm_set1_ps(held.next[e].top), s4),
                             _mm_cmplt_ps(s4, _mm_set1_ps(held.next[e].bottom)));
    }
    const __m128i count = _mm_add_epi32(_mm_add_epi32(_mm_castps_si128(on[0]), _mm_castps_si128(on[1])),
                                        _mm_add_epi32(_mm_castps_si128(on[2]), _mm_castps_si128(on[3])));
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(count, _mm_set1_epi32(-2)))) != 15) break;
    // The first of the two in the order now 0, now 1, next 0, next 1, and
    // the last.
    const ScannerKeys::Held::Edge* order[4] = {&held.now[0], &held.now[1], &held.next[0], &held.next[1]};
    auto spread = [](const ScannerKeys::Held::Edge* e, int c) { return _mm_set1_ps(e->ends[c]); };
    auto tag_of = [](const ScannerKeys::Held::Edge* e) {
      return _mm_set1_epi32(static_cast<int32_t>(e->tag));
    };
    __m128 ea[4], eb[4];
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
      ea[c] =
          select_ps(on[0], spread(order[0], c), select_ps(on[1], spread(order[1], c), spread(order[2], c)));
      eb[c] =
          select_ps(on[3], spread(order[3], c), select_ps(on[2], spread(order[2], c), spread(order[1], c)));
    }
    const __m128i ta = pick_i(on[0], tag_of(order[0]), pick_i(on[1], tag_of(order[1]), tag_of(order[2])));
    const __m128i tb = pick_i(on[3], tag_of(order[3]), pick_i(on[2], tag_of(order[2]), tag_of(order[1])));
    auto cross = [&](const __m128(&e)[4]) {
      return _mm_add_ps(
          e[0], _mm_mul_ps(_mm_sub_ps(e[2], e[0]), _mm_div_ps(_mm_sub_ps(s4, e[1]), _mm_sub_ps(e[3], e[1]))));
    };
    const __m128 xa = cross(ea), xb = cross(eb);
    const __m128i ka = signed_order_key(xa), kb = signed_order_key(xb);
    const __m128i tie = less_epu32(ta, tb);
    const __m128 first =
        _mm_castsi128_ps(_mm_or_si128(_mm_cmplt_epi32(ka, kb), _mm_and_si128(_mm_cmpeq_epi32(ka, kb), tie)));
    if (!pair_lanes(select_ps(first, xa, xb), select_ps(first, xb, xa), pair_has_span(rule, ta, tb), w, c0,
                    c1, r, sink))
      break;
    // The last line's two, in their order.
    const uint32_t last_a = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(ta, 0xff)));
    const uint32_t last_b = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(tb, 0xff)));
    const int started = int{held.next[0].top <= s3} + int{held.next[1].top <= s3};
    if (_mm_movemask_ps(first) >> 3)
      ScannerKeys::after_held(scanner, s3, last_a, last_b, started);
    else
      ScannerKeys::after_held(scanner, s3, last_b, last_a, started);
    pending = false;
    ScannerKeys::held(scanner, held);
    take();
  }
  if (pending)
    ScannerKeys::after_held(scanner, last_s, held.now[zero_first ? 0 : 1].tag,
                            held.now[zero_first ? 1 : 0].tag);
  return r;
}
#endif

// The same row when every sub-row has at most one span, and the columns where
// they start all lie left of those where they end. Each column then comes
// from at most four additions, made here in the full row's order (sub-row by
// sub-row), so the sum is its sum in every column; the columns between the
// last start and the first end are covered by every span. Returns false,
// having done nothing, for the rows it cannot take.
template <class Sink>
bool simple_row(RowScratch& rs, int64_t r, Sink& sink) {
  int32_t f[4], l[4];
  float first_share[4], last_share[4];
  int32_t f_lo = kStop, f_hi = std::numeric_limits<int32_t>::min();
  int32_t l_lo = kStop, l_hi = std::numeric_limits<int32_t>::min();
  int n = 0;
  for (int k = 0; k < 4; ++k) {
    if (rs.spans_in[k] > 1) return false;
    if (rs.spans_in[k] == 0) {
      // Never reached: adds nothing to any column.
      f[k] = kStop, l[k] = std::numeric_limits<int32_t>::min();
      first_share[k] = last_share[k] = 0;
      continue;
    }
    const int32_t* e = rs.ends(k);
    f[k] = e[0], l[k] = e[1];
    f_lo = std::min(f_lo, f[k]), f_hi = std::max(f_hi, f[k]);
    l_lo = std::min(l_lo, l[k]), l_hi = std::max(l_hi, l[k]);
    ++n;
  }
  if (n == 0 || f_hi >= l_lo) return false;
  // With f < l the share formula reduces, operation for operation: the
  // first column [f, f + 1] ends inside the span (min(b, f + 1) = f + 1,
  // max(a, f) = a), the last one starts inside it, and both values lie in
  // (0, 1], where the clamp changes nothing.
  for (int k = 0; k < 4; ++k) {
    if (rs.spans_in[k] == 0) continue;
    const Span& sp = rs.span_store[k][0];
    first_share[k] = (static_cast<float>(f[k] + 1) - sp.x0) * 0.25f;
    last_share[k] = (sp.x1 - static_cast<float>(l[k])) * 0.25f;
  }

#if defined(__SSE2__)
  simple_columns_apart(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(l)), _mm_loadu_ps(first_share),
                       _mm_loadu_ps(last_share), {f_lo, f_hi, l_lo, l_hi, n}, r, sink);
#else
  static constexpr int kQuarters[5] = {0, 64, 128, 191, 255};  // quantise(n / 4)
  RunJoiner runs(sink, r);
  for (int32_t col = f_lo; col <= f_hi; ++col) {
    float c = 0;
    for (int k = 0; k < 4; ++k) c += col < f[k] ? 0.0f : col == f[k] ? first_share[k] : 0.25f;
    runs.put(col, col + 1, quantise_unit(c));
  }
  runs.put(int64_t{f_hi} + 1, l_lo, kQuarters[n]);
  for (int32_t col = l_lo; col <= l_hi; ++col) {
    float c = 0;
    for (int k = 0; k < 4; ++k) c += col > l[k] ? 0.0f : col == l[k] ? last_share[k] : 0.25f;
    runs.put(col, col + 1, quantise_unit(c));
  }
  runs.flush();
#endif
  return true;
}

template <class Sink>
void scan_rows(const Contours& contours, FillRule rule, const ScanWindow& w, Sink& sink) {
  if (w.empty) return;
  const int64_t c0 = num::sat_cast<int32_t>(std::floor(w.x_lo));
  const int64_t c1 = num::sat_cast<int32_t>(std::ceil(w.x_hi));
  if (c1 - c0 <= 0) return;
  // A window this wide has no caller that can show it; refuse rather than
  // allocate gigabytes.
  if (c1 - c0 > (int64_t{1} << 24)) return;
  const bool exact = c0 > -kExact && c1 < kExact;

  thread_local RowScratch rs;
  rs.cover.assign(static_cast<size_t>(c1 - c0), 0.0f);
  EdgeScanner scanner = ScannerKeys::make(contours, w.y_lo, w.y_hi);

  int64_t r = num::sat_cast<int32_t>(std::floor(w.y_lo));
  while (static_cast<float>(r) < w.y_hi) {
    bool any = false, sparse = true;
    float lines[4];
    for (int k = 0; k < 4; ++k) lines[k] = static_cast<float>(r) + (static_cast<float>(k) + 0.5f) * 0.25f;
    // The lines increase: inside when the first and the last are.
    const bool all_inside = (w.y_lo <= lines[0]) & (lines[3] < w.y_hi);
    ScannerKeys::Pairs pairs;
    bool done = false;
    if (all_inside && ScannerKeys::pairs(scanner, lines, pairs)) {
      // Two edges across the whole row: their keys at once.
#if defined(__SSE2__)
      done = pair_row(pairs, rule, w, exact, c0, c1, r, sink);
      // The rows after it while two edges alone cross them (a row pair_row
      // took has the exact columns and window of numbers held_rows needs).
      if (done) {
        const int64_t next = held_rows(scanner, rule, w, c0, c1, r + 1, sink);
        if (next > r + 1) {
          r = next;
          continue;
        }
      }
#endif
      for (int k = 0; k < 4 && !done; ++k) {
        rs.make_room(k, 2);
        const uint64_t keys[2] = {(uint64_t{total_order_key(pairs.x[0][k])} << 32) | pairs.tag[0][k],
                                  (uint64_t{total_order_key(pairs.x[1][k])} << 32) | pairs.tag[1][k]};
        sparse = line_spans(keys, rule, w.x_lo, w.x_hi, exact, c0, c1, rs.span_store[k].data(),
                            rs.spans_in[k], rs.end_store[k].data()) &&
                 sparse;
        any = any || rs.spans_in[k] > 0;
      }
    } else {
      for (int k = 0; k < 4; ++k) {
        const float s = lines[k];
        if (w.y_lo <= s && s < w.y_hi) {
          const auto keys = ScannerKeys::of(scanner, s);
          rs.make_room(k, keys.size());
          sparse = line_spans(keys, rule, w.x_lo, w.x_hi, exact, c0, c1, rs.span_store[k].data(),
                              rs.spans_in[k], rs.end_store[k].data()) &&
                   sparse;
        } else {
          rs.clear(k);
        }
        any = any || rs.spans_in[k] > 0;
      }
    }
    if (any && !done) {
      if (sparse) {
        if (!simple_row(rs, r, sink)) sparse_row(rs, r, c0, sink);
      } else {
        dense_row(rs, r, c0, c1, sink);
      }
    }
    // Rows before the next edge's top end have no crossings: skip them.
    const float next = scanner.next_active_y();
    if (next == kInf) break;
    // While edges stay active that is the next row.
    if (next < static_cast<float>(r + 1) && r + 1 < kExact && r + 1 > -kExact) {
      ++r;
      continue;
    }
    const float fr = std::floor(next);
    int64_t skip = num::sat_cast<int32_t>(fr);
    if (fr + 0.875f < next) ++skip;  // its last sample line lies above the edge too
    r = std::max(r + 1, skip);
  }
}

// Runs shorter than this are blended here pixel by pixel; longer ones go to
// the compositing layer, which prepares tables for them.
constexpr int64_t kShortRun = 64;

// n pixels blended with the colour at its alpha a (0 < a < 1), channel by
// channel as blend_pixel does: trunc(clamp(d / 255 · (1 − a) + c · a, 0, 1) · 255).
struct ByteUnits {
  float v[256];
  constexpr ByteUnits() : v() {
    for (int d = 0; d < 256; ++d) v[d] = static_cast<float>(d) / 255.0f;
  }
};
constexpr ByteUnits kByteUnits;  // d / 255 for every byte d

[[gnu::always_inline]] inline void blend_short(uint32_t* p, int64_t n, const Color& c) {
  const float a = c.a, keep = 1.0f - a;
  const float r = c.r * a, g = c.g * a, b = c.b * a;
#if defined(__SSE2__)
  // The three channels side by side, with the same operations in the same
  // order: NaN lanes become 0 before the clamp, as unit_to_byte gives.
  const __m128 keep4 = _mm_set1_ps(keep), add4 = _mm_setr_ps(b, g, r, 0);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f);
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t d = p[i];
    const __m128 dst =
        _mm_setr_ps(kByteUnits.v[d & 0xff], kByteUnits.v[(d >> 8) & 0xff], kByteUnits.v[(d >> 16) & 0xff], 0);
    __m128 v = _mm_add_ps(_mm_mul_ps(dst, keep4), add4);
    v = _mm_and_ps(v, _mm_cmpeq_ps(v, v));
    v = _mm_max_ps(zero, _mm_min_ps(v, one));
    const __m128i q = _mm_cvttps_epi32(_mm_mul_ps(v, scale));
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
    p[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(packed)) & 0xffffffu;
  }
#else
  auto mix = [keep](uint32_t d, float add) {
    return uint32_t{num::unit_to_byte(kByteUnits.v[d] * keep + add)};
  };
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t d = p[i];
    p[i] = mix((d >> 16) & 0xff, r) << 16 | mix((d >> 8) & 0xff, g) << 8 | mix(d & 0xff, b);
  }
#endif
}

inline void blend_run(RgbaTarget& target, int32_t row, int32_t x0, int32_t x1, float coverage) {
  const Color c = target.color.with_alpha(target.color.a * coverage);
  const float fr = static_cast<float>(row);
  if (!target.mask) {
    if (!(c.a > 0)) return;
    auto& band = target.band;
    const int64_t a = std::max<int64_t>(x0, 0);
    const int64_t b = std::min<int64_t>(x1, band.width);
    const int64_t r = int64_t{row} - band.y_start;
    if (a >= b || r < 0 || row >= static_cast<int64_t>(band.y_end) ||
        (r + 1) * band.width > std::ssize(band.pixels))
      return;
    uint32_t* p = band.pixels.data() + r * band.width + a;
    if (c.a >= 1) {
      image::draw::detail::fill_run(p, b - a, c.to_xrgb());  // what blending an opaque colour gives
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
      image::draw::fill_rect(target.band, {static_cast<float>(a), fr, static_cast<float>(b - a), 1}, c,
                             nullptr);
  }
}

// The sink of an unmasked fill of a colour with a positive alpha: the
// pieces of each row (unjoined, every one inside the band), and single end
// columns, blended in place.
class BandBlender {
 public:
  static constexpr bool kUnjoined = true;
  BandBlender(const Color& color, image::bands::BandTarget& band)
      : color_(color),
        solid_(color.to_xrgb()),
        px_(band.pixels.data()),
        width_(band.width),
        y0_(band.y_start),
        band_(band) {
    // The alpha grows with the coverage: from this coverage on it reaches 1,
    // and below that one it is 0 (a tiny alpha times a small coverage).
    while (solid_from_ > 1 && color.a * kByteUnits.v[solid_from_ - 1] >= 1) --solid_from_;
    while (blend_from_ < solid_from_ && !(color.a * kByteUnits.v[blend_from_] > 0)) ++blend_from_;
  }

  void operator()(int32_t r, int32_t x0, int32_t x1, int q) {
    uint32_t* p = row(r) + x0;
    if (q >= solid_from_) {
      image::draw::detail::fill_run(p, x1 - x0, solid_);
    } else if (q < blend_from_) {
      // An alpha of 0 leaves the pixels as they are.
    } else if (x1 - x0 < kShortRun) {
      for (int64_t i = 0; i < x1 - x0; ++i) blend_one(p + i, q);
    } else {
      image::draw::fill_rect(band_,
                             {static_cast<float>(x0), static_cast<float>(r), static_cast<float>(x1 - x0), 1},
                             color_.with_alpha(color_.a * kByteUnits.v[q]), nullptr);
    }
  }

  // Where row r's pixels start (column 0).
  uint32_t* row(int32_t r) const { return px_ + (r - y0_) * width_; }

  // The number of columns of a row.
  int64_t width() const { return width_; }

#if defined(__SSE2__)
  // The pixels at a, a + 1, b and b + 1 (a before b) at the coverages in
  // the lanes of q, as a run of one column gets them, where `live` is set; the others
  // are written back as they were read, first the two at a (so that where
  // a + 1 is b, b gets its new pixel when it is live).
  [[gnu::always_inline]] void end_pairs(uint32_t* a, uint32_t* b, __m128i q, __m128i live) {
    const __m128i old = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
    // blend_short's steps, a pixel a lane, each at its own alpha (the
    // divisions give kByteUnits' values).
    const __m128 unit = _mm_set1_ps(255.0f);
    const __m128 alpha = _mm_mul_ps(_mm_set1_ps(color_.a), _mm_div_ps(_mm_cvtepi32_ps(q), unit));
    const __m128 keep = _mm_sub_ps(_mm_set1_ps(1.0f), alpha);
    const __m128i byte = _mm_set1_epi32(0xff);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    auto channel = [&](int shift, float c) {
      const __m128 d = _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(old, shift), byte)), unit);
      __m128 v = _mm_add_ps(_mm_mul_ps(d, keep), _mm_mul_ps(_mm_set1_ps(c), alpha));
      v = _mm_and_ps(v, _mm_cmpeq_ps(v, v));
      v = _mm_max_ps(zero, _mm_min_ps(v, one));
      return _mm_slli_epi32(_mm_cvttps_epi32(_mm_mul_ps(v, unit)), shift);
    };
    const __m128i blended =
        _mm_or_si128(_mm_or_si128(channel(0, color_.b), channel(8, color_.g)), channel(16, color_.r));
    const __m128i solid = _mm_cmpgt_epi32(q, _mm_set1_epi32(solid_from_ - 1));
    __m128i out = select_epi32(solid, _mm_set1_epi32(static_cast<int32_t>(solid_)), blended);
    out = select_epi32(_mm_and_si128(_mm_cmpgt_epi32(q, _mm_set1_epi32(blend_from_ - 1)), live), out, old);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(a), out);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(b), _mm_unpackhi_epi64(out, out));
  }
#endif

#if defined(GFX_FILL_WIDE)
  // end_pairs for two rows at once: the pixels at a0, a0 + 1, b0 and b0 + 1
  // in lanes 0 to 3, at a1, a1 + 1, b1 and b1 + 1 in lanes 4 to 7, with
  // the same steps lane by lane; the pixels of each row written in the
  // same order.
  [[gnu::target("avx2"), gnu::always_inline]] void end_pairs_8(uint32_t* a0, uint32_t* b0, uint32_t* a1,
                                                               uint32_t* b1, __m256i q, __m256i live) {
    auto pair = [](const uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    const __m256i old =
        _mm256_setr_m128i(_mm_unpacklo_epi64(pair(a0), pair(b0)), _mm_unpacklo_epi64(pair(a1), pair(b1)));
    const __m256 unit = _mm256_set1_ps(255.0f);
    const __m256 alpha = _mm256_mul_ps(_mm256_set1_ps(color_.a), _mm256_div_ps(_mm256_cvtepi32_ps(q), unit));
    const __m256 keep = _mm256_sub_ps(_mm256_set1_ps(1.0f), alpha);
    const __m256i blended = _mm256_or_si256(
        _mm256_or_si256(channel_8<0>(old, color_.b, keep, alpha), channel_8<8>(old, color_.g, keep, alpha)),
        channel_8<16>(old, color_.r, keep, alpha));
    const __m256i solid = _mm256_cmpgt_epi32(q, _mm256_set1_epi32(solid_from_ - 1));
    __m256i out = _mm256_blendv_epi8(blended, _mm256_set1_epi32(static_cast<int32_t>(solid_)), solid);
    out = _mm256_blendv_epi8(
        old, out, _mm256_and_si256(_mm256_cmpgt_epi32(q, _mm256_set1_epi32(blend_from_ - 1)), live));
    const __m128i lo = _mm256_castsi256_si128(out), hi = _mm256_extracti128_si256(out, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(a0), lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(b0), _mm_unpackhi_epi64(lo, lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(a1), hi);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(b1), _mm_unpackhi_epi64(hi, hi));
  }

  // One channel of end_pairs_8's blend (end_pairs' channel in eight lanes).
  template <int kShift>
  [[gnu::target("avx2"), gnu::always_inline]] static __m256i channel_8(__m256i old, float c, __m256 keep,
                                                                       __m256 alpha) {
    const __m256 unit = _mm256_set1_ps(255.0f);
    const __m256 d = _mm256_div_ps(
        _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(old, kShift), _mm256_set1_epi32(0xff))), unit);
    __m256 v = _mm256_add_ps(_mm256_mul_ps(d, keep), _mm256_mul_ps(_mm256_set1_ps(c), alpha));
    v = _mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_EQ_OQ));
    v = _mm256_max_ps(_mm256_setzero_ps(), _mm256_min_ps(v, _mm256_set1_ps(1.0f)));
    return _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(v, unit)), kShift);
  }
#endif

 private:
  // One pixel at a coverage q below solid_from_ (its alpha lies in (0, 1)):
  // the last pixel blended at each coverage and what it became are kept, as
  // along an outline over a plain background the same pairs come again.
  [[gnu::always_inline]] void blend_one(uint32_t* p, int q) {
    Memo& m = memo_[q & 63];
    const uint64_t from = uint64_t{*p} | uint64_t(q) << 32 | uint64_t{1} << 40;
    if (m.from != from) {
      blend_short(p, 1, color_.with_alpha(color_.a * kByteUnits.v[q]));
      m = {from, *p};
    }
    *p = m.to;
  }

  struct Memo {
    uint64_t from = 0;  // the pixel, the coverage above it, and a mark that the entry is set
    uint32_t to = 0;
  };
  Color color_;
  uint32_t solid_;
  uint32_t* px_;
  int64_t width_, y0_;
  image::bands::BandTarget& band_;
  int solid_from_ = 256;  // the lowest coverage at which the colour is opaque (256: none)
  int blend_from_ = 1;    // the lowest coverage at which its alpha is above 0
  Memo memo_[64] = {};
};

}  // namespace

namespace detail {

bool use_wide_rows(bool on) {
#if defined(GFX_FILL_WIDE)
  return wide_rows().exchange(on && has_avx2());
#else
  (void)on;
  return false;
#endif
}

void coverage_rows(const Contours& contours, FillRule rule, const ScanWindow& w, const RunSink& sink) {
  scan_rows(contours, rule, w, sink);
}

}  // namespace detail

void blend_run_rgba(RgbaTarget& target, int32_t row, int32_t x0, int32_t x1, float coverage) {
  blend_run(target, row, x0, x1, coverage);
}

void fill_polygon_rgba(const Contours& contours, bool even_odd, const Rect& clip, RgbaTarget& target) {
  auto& band = target.band;
  if (band.width == 0 || band.y_end <= band.y_start) return;
  // Only the rows the pixels really hold.
  const uint32_t held = static_cast<uint32_t>(
      std::min<size_t>(band.pixels.size() / band.width, size_t{band.y_end} - band.y_start));
  if (held == 0) return;
  // Columns and rows outside the band are never written, so the window stops
  // at its edges; the coverage inside is the same.
  const ScanWindow w = detail::window(contours, num::max(clip.x, 0.0f),
                                      num::min(clip.x + clip.w, static_cast<float>(band.width)),
                                      num::max(clip.y, static_cast<float>(band.y_start)),
                                      num::min(clip.y + clip.h, static_cast<float>(band.y_start + held)));
  const FillRule rule = even_odd ? FillRule::EvenOdd : FillRule::NonZero;
  if (target.mask) {
    auto sink = [&](int32_t r, int32_t x0, int32_t x1, int q) {
      blend_run(target, r, x0, x1, kByteUnits.v[q]);
    };
    scan_rows(contours, rule, w, sink);
    return;
  }
  // Without a positive alpha no pixel changes.
  if (!(target.color.a > 0)) return;
  // Every run lies inside the band: blend it in place.
  BandBlender pieces(target.color, band);
  scan_rows(contours, rule, w, pieces);
}

void fill_polygon_quads(const Contours& contours, bool even_odd, const Rect& clip, QuadTarget& target) {
  const ScanWindow w = scan_window(contours, clip);
  auto sink = [&](int32_t r, int32_t x0, int32_t x1, int q) {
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
  };
  scan_rows(contours, even_odd ? FillRule::EvenOdd : FillRule::NonZero, w, sink);
}

}  // namespace gfx::raster
