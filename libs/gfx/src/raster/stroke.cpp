// Polyline outlines: edge quadrilaterals, miter and bevel joins, round discs.

#include "gfx/raster/stroke.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "gfx/num.hpp"

namespace gfx::raster {

namespace {

// Shorter edges are dropped, because dividing by such a length gives no dependable direction.
constexpr float kShortEdge = 1e-6f;

// Appends a closed polygon of distinct points, reversed (first point kept)
// when its shoelace sum is positive, so that it winds like the edge quads.
template <size_t N>
void push_join(const std::array<Vec2, N>& p, Contours& out) {
  // The sum is twice the signed area. An edge quad along +x with hw = 1 and length 1 sums to -4,
  // so joins must be negative too; with opposite windings, overlapping pieces could cancel under a
  // non-zero fill.
  float s = 0;
  for (size_t i = 0; i < N; ++i) {
    const Vec2 a = p[i];
    const Vec2 b = p[(i + 1) % N];
    s += a.x * b.y - b.x * a.y;
  }
  out.finish();
  if (s > 0) {
    out.push(p[0]);
    for (size_t i = N - 1; i >= 1; --i) out.push(p[i]);
  } else {
    for (const Vec2& v : p) out.push(v);
  }
  out.push(p[0]);
  out.finish();
}

// Fills the gap between two consecutive edge quads at p. d0 and d1 must be unit vectors, since
// their cross product and normals are used without further scaling. Both sides of the corner get a
// piece, which avoids working out which way the line turns.
void push_join_pair(Vec2 p, Vec2 d0, Vec2 d1, float hw, Contours& out) {
  if (std::fabs(d1.y * d0.x - d1.x * d0.y) < 0.001f) return;  // parallel
  const Vec2 q0{-d0.y, d0.x};
  const Vec2 q1{-d1.y, d1.x};
  const Vec2 m = q0 + q1;
  const float m2 = m.x * m.x + m.y * m.y;
  if (m2 < 1e-6f) return;  // full reversal
  const float mlen = std::sqrt(m2);
  // c is the cosine of half the turning angle, so hw / c is the distance from p to the miter tip.
  // For d0 = (1, 0) and d1 = (0, 1), c is about 0.707, l about 1.414 hw, and the tip is (-hw, hw)
  // from p.
  const float c = num::max((m.x * q0.x + m.y * q0.y) / mlen, 1e-6f);
  const float l = hw / c;
  const Vec2 miter = m * (1.0f / mlen) * l;
  const Vec2 n0 = q0 * hw;
  const Vec2 n1 = q1 * hw;
  // Past eight half-widths the tip would become a long spike, so sharper turns get a flat bevel
  // triangle instead.
  if (l <= 8 * hw) {
    push_join(std::array{p + n0, p + miter, p + n1, p}, out);
    push_join(std::array{p - n0, p - miter, p - n1, p}, out);
  } else {
    push_join(std::array{p + n0, p + n1, p}, out);
    push_join(std::array{p - n0, p - n1, p}, out);
  }
}

}  // namespace

// Appends to out without clearing it. Each kept edge records its original start index, so callers
// can still find its end points after short edges were skipped. The index wraps at m, which lets
// the last edge of a closed line return to point 0.
void edge_directions(std::span<const Vec2> points, size_t m, size_t first, size_t last,
                     std::vector<KeptEdge>& out) {
  if (m == 0) return;
  for (size_t i = first; i < last; ++i) {
    const Vec2 d = points[(i + 1) % m] - points[i];
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // Written as a negation so that a NaN length is rejected as well.
    if (!(len >= kShortEdge)) continue;
    out.push_back({i, {d.x / len, d.y / len}});
  }
}

void stroke_polyline(std::span<const Vec2> points, float hw, LineCap cap, Contours& out) {
  const size_t n = points.size();
  const bool square = cap == LineCap::Square;
  const bool round = cap == LineCap::Round;
  const float ext = square ? hw : 0.0f;
  const bool closed = n >= 3 && std::fabs(points[0].x - points[n - 1].x) < 1e-6f &&
                      std::fabs(points[0].y - points[n - 1].y) < 1e-6f;
  // A closed line repeats its first point at the end, and m leaves that copy out. A square given
  // as 5 points has m = 4 and 4 edges, the last running from point 3 to point 0.
  const size_t m = closed ? n - 1 : n;
  const size_t edges = closed ? m : (n >= 2 ? n - 1 : 0);

  // The buffer is kept per thread to avoid an allocation per call, so it must be cleared before
  // use.
  thread_local std::vector<KeptEdge> kept;
  kept.clear();
  edge_directions(points, m, 0, edges, kept);
  const size_t k = kept.size();
  // A line without a usable edge, such as a single point, produces nothing, not even a disc for
  // round caps.
  if (k == 0) return;

  out.finish();
  for (size_t j = 0; j < k; ++j) {
    const KeptEdge& e = kept[j];
    const Vec2 d = e.dir;
    Vec2 a = points[e.index];
    Vec2 b = points[(e.index + 1) % m];
    if (!closed) {
      // Only the outer ends of an open line are lengthened, by hw for square caps and by zero
      // otherwise.
      if (j == 0) a = a - d * ext;
      if (j + 1 == k) b = b + d * ext;
    }
    const Vec2 nrm{hw * -d.y, hw * d.x};
    out.push(a + nrm);
    out.push(b + nrm);
    out.push(b - nrm);
    out.push(a - nrm);
    out.push(a + nrm);
    out.finish();
  }

  if (round) {
    // A disc at every point serves as both cap and join, hence the return before the join loop.
    // Subtracting the sine gives the discs the same winding as the quads, and u = 16 comes back to
    // the starting angle to close the ring.
    for (const Vec2& p : points) {
      for (int u = 0; u <= 16; ++u) {
        const float theta = static_cast<float>(u) * 0.0625f * (2.0f * std::numbers::pi_v<float>);
        out.push({p.x + hw * std::cos(theta), p.y - hw * std::sin(theta)});
      }
      out.finish();
    }
    return;
  }
  // A closed line also joins its last kept edge to its first. k is at least 1 here, so k - 1
  // cannot wrap.
  const size_t joins = closed ? k : k - 1;
  for (size_t j = 0; j < joins; ++j) {
    const KeptEdge& e0 = kept[j];
    const KeptEdge& e1 = kept[(j + 1) % k];
    push_join_pair(points[(e0.index + 1) % m], e0.dir, e1.dir, hw, out);
  }
}

Contours stroke_polylines(const Contours& contours, float width) {
  // The minimum width keeps zero or negative widths from collapsing the outline: hw is at least
  // 0.005.
  const float hw = num::max(width, 0.01f) / 2;
  Contours out;
  out.reserve(contours.size() * 4, contours.points().size() * 10);
  for (auto line : contours) stroke_polyline(line, hw, LineCap::Square, out);
  return out;
}

// Segment count for a quarter circle, growing with the square root of the radius: r = 60 gives
// sqrt(25) * 1.5708 = 7.85, so 8. The result stays within 2 to 24.
uint32_t corner_segments(float r) {
  const uint32_t n = num::sat_cast<uint32_t>(std::ceil(std::sqrt(r / 2.4f) * 1.5707964f));
  return std::clamp<uint32_t>(n, 2, 24);
}

std::vector<Vec2> rounded_rect_polygon(const Rect& rect, float r, uint32_t n) {
  std::vector<Vec2> out;
  rounded_rect_polygon(rect, r, n, out);
  return out;
}

// Replaces the contents of out with n + 1 points per corner, starting at the top of the top-right
// arc and going clockwise with y down. The first point is not repeated at the end. The radius is
// limited to half of each side: 100 by 50 with r = 40 uses 25.
void rounded_rect_polygon(const Rect& rect, float r, uint32_t n, std::vector<Vec2>& out) {
  const float rr = num::min(num::min(r, rect.w / 2), rect.h / 2);
  const std::array<Vec2, 4> centres{{{rect.x + rect.w - rr, rect.y + rr},
                                     {rect.x + rect.w - rr, rect.y + rect.h - rr},
                                     {rect.x + rr, rect.y + rect.h - rr},
                                     {rect.x + rr, rect.y + rr}}};
  constexpr float pi = std::numbers::pi_v<float>;
  const std::array<float, 4> starts{-pi / 2, 0, pi / 2, pi};
  out.clear();
  out.reserve(4 * (size_t{n} + 1));
  const float step = n == 0 ? 0.0f : (pi / 2) / static_cast<float>(n);
  for (size_t c = 0; c < 4; ++c) {
    for (uint32_t i = 0; i <= n; ++i) {
      const float phi = starts[c] + static_cast<float>(i) * step;
      out.push_back({centres[c].x + rr * std::cos(phi), centres[c].y + rr * std::sin(phi)});
    }
  }
}

Contours rounded_rect_contours(const Rect& rect, float r) {
  return scene::Path::rounded_rect(rect, r, r).flatten(Transform::identity(), 0.3f);
}

// Contour boundaries are preserved by finishing after each line. A negative value for just one
// factor would reverse the winding.
Contours scale_contours(const Contours& contours, float sx, float sy) {
  Contours out;
  out.reserve(contours.size(), contours.points().size());
  for (auto line : contours) {
    for (const Vec2& p : line) out.push({p.x * sx, p.y * sy});
    out.finish();
  }
  return out;
}

Contours square_contours(const Contours& contours) { return scale_contours(contours, 1, 2); }

}  // namespace gfx::raster
