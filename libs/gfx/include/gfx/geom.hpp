#pragma once
// Plain geometry of the drawing core, in character cells: x counts columns,
// y counts rows, and a text size of 1.0 is one row. Nothing here knows about
// pixels.
//
// Equality is floating-point equality field by field: 0 equals -0 and a NaN
// equals nothing, not even itself.

#include <fmt/format.h>

#include <string>

namespace gfx {

// A point or a displacement.
struct Vec2 {
  float x = 0;
  float y = 0;

  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  constexpr bool operator==(const Vec2&) const = default;
};

// An axis-aligned rectangle: top-left corner and size. No invariant: the size
// may be zero, negative or NaN, and every consumer copes.
struct Rect {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;

  constexpr float right() const { return x + w; }
  constexpr float bottom() const { return y + h; }
  constexpr Vec2 origin() const { return {x, y}; }
  constexpr Rect translated(float dx, float dy) const { return {x + dx, y + dy, w, h}; }
  // Half-open on the right and bottom edges; false for NaN.
  constexpr bool contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  constexpr bool operator==(const Rect&) const = default;
};

// An affine map [a, b, c, d, tx, ty]: (x, y) -> (a·x + c·y + tx, b·x + d·y + ty).
struct Transform {
  float a = 1;
  float b = 0;
  float c = 0;
  float d = 1;
  float tx = 0;
  float ty = 0;

  static constexpr Transform identity() { return {}; }
  static constexpr Transform translate(float dx, float dy) { return {1, 0, 0, 1, dx, dy}; }
  static constexpr Transform scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }

  constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

  // The effective transform when `inner` is pushed inside this one: `inner`
  // applies first, this one second.
  constexpr Transform nested(const Transform& inner) const {
    return {a * inner.a + c * inner.b, b * inner.a + d * inner.b,        a * inner.c + c * inner.d,
            b * inner.c + d * inner.d, a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
  }

  // Rotating or skewing transforms take the slower paths of the resolve walk.
  constexpr bool rotates_or_skews() const { return b != 0 || c != 0; }

  constexpr bool operator==(const Transform&) const = default;
};

// Appends the debug form of a float: the shortest text that reads back to the
// same value, always with a fraction or an exponent ("1.0", "0.25", "1e20",
// "1.5e-7"), "NaN", "inf" and "-inf".
void append_debug_float(std::string& out, float v);
std::string debug_float(float v);

}  // namespace gfx

// Debug forms: Vec2 { x: 1.0, y: 2.0 } and Rect { x: 0.0, y: 0.0, w: 4.0, h: 2.0 }.
// The bodies live in one source, so that a source formatting these compiles
// none of fmt's formatting engine.
template <>
struct fmt::formatter<gfx::Vec2> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const gfx::Vec2& v, fmt::format_context& ctx) const;
};

template <>
struct fmt::formatter<gfx::Rect> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const gfx::Rect& r, fmt::format_context& ctx) const;
};

template <>
struct fmt::formatter<gfx::Transform> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const gfx::Transform& t, fmt::format_context& ctx) const;
};
