/*
 * Turns a laid-out tree of math boxes into polygons appended to the caller's list. draw_box walks
 * the tree, adding each child's offset to its parent's top-left corner, and handles a leaf in one
 * of three ways: a plain rectangle, font outlines scaled and moved by place_contours, or centre
 * lines that a stroke routine widens into outlines. Output coordinates are absolute with y growing
 * downward, so what stands above a baseline has the smaller y. Nothing is kept between calls, and
 * polygons already in the list are left as they are.
 */
#include "ui_components/math/draw.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gfx/raster/stroke.hpp"
#include "gfx/scene/path.hpp"

namespace ui_components::math::draw {

namespace {

using gfx::Vec2;
using gfx::scene::Path;
using layout::MathBox;
using layout::ShapeKind;

// Floor for lengths used as divisors, so that coincident points do not divide by zero.
constexpr float eps = 1.1920929e-7f;
// Shapes are built at their final size and flattened under the identity transform, so this is
// measured in output units and does not grow with the shape.
constexpr float tolerance = 0.005f;

// Reverses the points when the shoelace sum is negative. Both stroke routines use it, so their
// outlines wind the same way as the rectangle drawn for a Rule, whose sum is twice its area.
void orient(Polygon& p) {
  if (p.size() > 1 && shoelace(p) < 0) std::ranges::reverse(p);
}

// The polyline of a path (one per move), flattened at the drawing tolerance.
void flatten_points(const Path& path, std::vector<Polyline>& out) {
  const gfx::scene::Contours c = path.flatten(gfx::Transform::identity(), tolerance);
  for (const auto line : c) out.emplace_back(line.begin(), line.end());
}

// The unit vector a quarter turn from d: (3, 0) gives (0, 1). A zero d gives a zero vector,
// because the length is floored at eps.
Vec2 left_normal(Vec2 d) {
  const float len = std::max(std::sqrt(d.x * d.x + d.y * d.y), eps);
  return {-d.y / len, d.x / len};
}

Vec2 vertex_normal(const Polyline& p, std::size_t i) {
  const bool has_in = i > 0, has_out = i + 1 < p.size();
  const Vec2 in = has_in ? left_normal(p[i] - p[i - 1]) : Vec2{};
  const Vec2 out = has_out ? left_normal(p[i + 1] - p[i]) : Vec2{};
  const Vec2 fallback = has_in ? in : out;
  Vec2 v = !has_in ? out : !has_out ? in : Vec2{(in.x + out.x) / 2, (in.y + out.y) / 2};
  const float k = std::sqrt(v.x * v.x + v.y * v.y);
  // At a near reversal the two normals almost cancel and their mean has no useful direction, so
  // the incoming normal is used instead.
  if (k < 0.4f) return fallback;
  // One factor of 1/k makes the mean a unit vector; the other is the miter length, capped at 2 so
  // that sharp corners do not grow long spikes.
  const float m = std::min(1 / k, 2.0f) / k;
  return {v.x * m, v.y * m};
}

enum class Profile { RadicalFirst, RadicalRest, Delimiter };

// Widens each centre line into one closed polygon whose width follows a sine profile over its arc
// length. For a radical the order of the lines matters: the first used line gets the opening half
// of the profile and the later ones the closing half.
void stroke_tapered(const std::vector<Polyline>& lines, float t, bool radical, Polygons& out) {
  bool first = true;
  for (const Polyline& p : lines) {
    if (p.size() < 2) continue;
    const Profile profile = !radical ? Profile::Delimiter
                            : first  ? Profile::RadicalFirst
                                     : Profile::RadicalRest;
    first = false;
    std::vector<float> s(p.size(), 0.0f);
    for (std::size_t i = 1; i < p.size(); ++i) {
      const Vec2 d = p[i] - p[i - 1];
      s[i] = s[i - 1] + std::sqrt(d.x * d.x + d.y * d.y);
    }
    // A line of no length is dropped, since the position u along it would divide by zero.
    const float L = s.back();
    if (L <= eps) continue;
    Polygon left, right;
    left.reserve(p.size() * 2);
    right.reserve(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
      const float u = s[i] / L;
      constexpr float pi = std::numbers::pi_v<float>;
      float prof = 0;
      switch (profile) {
        case Profile::RadicalFirst:
          // Runs from 0.75 t at the start to about 1.59 t at the end. RadicalRest starts from the
          // same 0.55, so the two strokes meet at equal width and then narrow to 0.75 t.
          prof = std::sin(pi * (0.55f * u)) * 0.85f + 0.75f;
          break;
        case Profile::RadicalRest:
          prof = std::sin(pi * (0.55f + 0.45f * u)) * 0.85f + 0.75f;
          break;
        case Profile::Delimiter:
          // 0.6 t at both tips and 1.6 t in the middle.
          prof = std::sin(pi * u) + 0.6f;
          break;
      }
      // The full width is kept to at least 0.015, then halved because each side is offset
      // separately.
      const float hw = std::max(prof * t, 0.015f) * 0.5f;
      const Vec2 n = vertex_normal(p, i);
      left.push_back({p[i].x + hw * n.x, p[i].y + hw * n.y});
      right.push_back({p[i].x - hw * n.x, p[i].y - hw * n.y});
    }
    // Going out along the left edge and back along the right one makes a single ring.
    left.insert(left.end(), right.rbegin(), right.rend());
    orient(left);
    out.push_back(std::move(left));
  }
}

// Centre lines of a shape in its w by h box.
Path integral_path(float w, float h) {
  return Path()
      .move_to(0.95f * w, 0.1f * h)
      .cubic_to(0.92f * w, 0.02f * h, 0.72f * w, 0, 0.62f * w, 0.06f * h)
      .cubic_to(0.52f * w, 0.13f * h, 0.55f * w, 0.3f * h, 0.53f * w, 0.5f * h)
      .cubic_to(0.51f * w, 0.7f * h, 0.5f * w, 0.85f * h, 0.4f * w, 0.94f * h)
      .cubic_to(0.3f * w, 1.01f * h, 0.09f * w, 0.99f * h, 0.05f * w, 0.9f * h);
}

// Builds centre lines in the box's own coordinates, with (0, 0) at its top left, then mirrors,
// moves and strokes them. The stroke routine is chosen by `tapered`.
void draw_shape(const MathBox& b, float x, float y, Polygons& out) {
  const float w = b.width, h = b.height, t = b.thickness;
  std::vector<Polyline> lines;
  const auto poly = [&](std::initializer_list<Vec2> pts) { lines.emplace_back(pts); };
  bool mirror = false, tapered = false;
  switch (b.shape) {
    case ShapeKind::Radical:
      tapered = true;
      flatten_points(Path()
                         .move_to(0, 0.6f * h)
                         .cubic_to(0.06f * w, 0.55f * h, 0.16f * w, 0.52f * h, 0.24f * w, 0.56f * h)
                         .cubic_to(0.36f * w, 0.63f * h, 0.5f * w, 0.85f * h, 0.6f * w, h),
                     lines);
      // This stroke starts at (0.6 w, h), where the first one ends, and must be added second to
      // get the matching width profile.
      flatten_points(Path()
                         .move_to(0.6f * w, h)
                         .line_to(0.86f * w, 0.16f * h)
                         .cubic_to(0.89f * w, 0.06f * h, 0.93f * w, 0.02f * h, w, 0.02f * h),
                     lines);
      break;
    case ShapeKind::Integral:
      flatten_points(integral_path(w, h), lines);
      break;
    case ShapeKind::ContourIntegral: {
      flatten_points(integral_path(w, h), lines);
      Polyline oval;
      // Step 24 comes back to the starting angle, so the 25 points close the oval.
      for (int i = 0; i <= 24; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / 24;
        oval.push_back({0.5f * w + 0.34f * w * std::cos(a), 0.5f * h + 0.11f * h * std::sin(a)});
      }
      lines.push_back(std::move(oval));
      break;
    }
    case ShapeKind::Sum:
      poly({{w, 0.1f * h}, {w, 0}, {0, 0}, {0.55f * w, 0.5f * h}, {0, h}, {w, h}, {w, 0.9f * h}});
      break;
    case ShapeKind::Product:
      poly({{0, 0}, {w, 0}});
      poly({{0.15f * w, 0}, {0.15f * w, h}});
      poly({{0.85f * w, 0}, {0.85f * w, h}});
      break;
    case ShapeKind::Paren:
      mirror = tapered = true;
      flatten_points(
          Path().move_to(w, 0.015f * h).cubic_to(0.1f * w, 0.18f * h, 0.1f * w, 0.82f * h, w, 0.985f * h),
          lines);
      break;
    case ShapeKind::Bracket:
      mirror = true;
      poly({{0.85f * w, 0}, {0.15f * w, 0}, {0.15f * w, h}, {0.85f * w, h}});
      break;
    case ShapeKind::Brace:
      mirror = tapered = true;
      flatten_points(Path()
                         .move_to(0.9f * w, 0.015f * h)
                         .cubic_to(0.45f * w, 0.02f * h, 0.45f * w, 0.12f * h, 0.45f * w, 0.2f * h)
                         .line_to(0.45f * w, 0.42f * h)
                         .cubic_to(0.45f * w, 0.47f * h, 0.15f * w, 0.5f * h, 0.05f * w, 0.5f * h)
                         .cubic_to(0.15f * w, 0.5f * h, 0.45f * w, 0.53f * h, 0.45f * w, 0.58f * h)
                         .line_to(0.45f * w, 0.8f * h)
                         .cubic_to(0.45f * w, 0.88f * h, 0.45f * w, 0.98f * h, 0.9f * w, 0.985f * h),
                     lines);
      break;
    case ShapeKind::Floor:
      mirror = true;
      poly({{0.2f * w, 0}, {0.2f * w, h}, {0.85f * w, h}});
      break;
    case ShapeKind::Ceil:
      mirror = true;
      poly({{0.85f * w, 0}, {0.2f * w, 0}, {0.2f * w, h}});
      break;
    case ShapeKind::Bar:
      poly({{0.5f * w, 0}, {0.5f * w, h}});
      break;
    case ShapeKind::DoubleBar:
      poly({{0.3f * w, 0}, {0.3f * w, h}});
      poly({{0.7f * w, 0}, {0.7f * w, h}});
      break;
  }
  // Delimiters are described in their left form. Side 1 reflects x to w - x, so a bracket's spine
  // at 0.15 w moves to 0.85 w.
  const bool flip = mirror && b.side == 1;
  for (Polyline& l : lines)
    for (Vec2& p : l) p = {x + (flip ? w - p.x : p.x), y + p.y};
  if (tapered) {
    stroke_tapered(lines, t, b.shape == ShapeKind::Radical, out);
  } else {
    stroke_uniform(lines, t, out);
  }
}

}  // namespace

// Twice the signed area; the modulo joins the last point to the first. With y downward, (0,0),
// (1,0), (1,1), (0,1) gives +2.
float shoelace(std::span<const gfx::Vec2> p) {
  float sum = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Vec2 a = p[i], b = p[(i + 1) % p.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

// Contours of two points or fewer enclose nothing and are skipped. The others keep their point
// order, so inner contours that run against the outer ones still do.
void place_contours(const std::vector<font::Contour>& contours, float x, float y, float scale, float slant,
                    Polygons& out) {
  for (const font::Contour& c : contours) {
    if (c.size() <= 2) continue;
    Polygon p;
    p.reserve(c.size());
    // Outline y is negative above the baseline, so a positive slant leans the tops to the right:
    // at slant 0.21 a point with y = -0.7 moves by 0.147 before scaling.
    for (const Vec2 q : c) p.push_back({x + scale * (q.x - slant * q.y), y + scale * q.y});
    out.push_back(std::move(p));
  }
}

void stroke_uniform(const std::vector<Polyline>& polylines, float width, Polygons& out) {
  gfx::scene::Contours in;
  for (const Polyline& l : polylines) in.add(l);
  // The floor of 0.02 keeps strokes of very small formulas from vanishing.
  const gfx::scene::Contours outline = gfx::raster::stroke_polylines(in, std::max(width, 0.02f));
  for (const auto poly : outline) {
    Polygon p(poly.begin(), poly.end());
    // Polygons close implicitly: no repeated first point.
    if (p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
    orient(p);
    out.push_back(std::move(p));
  }
}

// (x, y) is the top-left corner of the box, not its baseline; each kind adds its own baseline
// offset where it needs one.
void draw_box(const MathBox& box, float x, float y, Polygons& out) {
  switch (box.kind) {
    case MathBox::Composite:
      for (const layout::PlacedBox& c : box.children) draw_box(c.box, x + c.dx, y + c.dy, out);
      break;
    case MathBox::Rule:
      out.push_back({{x, y}, {x + box.width, y}, {x + box.width, y + box.height}, {x, y + box.height}});
      break;
    case MathBox::Variant:
      // A variant whose outline cannot be obtained draws nothing.
      if (const font::OutlineRef o = font::glyph_outline(box.glyph))
        place_contours(o->contours, x, y + box.origin_y, box.scale, 0, out);
      break;
    case MathBox::Glyphs: {
      const float Y = y + box.baseline;
      // A missing glyph draws a stroked box. Every box of one size has the
      // same outline: it is stroked once at the origin and moved into place.
      float box_size = -1;
      Polygons box_outline;
      for (const layout::PlacedGlyph& g : box.glyphs) {
        if (g.ch == U' ') continue;
        const float gx = x + g.x, s = g.size;
        if (const auto found = font::glyph_for_char(g.ch, g.italic)) {
          place_contours(found->first->contours, gx, Y, s, found->second ? 0.21f : 0.0f, out);
        } else {
          // Starting from -1 makes the first missing glyph build the outline; later ones rebuild
          // it when the size changes.
          if (s != box_size) {
            const std::vector<Polyline> box_line{
                {{0, -0.6f * s}, {0.5f * s, -0.6f * s}, {0.5f * s, 0}, {0, 0}, {0, -0.6f * s}}};
            box_outline.clear();
            stroke_uniform(box_line, 0.05f * s + 0.012f, box_outline);
            box_size = s;
          }
          // The box covers 0.1 to 0.6 of the size, ending where the 0.6 advance that font.cpp
          // gives a missing glyph ends.
          const float L = gx + 0.1f * s;
          for (const Polygon& p : box_outline) {
            Polygon& placed = out.emplace_back();
            placed.reserve(p.size());
            for (const Vec2 q : p) placed.push_back({L + q.x, Y + q.y});
          }
        }
      }
      break;
    }
    case MathBox::Shape:
      draw_shape(box, x, y, out);
      break;
  }
}

}  // namespace ui_components::math::draw
