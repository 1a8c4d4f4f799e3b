/*
 * Builds shapes as lists of path commands and turns those lists into polylines. The shape builders
 * record move, line, cubic and close commands in local coordinates; flattening replays them in
 * order, maps each point through the transform and writes to a Contours. The last point of the
 * open contour acts as the pen position, so command order matters. Curves are divided after
 * mapping, so the tolerance is in output units and a larger scale yields more pieces. Paths can
 * also be blended command by command, and the bounds are taken from the flattened points.
 */
#include "gfx/scene/path.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "gfx/num.hpp"

namespace gfx::scene {
namespace {

// The cubic control-point factor of a quarter circle.
constexpr float kQuarter = 0.5522848f;

using Kind = PathCmd::Kind;

// Pieces of a curve from s to e: ceil(sqrt(manhattan / tol)), 2 to 64. Only
// the chord counts, not the control points.
int curve_pieces(Vec2 s, Vec2 e, float tol) {
  const float manhattan = std::fabs(e.x - s.x) + std::fabs(e.y - s.y);
  // A chord of 30 across and 10 down with tol 0.1 gives sqrt(400) = 20 pieces. A curve that ends
  // where it starts has a zero chord and gets the minimum of 2.
  const int n = num::sat_cast<int32_t>(std::ceil(std::sqrt(manhattan / tol)));
  return std::clamp(n, 2, 64);
}

}  // namespace

// Runs in the same direction as rounded_rect, which falls back to this shape, so the winding does
// not change when a radius reaches zero.
Path Path::rect(const Rect& r) {
  Path p;
  p.cmds.reserve(5);
  p.move_to(r.x, r.y).line_to(r.x + r.w, r.y).line_to(r.x + r.w, r.y + r.h).line_to(r.x, r.y + r.h).close();
  return p;
}

Path Path::rounded_rect(const Rect& r, float rx, float ry) {
  // Each radius is limited to half its side so that opposite arcs cannot overlap, and negative
  // radii become zero.
  rx = num::max(0.0f, num::min(rx, r.w / 2));
  ry = num::max(0.0f, num::min(ry, r.h / 2));
  if (rx <= 0 || ry <= 0) return rect(r);
  const float k = kQuarter;
  const float x = r.x, y = r.y, w = r.w, h = r.h;
  Path p;
  p.cmds.reserve(10);
  p.move_to(x + rx, y).line_to(x + w - rx, y);
  // Control points sit k radii from the arc's ends along the tangents. With x = 0, y = 0, w = 100
  // and both radii 10, the arc leaves (90, 0) with controls near (95.5, 0) and (100, 4.5) and ends
  // at (100, 10).
  p.cubic_to(x + w - rx + k * rx, y, x + w, y + ry - k * ry, x + w, y + ry);
  p.line_to(x + w, y + h - ry);
  p.cubic_to(x + w, y + h - ry + k * ry, x + w - rx + k * rx, y + h, x + w - rx, y + h);
  p.line_to(x + rx, y + h);
  p.cubic_to(x + rx - k * rx, y + h, x, y + h - ry + k * ry, x, y + h - ry);
  p.line_to(x, y + ry);
  p.cubic_to(x, y + ry - k * ry, x + rx - k * rx, y, x + rx, y);
  p.close();
  return p;
}

// Four quarter arcs starting at the rightmost point and heading towards larger y, the same winding
// as rect when the radii are positive. The radii are not clamped here.
Path Path::ellipse(float cx, float cy, float rx, float ry) {
  const float k = kQuarter;
  Path p;
  p.cmds.reserve(6);
  p.move_to(cx + rx, cy);
  p.cubic_to(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  p.cubic_to(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  p.cubic_to(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  p.cubic_to(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  p.close();
  return p;
}

// With no points the path holds just a Close, which adds nothing when flattened with no contour
// open.
Path Path::polygon(std::span<const Vec2> points) {
  Path p;
  p.cmds.reserve(points.size() + 1);
  for (size_t i = 0; i < points.size(); ++i) {
    p.push(i == 0 ? PathCmd::move_to(points[i].x, points[i].y) : PathCmd::line_to(points[i].x, points[i].y));
  }
  p.close();
  return p;
}

Contours Path::flatten(const Transform& t, float tolerance) const {
  Contours out;
  flatten_into(t, tolerance, out);
  return out;
}

// Appends to out rather than replacing it, so several paths can share one Contours. A path that
// does not begin with MoveTo continues whatever contour is still open there.
void Path::flatten_into(const Transform& t, float tolerance, Contours& out) const {
  // The lower limit prevents a division by zero in curve_pieces.
  const float tol = num::max(tolerance, 0.001f);
  auto map = [&t](float x, float y) { return t.apply({x, y}); };
  for (const PathCmd& cmd : cmds) {
    const auto& v = cmd.v;
    switch (cmd.kind) {
      case Kind::MoveTo:
        out.finish();
        out.push(map(v[0], v[1]));
        break;
      case Kind::LineTo:
        out.push(map(v[0], v[1]));
        break;
      case Kind::QuadTo: {
        const Vec2 c = map(v[0], v[1]);
        const Vec2 e = map(v[2], v[3]);
        const bool open = out.open_size() > 0;
        // Without an open contour there is no pen position, so the curve starts at its control
        // point. p0 is copied before extend adds the new points.
        const Vec2 p0 = open ? out.open_back() : c;
        const int n = curve_pieces(open ? p0 : Vec2{0, 0}, e, tol);
        const std::span<Vec2> pts = out.extend(static_cast<size_t>(n));
        // Starts at 1 because p0 is already in the contour when one is open. At i = n the weights
        // are 0, 0 and 1, so the curve lands on e without drift.
        for (int i = 1; i <= n; ++i) {
          const float s = static_cast<float>(i) / static_cast<float>(n);
          const float m = 1.0f - s;
          const float w0 = m * m, w1 = 2.0f * m * s, w2 = s * s;
          pts[i - 1] = {w0 * p0.x + w1 * c.x + w2 * e.x, w0 * p0.y + w1 * c.y + w2 * e.y};
        }
        break;
      }
      case Kind::CubicTo: {
        const Vec2 c1 = map(v[0], v[1]);
        const Vec2 c2 = map(v[2], v[3]);
        const Vec2 e = map(v[4], v[5]);
        const bool open = out.open_size() > 0;
        const Vec2 p0 = open ? out.open_back() : c1;
        const int n = curve_pieces(open ? p0 : Vec2{0, 0}, e, tol);
        const std::span<Vec2> pts = out.extend(static_cast<size_t>(n));
        for (int i = 1; i <= n; ++i) {
          const float s = static_cast<float>(i) / static_cast<float>(n);
          const float m = 1.0f - s;
          // Cubic Bernstein weights, which sum to 1: at s = 0.5 they are 0.125, 0.375, 0.375 and
          // 0.125.
          const float w0 = m * m * m, w1 = 3.0f * m * m * s, w2 = 3.0f * m * s * s, w3 = s * s * s;
          pts[i - 1] = {w0 * p0.x + w1 * c1.x + w2 * c2.x + w3 * e.x,
                        w0 * p0.y + w1 * c1.y + w2 * c2.y + w3 * e.y};
        }
        break;
      }
      case Kind::Close:
        // Repeats the first point but leaves the contour open, so a LineTo that follows without a
        // MoveTo carries on from that point in the same contour.
        if (out.open_size() > 0) out.push(out.open_front());
        break;
    }
  }
  out.finish();
}

Path Path::lerp(const Path& a, const Path& b, float t) {
  // Lists of different length cannot be paired, so the result switches from a to b as a whole at t
  // = 0.5.
  if (a.cmds.size() != b.cmds.size()) return t < 0.5f ? a : b;
  Path out;
  out.cmds.reserve(a.cmds.size());
  for (size_t i = 0; i < a.cmds.size(); ++i) {
    const PathCmd& p = a.cmds[i];
    const PathCmd& q = b.cmds[i];
    // Mismatched kinds switch at the halfway point individually, while their neighbours still
    // blend. Close has no coordinates to blend.
    if (p.kind != q.kind || p.kind == Kind::Close) {
      out.cmds.push_back(t < 0.5f ? p : q);
      continue;
    }
    PathCmd r{p.kind, {}};
    // t is not clamped, so values outside 0 to 1 extrapolate: 10 and 20 give 12.5 at t = 0.25 and
    // 25 at t = 1.5.
    for (size_t j = 0; j < p.arity(); ++j) r.v[j] = p.v[j] + (q.v[j] - p.v[j]) * t;
    out.cmds.push_back(r);
  }
  return out;
}

Rect contours_bounds(const Contours& contours) {
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
  for (const Vec2 p : contours.points()) {
    x0 = num::min(x0, p.x);
    y0 = num::min(y0, p.y);
    x1 = num::max(x1, p.x);
    y1 = num::max(y1, p.y);
  }
  // The limits start inverted, so x0 stays above x1 when there are no points, and an empty set
  // yields a zero rectangle instead of huge values.
  if (x0 > x1) return {0, 0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace gfx::scene
