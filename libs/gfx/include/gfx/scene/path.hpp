#pragma once
// Vector paths in scene units (cells), their stroke description and their
// flattening into polylines ("contours") under an affine transform.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "gfx/color.hpp"
#include "gfx/geom.hpp"

namespace gfx::scene {

// One drawing command: a kind and up to six coordinates. Coordinates that the
// kind does not use mean nothing and never take part in comparison or
// interpolation.
struct PathCmd {
  enum class Kind : uint32_t { MoveTo, LineTo, QuadTo, CubicTo, Close };

  Kind kind = Kind::Close;
  std::array<float, 6> v{};

  static constexpr PathCmd move_to(float x, float y) { return {Kind::MoveTo, {x, y}}; }
  static constexpr PathCmd line_to(float x, float y) { return {Kind::LineTo, {x, y}}; }
  static constexpr PathCmd quad_to(float cx, float cy, float x, float y) {
    return {Kind::QuadTo, {cx, cy, x, y}};
  }
  static constexpr PathCmd cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    return {Kind::CubicTo, {c1x, c1y, c2x, c2y, x, y}};
  }
  static constexpr PathCmd close() { return {Kind::Close, {}}; }

  // How many coordinates the kind uses: 2, 2, 4, 6 or 0.
  static constexpr size_t arity(Kind k) {
    constexpr size_t n[] = {2, 2, 4, 6, 0};
    return n[static_cast<uint32_t>(k)];
  }
  constexpr size_t arity() const { return arity(kind); }

  // The end point of a move, line or curve.
  constexpr Vec2 end() const {
    const size_t n = arity();
    return n ? Vec2{v[n - 2], v[n - 1]} : Vec2{};
  }

  // Same kind and equal used coordinates (floating-point equality).
  friend constexpr bool operator==(const PathCmd& a, const PathCmd& b) {
    if (a.kind != b.kind) return false;
    const size_t n = a.arity();
    for (size_t i = 0; i < n; ++i) {
      if (!(a.v[i] == b.v[i])) return false;
    }
    return true;
  }
};

// Polylines, the result of flattening: stored as one point list with the end
// index of each polyline, so that flattening into a reused value allocates
// nothing once it has grown. Every finished polyline holds at least two points;
// a closed one repeats its first point at the end.
//
// Building: push() appends to the open polyline, finish() keeps it when it
// has two or more points and drops it otherwise.
class Contours {
 public:
  using Polyline = std::span<const Vec2>;

  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  Polyline operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return {pts_.data() + begin, ends_[i] - begin};
  }
  // Every point of the finished polylines, in order.
  std::span<const Vec2> points() const { return {pts_.data(), finished_points()}; }

  void clear() {
    pts_.clear();
    ends_.clear();
  }
  // Points the storage holds without growing.
  size_t point_capacity() const { return pts_.capacity(); }
  void reserve(size_t polylines, size_t points) {
    ends_.reserve(polylines);
    pts_.reserve(points);
  }

  void push(Vec2 p) { pts_.push_back(p); }
  // Appends n points to the open polyline and returns them for writing.
  std::span<Vec2> extend(size_t n) {
    const size_t at = pts_.size();
    pts_.resize(at + n);
    return {pts_.data() + at, n};
  }
  size_t open_size() const { return pts_.size() - finished_points(); }
  Vec2 open_front() const { return pts_[finished_points()]; }
  Vec2 open_back() const { return pts_.back(); }
  void finish() {
    if (open_size() >= 2) {
      ends_.push_back(pts_.size());
    } else {
      pts_.resize(finished_points());
    }
  }
  // Appends a whole polyline (dropped when it has fewer than two points).
  void add(std::span<const Vec2> polyline) {
    finish();
    pts_.insert(pts_.end(), polyline.begin(), polyline.end());
    finish();
  }

  class iterator {
   public:
    using value_type = Polyline;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const Contours* c, size_t i) : c_(c), i_(i) {}
    Polyline operator*() const { return (*c_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator t = *this;
      ++i_;
      return t;
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const Contours* c_ = nullptr;
    size_t i_ = 0;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  size_t finished_points() const { return ends_.empty() ? 0 : ends_.back(); }

  std::vector<Vec2> pts_;
  std::vector<size_t> ends_;
};

// An owned list of commands in drawing order. Any sequence is valid;
// flattening defines what each one yields.
struct Path {
  std::vector<PathCmd> cmds;

  // Builders append one command and return the path, so that calls chain:
  // Path().move_to(0, 0).line_to(4, 0).close().
  Path& move_to(float x, float y) & { return push(PathCmd::move_to(x, y)); }
  Path& line_to(float x, float y) & { return push(PathCmd::line_to(x, y)); }
  Path& quad_to(float cx, float cy, float x, float y) & { return push(PathCmd::quad_to(cx, cy, x, y)); }
  Path& cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) & {
    return push(PathCmd::cubic_to(c1x, c1y, c2x, c2y, x, y));
  }
  Path& close() & { return push(PathCmd::close()); }
  Path&& move_to(float x, float y) && { return std::move(move_to(x, y)); }
  Path&& line_to(float x, float y) && { return std::move(line_to(x, y)); }
  Path&& quad_to(float cx, float cy, float x, float y) && { return std::move(quad_to(cx, cy, x, y)); }
  Path&& cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) && {
    return std::move(cubic_to(c1x, c1y, c2x, c2y, x, y));
  }
  Path&& close() && { return std::move(close()); }

  Path& push(const PathCmd& c) & {
    cmds.push_back(c);
    return *this;
  }

  size_t size() const { return cmds.size(); }
  bool empty() const { return cmds.empty(); }

  // Shapes. The rectangle is 5 commands; the rounded rectangle 10 (radii
  // limited to half the side, the plain rectangle when one is not positive);
  // the ellipse a move, four quarter cubics and a close.
  static Path rect(const Rect& r);
  static Path rounded_rect(const Rect& r, float rx, float ry);
  static Path ellipse(float cx, float cy, float rx, float ry);
  static Path circle(float cx, float cy, float r) { return ellipse(cx, cy, r, r); }
  // A move to the first point, a line to each further one, then a close
  // (also for no points at all).
  static Path polygon(std::span<const Vec2> points);

  // The polylines of the path mapped through `t`, with curves cut into 2 to
  // 64 pieces by `tolerance` (in output units; at least 0.001).
  Contours flatten(const Transform& t, float tolerance) const;
  // The same, appended to `out` (which must have no open polyline).
  void flatten_into(const Transform& t, float tolerance, Contours& out) const;

  // The path between a (t = 0) and b (t = 1), command by command.
  static Path lerp(const Path& a, const Path& b, float t);

  // Same length and pairwise equal commands.
  bool operator==(const Path&) const = default;
};

// The component-wise bounds of every point; NaN coordinates are skipped;
// Rect(0, 0, 0, 0) when there is no point.
Rect contours_bounds(const Contours& contours);

enum class LineCap : uint8_t { Butt, Square, Round };

// How a path item is outlined. Widths, dash lengths and the dash offset are in
// cell widths, measured in the square stroking space.
struct Stroke {
  // Alternating on and off lengths, starting with on; empty means solid.
  std::vector<float> dash;
  Color color;
  float width = 1;
  // Distance into the dash pattern at which each polyline starts.
  float dash_offset = 0;
  LineCap cap = LineCap::Square;

  // A solid line: no dashes, offset 0, square caps.
  static Stroke solid(Color color, float width) { return {{}, color, width, 0, LineCap::Square}; }

  bool operator==(const Stroke&) const = default;
};

}  // namespace gfx::scene
