// SVG path data: commands, numbers, arcs and the error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "gfx/svg.hpp"

namespace gfx::scene {
// Exercises the SVG path reader from single numbers and arc flags up to whole path strings. Tables
// pair each input with the expected Path or the exact error text, and the parse and error helpers
// unwrap the two outcomes. Arc results are checked by segment count and by points within a
// tolerance, since the curves only approximate the ellipse. PrintTo must stay in the namespace of
// Path, where GoogleTest finds it by argument lookup, so that a mismatch prints the commands.
void PrintTo(const Path& p, std::ostream* os) {
  for (const auto& c : p.cmds) {
    *os << static_cast<int>(c.kind);
    for (size_t i = 0; i < c.arity(); ++i) *os << ' ' << c.v[i];
    *os << "; ";
  }
}
}  // namespace gfx::scene

namespace {

using gfx::Vec2;
using gfx::scene::Path;
using gfx::scene::PathCmd;
using Kind = PathCmd::Kind;

// A refused text records a failure but still returns an empty path, so the rest of a table keeps
// running. error() is read only when there is no value.
Path parse(const std::string& text) {
  auto r = gfx::svg::parse_path(text);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error());
  return r ? *r : Path();
}

std::string error(const std::string& text) {
  auto r = gfx::svg::parse_path(text);
  // Success gives a fixed word, so a text that should have failed shows up as a plain string
  // mismatch.
  return r ? "parsed" : r.error();
}

TEST(SvgPath, Commands) {
  struct Case {
    const char* text;
    Path expected;
  };
  // Extra pairs after M become lines, and a second dot starts a new number. S mirrors the last
  // cubic control point about the current point: 2 * (5,5) - (3,4) = (7,6). T does the same after
  // a quad: 2 * (2,0) - (1,1) = (3,-1). With no such curve before them, both use the current point
  // itself. Z returns to the subpath start, so the relative line after it ends at 1 + 2 = 3.
  const Case cases[] = {
      {"M4 12.5l5.5 5.5L20 6.5", Path().move_to(4, 12.5f).line_to(9.5f, 18).line_to(20, 6.5f)},
      {"M0 0 10 0 10 10z", Path().move_to(0, 0).line_to(10, 0).line_to(10, 10).close()},
      {"m1 1 2 2", Path().move_to(1, 1).line_to(3, 3)},
      {"M0,0L10-5", Path().move_to(0, 0).line_to(10, -5)},
      {"M.5.5", Path().move_to(0.5f, 0.5f)},
      {"M1-2", Path().move_to(1, -2)},
      {"M0.5.5.5 1", Path().move_to(0.5f, 0.5f).line_to(0.5f, 1)},
      {"M+1e1 -2E-1", Path().move_to(10, -0.2f)},
      {" \t\n,, M1 1", Path().move_to(1, 1)},
      {"M1\u00a02\u30003\u20284", Path().move_to(1, 2).line_to(3, 4)},
      {"M1 1 H5 h-1 V4 v1", Path().move_to(1, 1).line_to(5, 1).line_to(4, 1).line_to(4, 4).line_to(4, 5)},
      {"M1 1 L5 1 Z l2 0", Path().move_to(1, 1).line_to(5, 1).close().line_to(3, 1)},
      {"M1 1 c1 1 2 2 3 3 1 0 1 0 1 0",
       Path().move_to(1, 1).cubic_to(2, 2, 3, 3, 4, 4).cubic_to(5, 4, 5, 4, 5, 4)},
      {"M0 0 C1 2 3 4 5 5 S9 9 10 10",
       Path().move_to(0, 0).cubic_to(1, 2, 3, 4, 5, 5).cubic_to(7, 6, 9, 9, 10, 10)},
      {"M2 2 S3 3 4 4", Path().move_to(2, 2).cubic_to(2, 2, 3, 3, 4, 4)},
      {"M0 0 Q1 1 2 0 T4 0", Path().move_to(0, 0).quad_to(1, 1, 2, 0).quad_to(3, -1, 4, 0)},
      {"M0 0 Q1 1 2 0 t2 0 t2 0",
       Path().move_to(0, 0).quad_to(1, 1, 2, 0).quad_to(3, -1, 4, 0).quad_to(5, 1, 6, 0)},
      {"M0 0 L1 1 T4 0", Path().move_to(0, 0).line_to(1, 1).quad_to(1, 1, 4, 0)},
      {"M0 0 A0 5 0 0 1 10 0", Path().move_to(0, 0).line_to(10, 0)},
      {"M3 3 A5 5 0 0 1 3 3", Path().move_to(3, 3).line_to(3, 3)},
      {"", Path()},
      {" ,\n\t", Path()},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.expected) << c.text;
}

TEST(SvgPath, Errors) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Positions count from 0 and come after skipped separators: the first 5 following Z is at 7. The
  // quoted text is everything taken as one number, so 1e5e3 is reported whole, and it is empty
  // when no number begins there.
  const Case cases[] = {
      {"10 10", "path data must start with a command, got '1'"},
      {"M0 0 Z 5 5", "unexpected '5' after Z at char 7"},
      {"M0 0 X 1", "unsupported path command 'X'"},
      {"M0", "bad number at char 2: ''"},
      {"M1e 2", "bad number at char 1: '1e'"},
      {"M0 0 L1 #", "bad number at char 8: ''"},
      {"M1e5e3 0", "bad number at char 1: '1e5e3'"},
      {"M1 +-2", "bad number at char 3: '+'"},
      {"M0 0 A5 5 0 2 0 10 0", "expected arc flag, got Some('2')"},
      {"M0 0 A5 5 0 1", "expected arc flag, got None"},
      {"M0 0 A5 5 0 1 '", "expected arc flag, got Some('\\'')"},
      {"M0 0 A5 5 0 1 \x01", "expected arc flag, got Some('\\u{1}')"},
      // Positions count characters, not bytes.
      {"M0 0 é", "bad number at char 5: ''"},
      {"M0 0 Zé", "unexpected 'é' after Z at char 6"},
      {"é", "path data must start with a command, got 'é'"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.error) << c.text;
}

TEST(SvgPath, HalfCircleArc) {
  const Path p = parse("M0 0 A5 5 0 0 1 10 0");
  // A move and two cubics, one for each quarter turn.
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p.cmds[1].kind, Kind::CubicTo);
  EXPECT_EQ(p.cmds[2].kind, Kind::CubicTo);
  // The centre is 5,0, so the first quarter ends at the top of the circle; y grows downwards,
  // hence -5.
  EXPECT_NEAR(p.cmds[1].end().x, 5, 1e-4);
  EXPECT_NEAR(p.cmds[1].end().y, -5, 1e-4);
  EXPECT_NEAR(p.cmds[2].end().x, 10, 1e-4);
  EXPECT_NEAR(p.cmds[2].end().y, 0, 1e-4);
  // First control point leaves the start upwards (tangent of the sweep).
  EXPECT_NEAR(p.cmds[1].v[0], 0, 1e-4);
  // 0.5522848 is 4/3 * tan(pi/8), the usual handle length for a quarter circle of radius 1; times
  // 5 it is about 2.76.
  EXPECT_NEAR(p.cmds[1].v[1], -5 * 0.5522848f, 1e-3);

  // The other sweep bulges downwards.
  const Path down = parse("M0 0 A5 5 0 0 0 10 0");
  EXPECT_NEAR(down.cmds[1].end().y, 5, 1e-4);
}

TEST(SvgPath, ArcRadiiScaleUpToTheChord) {
  // rx = ry = 1 cannot span 10 cells: scaled to radius 5, a half circle.
  const Path p = parse("M0 0 A1 1 0 0 1 10 0 l1 0");
  // The move, two cubics for the half circle and the final line.
  ASSERT_EQ(p.size(), 4u);
  EXPECT_NEAR(p.cmds[1].end().y, -5, 1e-4);
  // The current point afterwards is the arc's end itself.
  EXPECT_EQ(p.cmds[3], PathCmd::line_to(11, 0));
}

TEST(SvgPath, ArcsWithFlagsPackedAndLargeSweep) {
  // After the rotation 0, the run 1110 reads as flag 1, flag 1 and then the number 10. Reading the
  // flags as ordinary numbers would swallow all four digits.
  const Path p = parse("M0 0a5 5 0 1110 0");
  ASSERT_EQ(p.size(), 3u);  // half circle: large and sweep both read from "11"
  EXPECT_NEAR(p.cmds[2].end().x, 10, 1e-4);

  // A three-quarter arc takes three quarter-turn segments.
  const Path large = parse("M5 0 A5 5 0 1 1 0 5");
  // One move and three cubics; without the large flag the same ends would need only a quarter
  // turn.
  EXPECT_EQ(large.size(), 4u);
  // Rotated radii: every segment end lies on the rotated ellipse.
  const Path rotated = parse("M0 0 A10 5 90 0 1 0 10");
  ASSERT_GE(rotated.size(), 2u);
  EXPECT_NEAR(rotated.cmds.back().end().x, 0, 1e-3);
  EXPECT_NEAR(rotated.cmds.back().end().y, 10, 1e-3);
}

TEST(SvgPath, ReadNumberAndFlag) {
  const std::u32string s = U"  -1.5e+2x";
  auto n = gfx::svg::read_number(s, 0);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->first, -150);
  // The second value is the index just past the number: two spaces and seven characters lead to 9,
  // where the x stands.
  EXPECT_EQ(n->second, 9u);
  const std::u32string f = U" ,1 0";
  auto flag = gfx::svg::read_flag(f, 0);
  ASSERT_TRUE(flag);
  EXPECT_TRUE(flag->first);
  // Reading stops after the single digit at index 2, which is what lets flags be packed together.
  EXPECT_EQ(flag->second, 3u);
}

TEST(SvgPath, ParseFloatGrammar) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // An empty value means the text must be refused.
  struct Case {
    const char* text;
    std::optional<float> value;
  };
  // Overflow gives infinity and underflow gives zero, neither an error. The 39-digit number lies
  // exactly halfway between the largest float and the next step, and the tie rounds to infinity.
  // The whole text must be used up, so surrounding spaces, a trailing dot or a bare exponent are
  // refused, as are inf, nan and hex.
  const Case cases[] = {
      {"1", 1},      {"+1", 1},         {"-1", -1},
      {"1.", 1},     {".5", 0.5f},      {"+.5", 0.5f},
      {"5.e1", 50},  {"1e-2", 0.01f},   {"1E+2", 100},
      {"-0", -0.0f}, {"1e50", kInf},    {"-1e50", -kInf},
      {"1e-50", 0},  {"0.0000e999", 0}, {"1e999999999999", kInf},
      {"1e-46", 0},  {"1e-45", 1e-45f}, {"340282356779733661637539395458142568448", kInf},
      {"", {}},      {".", {}},         {"+", {}},
      {"-", {}},     {"e5", {}},        {"1e", {}},
      {"1e+", {}},   {"1.5.", {}},      {"++1", {}},
      {"+-1", {}},   {"inf", {}},       {"nan", {}},
      {"0x10", {}},  {" 1", {}},        {"1 ", {}},
  };
  for (const auto& c : cases) {
    const auto v = gfx::svg::parse_float(c.text);
    ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
    if (v) {
      EXPECT_EQ(*v, *c.value) << c.text;
      // -0.0f equals 0 in the check above, so the sign is compared separately.
      EXPECT_EQ(std::signbit(*v), std::signbit(*c.value)) << c.text;
    }
  }
}

TEST(SvgPath, InvalidUtf8ReadsAsReplacement) {
  // The bad byte counts as one character, the replacement character, which is why the next check
  // expects its three UTF-8 bytes in the message.
  EXPECT_EQ(error("M0 0 \xff"), "bad number at char 5: ''");
  EXPECT_EQ(error("\xff"), "path data must start with a command, got '\xEF\xBF\xBD'");
}

}  // namespace
