// Number rules, geometry, colours and the error type of the drawing core.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gfx/color.hpp"
#include "gfx/error.hpp"
#include "gfx/geom.hpp"
#include "gfx/num.hpp"
#include "test_support/nan.hpp"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// If one operand is NaN the other wins, in either position; with std::min the result would depend
// on the argument order. Only two NaNs give NaN.
TEST(Num, MinMaxIgnoreNaN) {
  EXPECT_EQ(gfx::num::min(kNaN, 2.0f), 2.0f);
  EXPECT_EQ(gfx::num::min(2.0f, kNaN), 2.0f);
  EXPECT_EQ(gfx::num::max(kNaN, -3.0f), -3.0f);
  EXPECT_EQ(gfx::num::max(-3.0f, kNaN), -3.0f);
  EXPECT_TRUE(std::isnan(gfx::num::min(kNaN, kNaN)));
  EXPECT_EQ(gfx::num::min(1.0f, 2.0f), 1.0f);
  EXPECT_EQ(gfx::num::max(1.0f, 2.0f), 2.0f);
  EXPECT_EQ(gfx::num::clamp(5.0f, 0.0f, 1.0f), 1.0f);
  // A NaN bound acts as no bound, but a NaN value passes through the clamp, as the next line
  // shows.
  EXPECT_EQ(gfx::num::clamp(0.5f, kNaN, 1.0f), 0.5f);
  EXPECT_TRUE(std::isnan(gfx::num::clamp(kNaN, 0.0f, 1.0f)));
}

TEST(Num, SaturatingConversion) {
  // A plain cast of NaN or an out-of-range float is undefined behaviour in C++; here NaN becomes 0
  // and the rest stops at the type's limits.
  EXPECT_EQ(gfx::num::sat_cast<int32_t>(kNaN), 0);
  EXPECT_EQ(gfx::num::sat_cast<int32_t>(kInf), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(gfx::num::sat_cast<int32_t>(-kInf), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(gfx::num::sat_cast<int32_t>(3e9f), std::numeric_limits<int32_t>::max());
  // The largest float below 2^31, where floats lie 128 apart. It fits, so it must convert exactly
  // and not saturate.
  EXPECT_EQ(gfx::num::sat_cast<int32_t>(2147483520.0f), 2147483520);
  EXPECT_EQ(gfx::num::sat_cast<int32_t>(-2.9f), -2);
  EXPECT_EQ(gfx::num::sat_cast<uint32_t>(-5.0f), 0u);
  EXPECT_EQ(gfx::num::sat_cast<uint32_t>(5e9f), 4294967295u);
  EXPECT_EQ(gfx::num::sat_cast<uint8_t>(255.9f), 255);
  EXPECT_EQ(gfx::num::sat_cast<uint8_t>(300.0f), 255);
  EXPECT_EQ(gfx::num::sat_cast<uint64_t>(1e30f), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(gfx::num::sat_cast<int64_t>(-1e30f), std::numeric_limits<int64_t>::min());
  // 0.5 * 255 = 127.5 is cut to 127, not rounded up.
  EXPECT_EQ(gfx::num::unit_to_byte(0.5f), 127);
  EXPECT_EQ(gfx::num::unit_to_byte(kNaN), 0);
}

TEST(Geom, DebugForms) {
  EXPECT_EQ(fmt::format("{}", gfx::Rect{1, 2.5f, -0.25f, 4}), "Rect { x: 1.0, y: 2.5, w: -0.25, h: 4.0 }");
  EXPECT_EQ(fmt::format("{}", gfx::Vec2{0.1f, kNaN}), "Vec2 { x: 0.1, y: NaN }");
  EXPECT_EQ(gfx::debug_float(1e20f), "1e20");
  EXPECT_EQ(gfx::debug_float(1.5e-7f), "1.5e-7");
  EXPECT_EQ(gfx::debug_float(-kInf), "-inf");
  // The sign of negative zero is kept, and whole numbers keep their ".0".
  EXPECT_EQ(gfx::debug_float(-0.0f), "-0.0");
  EXPECT_EQ(gfx::debug_float(123456.0f), "123456.0");
}

TEST(Geom, TransformNestsInnerFirst) {
  const gfx::Transform outer{2, 0, 0, 3, 10, 20};
  const gfx::Transform inner{0, 1, -1, 0, 1, 2};  // quarter turn, then shift
  const gfx::Transform t = outer.nested(inner);
  for (gfx::Vec2 p : {gfx::Vec2{0, 0}, gfx::Vec2{1, 0}, gfx::Vec2{3, -2}}) {
    // For (3, -2) the inner transform gives (2 + 1, 3 + 2) = (3, 5), and the outer then gives (2 *
    // 3 + 10, 3 * 5 + 20) = (16, 35). Nesting the other way round would give another point.
    EXPECT_EQ(t.apply(p), outer.apply(inner.apply(p)));
  }
  EXPECT_EQ(gfx::Transform::identity().nested(inner), inner);
  EXPECT_TRUE(inner.rotates_or_skews());
  EXPECT_FALSE(outer.rotates_or_skews());
  EXPECT_EQ((gfx::Transform{1, 0, 0, 1, 0, 0}.apply({2, 3})), (gfx::Vec2{2, 3}));
}

TEST(Color, ToColorref) {
  // Red is the lowest byte: 1.2 clamps to FF, 0.5 becomes 7F, -1 becomes 0, and alpha is left out.
  EXPECT_EQ((gfx::Color{1.2f, 0.5f, -1, 0.3f}.to_colorref()), 0x00007FFFu);
  EXPECT_EQ((gfx::Color{0, 0, 1, 1}.to_colorref()), 0x00FF0000u);
  EXPECT_EQ((gfx::Color{kNaN, 1, kNaN, 1}.to_colorref()), 0x0000FF00u);
  // The opposite byte order to a colorref: red is the high byte here.
  EXPECT_EQ((gfx::Color{1, 0.5f, 0, 1}.to_xrgb()), 0x00FF7F00u);
}

TEST(Color, BlendOver) {
  const gfx::Color base{0, 0, 1, 1};
  EXPECT_EQ(gfx::Color::blend_over({1, 0, 0, 0.25f}, base), (gfx::Color{0.25f, 0, 0.75f, 1}));
  EXPECT_EQ(gfx::Color::blend_over({1, 0, 0, 2}, base), (gfx::Color{1, 0, 0, 1}));
  // The top alpha clamps to 0, so the base colour shows unchanged, but the result is opaque
  // whatever the base's own alpha was.
  EXPECT_EQ(gfx::Color::blend_over({1, 0, 0, -1}, {0, 0, 1, 0.5f}), (gfx::Color{0, 0, 1, 1}));
}

TEST(Error, DisplayTexts) {
  EXPECT_EQ(gfx::Error::invalid_input("x").display(), "invalid input: x");
  EXPECT_EQ(gfx::Error::terminal("no tty").display(), "terminal: no tty");
  EXPECT_EQ(gfx::Error::window("gone").display(), "window: gone");
  EXPECT_EQ(fmt::format("{}", gfx::Error::io("eof")), "io: eof");
  EXPECT_TRUE(gfx::Error::io("eof").is<gfx::Error::Io>());
  // Pins the position of the window error among the kinds; adding a kind before it would break
  // this.
  EXPECT_EQ(gfx::Error::window("a").kind.index(), 2u);
}

}  // namespace
