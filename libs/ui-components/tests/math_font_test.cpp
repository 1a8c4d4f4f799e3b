/*
 * Checks the math font layer: mapping characters to glyphs, advances, outlines, taller delimiter
 * variants and the outline cache. Most tests read the real face through face() and compare results
 * in em. Others feed hand-made curves or table bytes, so that limits can be hit exactly. The
 * disabled face and the cache belong to a thread, so tests that depend on either run on a fresh
 * one and leave the other tests undisturbed.
 */
#include "ui_components/math/font.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "math_fixture.hpp"

namespace mf = ui_components::math::font;

namespace {

// Aborts instead of using ASSERT, which returns without a value and so cannot be used in a
// function that returns a reference.
const mf::MathFont& face() {
  const mf::MathFont* f = mf::math_face();
  if (f == nullptr) std::abort();
  return *f;
}

TEST(MathFont, EmbeddedFaceHasMathData) {
  const mf::MathFont& f = face();
  EXPECT_EQ(f.units_per_em, 1000.0f);
  EXPECT_GT(f.glyph_count, 1000u);
  EXPECT_EQ(mf::math_face(), &f);  // created once
  // Covers the letters, Greek, and the stretchy delimiters with variants.
  for (const char32_t c : {U'x', U'α', U'∑', U'∫', U'√', U'(', U'⟨'})
    EXPECT_TRUE(mf::glyph_id(f, c)) << int(c);
  const auto paren = mf::vertical_variant(U'(', 2.5f);
  ASSERT_TRUE(paren);
  // The variant found must be at least as tall as requested, with a little slack for rounding. An
  // ascent between zero and the height means that it reaches both above and below the baseline.
  EXPECT_GE(paren->height + 0.001f, 2.5f);
  EXPECT_GT(paren->ascent, 0.0f);
  EXPECT_LT(paren->ascent, paren->height);
}

TEST(MathFont, CodePointsOutsideUnicodeHaveNoGlyph) {
  // Both ends of the surrogate range, the first value past the last code point and the largest
  // 32-bit value.
  for (const std::uint32_t c : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu})
    EXPECT_FALSE(mf::glyph_id(face(), c));
  EXPECT_EQ(mf::advance(0xE000, false), 0.6f);  // private use: unmapped
  EXPECT_FALSE(mf::has_glyph(0xE000));
  EXPECT_TRUE(mf::has_glyph(U'x'));
}

TEST(MathFont, ItalicLettersMeasureMathematicalItalic) {
  const mf::MathFont& f = face();
  // Dereferences the lookup unchecked, so it may only be given characters that the face maps.
  const auto adv = [&](std::uint32_t c) { return mf::glyph_advance(f, *mf::glyph_id(f, c)); };
  // Italic h has its own code point, U+210E, because Unicode leaves a gap in the mathematical
  // italic letters there. The others are found by offset: capital A is at 0x1D434, so Z is 25
  // further on.
  EXPECT_EQ(mf::advance('h', true), adv(0x210E));
  EXPECT_EQ(mf::advance('a', true), adv(0x1D44E));
  EXPECT_EQ(mf::advance('Z', true), adv(0x1D434 + 25));
  EXPECT_EQ(mf::advance(U'α', true), adv(0x1D6FC));
  // Digits have no mathematical italic form, so the upright advance is used.
  EXPECT_EQ(mf::advance('1', true), adv('1'));
  EXPECT_NE(mf::advance('f', true), mf::advance('f', false));

  const auto one = mf::glyph_for_char('1', true);
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->second);  // slanted by the drawing
  const auto x = mf::glyph_for_char('x', true);
  ASSERT_TRUE(x);
  EXPECT_FALSE(x->second);
  EXPECT_FALSE(mf::glyph_for_char(0xE000, false));
}

TEST(MathFont, AbsentFaceGivesFallbacks) {
  math_fixture::on_thread_without_font([] {
    EXPECT_EQ(mf::math_face(), nullptr);
    EXPECT_EQ(mf::advance('x', true), 0.6f);
    EXPECT_EQ(mf::advance('x', false), 0.6f);
    // A space counts as present even without a face, since there is nothing to draw for it.
    EXPECT_TRUE(mf::has_glyph(U' '));
    EXPECT_FALSE(mf::has_glyph(U'x'));
    EXPECT_FALSE(mf::glyph_for_char('x', false));
    EXPECT_FALSE(mf::vertical_variant(U'(', 0));
    EXPECT_FALSE(mf::cached_outline(1));
  });
}

TEST(MathFont, GlyphContoursOfSpaceAndOutOfRange) {
  const mf::MathFont& f = face();
  const auto space_id = mf::glyph_id(f, U' ');
  ASSERT_TRUE(space_id);
  const auto space = mf::glyph_contours(f, *space_id);
  // An outline without contours is still a result, distinct from the empty optional given for a
  // glyph id out of range.
  ASSERT_TRUE(space);
  EXPECT_TRUE(space->contours.empty());
  EXPECT_EQ(space->min_x, 0);
  EXPECT_EQ(space->max_y, 0);
  EXPECT_EQ(space->advance, mf::advance(U' ', false));
  // Ids start at zero, so the glyph count is the first invalid one.
  EXPECT_FALSE(mf::glyph_contours(f, static_cast<std::uint16_t>(f.glyph_count)));
}

TEST(MathFont, OutlinesAreClosedWithoutRepeatedPoint) {
  const mf::MathFont& f = face();
  const auto plus = mf::glyph_contours(f, *mf::glyph_id(f, U'+'));
  ASSERT_TRUE(plus);
  ASSERT_FALSE(plus->contours.empty());
  for (const auto& c : plus->contours) {
    ASSERT_GE(c.size(), 3u);
    // The closing edge is implied, so repeating the start point would add an edge of zero length.
    EXPECT_FALSE(c.front().x == c.back().x && c.front().y == c.back().y);
  }
  // y down: the plus sign's centre lies above the baseline.
  EXPECT_LT(plus->min_y + plus->max_y, 0.0f);
  EXPECT_GT(plus->max_x, plus->min_x);
}

TEST(MathFont, ContourCollection) {
  mf::GlyphContours g;
  // Coordinates are divided by the scale and y is flipped, so (500, 700) is stored as (0.5, -0.7).
  g.scale = 1000;
  // A two-point contour is dropped; a triangle closed by returning to its
  // start keeps 3 points.
  g.move_to(0, 0);
  g.line_to(100, 0);
  g.close();
  g.move_to(500, 700);
  g.line_to(600, 700);
  g.line_to(550, 800);
  g.line_to(500, 700);
  g.close();
  ASSERT_EQ(g.contours.size(), 1u);
  ASSERT_EQ(g.contours[0].size(), 3u);
  EXPECT_FLOAT_EQ(g.contours[0][0].x, 0.5f);
  EXPECT_FLOAT_EQ(g.contours[0][0].y, -0.7f);

  struct Case {
    gfx::Vec2 p0, p1, p2;
    std::size_t points;
  };
  // The middle of the curve strays from the chord by half the control point's height: 3 gives 1.5,
  // which still passes as one segment, while 3.1 gives 1.55 and splits once. Only end points are
  // appended, so the number of points equals the number of segments.
  for (const Case& c : {Case{{0, 0}, {2, 0}, {4, 0}, 1},  // control on the chord
                        Case{{0, 0}, {2, 3}, {4, 0}, 1},  // deviation exactly 1.5
                        Case{{0, 0}, {2, 3.1f}, {4, 0}, 2}}) {
    mf::GlyphContours q;
    q.flatten_quad(c.p0, c.p1, c.p2, 0);
    EXPECT_EQ(q.current.size(), c.points) << c.p1.y;
  }
  mf::GlyphContours deep;  // the split depth is bounded
  // A curve this large never gets flat enough, so each branch is halved until the depth limit: ten
  // levels give 2^10 = 1024 segments.
  deep.flatten_cubic({0, 0}, {0, 1e7f}, {1e7f, 1e7f}, {1e7f, 0}, 0);
  EXPECT_EQ(deep.current.size(), 1024u);
}

TEST(MathFont, VerticalVariants) {
  const mf::MathFont& f = face();
  // A minimum height of 0 is met by the first variant, which is the ordinary glyph.
  const auto first = mf::vertical_variant(U'(', 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->glyph, *mf::glyph_id(f, U'('));
  // When no variant is tall enough the result is empty, not the tallest one available.
  EXPECT_FALSE(mf::vertical_variant(U'(', 1000));
  EXPECT_FALSE(mf::vertical_variant(U'x', 0));  // no construction
  // Taller requests pick later, taller variants.
  const auto tall = mf::vertical_variant(U'(', 2);
  ASSERT_TRUE(tall);
  EXPECT_NE(tall->glyph, first->glyph);
  EXPECT_GT(tall->height, first->height);
  const auto integral = mf::vertical_variant(U'∫', 2.1f);
  ASSERT_TRUE(integral);
  EXPECT_GT(integral->italic_correction, 0.0f);
}

// A hand-made MATH table: one vertical construction listing three variants
// of which the third is cut off by the end of the table, and an italics
// correction table placed outside it.
TEST(MathFont, MathTableStopsAtRecordsOutsideTheTable) {
  std::vector<std::uint8_t> t;
  // Font tables store numbers with the high byte first.
  const auto u16 = [&](std::uint16_t v) {
    t.push_back(static_cast<std::uint8_t>(v >> 8));
    t.push_back(static_cast<std::uint8_t>(v));
  };
  u16(1), u16(0), u16(0), u16(10), u16(20);            // header: glyph info at 10, variants at 20
  u16(100), u16(0), u16(0), u16(0), u16(0);            // glyph info: italics far outside; padding
  u16(0), u16(12), u16(0), u16(1), u16(0), u16(18);    // variants: coverage at 32, construction at 38
  u16(1), u16(1), u16(7);                              // coverage format 1: glyph 7
  u16(0), u16(3), u16(7), u16(100), u16(8), u16(200);  // construction: 3 variants
  u16(9);                                              // the third, cut short
  // Created after the last push_back, since growing the vector could move the bytes that data()
  // points to.
  const mf::MathTable table(t.data(), t.size());
  // The table is 52 bytes long and the third record starts at byte 50, so its glyph id fits but
  // its size does not, and only 7 and 8 are returned.
  EXPECT_EQ(table.vertical_variants(7), (std::vector<std::uint16_t>{7, 8}));
  // Glyph 8 is listed as a variant but is not in the coverage, so it has no construction of its
  // own.
  EXPECT_TRUE(table.vertical_variants(8).empty());
  EXPECT_FALSE(table.italics_correction(7));
  // Cutting at byte 36 removes the covered glyph id itself, so the lookup for 7 finds nothing.
  EXPECT_TRUE(mf::MathTable(t.data(), 36).vertical_variants(7).empty());
  EXPECT_TRUE(mf::MathTable().vertical_variants(7).empty());
}

TEST(MathFont, OutlineCacheKeepsAbsenceAndEmptiesWhenFull) {
  // A new thread starts with an empty cache, which the exact sizes below rely on.
  std::thread([] {
    const auto count = static_cast<std::uint16_t>(face().glyph_count);
    EXPECT_FALSE(mf::cached_outline(count));
    // The failed lookup takes up an entry too, so asking again does not add another.
    EXPECT_EQ(mf::outline_cache_size(), 1u);
    EXPECT_FALSE(mf::cached_outline(count));
    EXPECT_EQ(mf::outline_cache_size(), 1u);
    const auto kept = mf::cached_outline(5);
    EXPECT_EQ(mf::cached_outline(5).get(), kept.get());
    // The absent id and glyph 5 already fill two places, so this adds 2046 more and stops exactly
    // at the limit.
    for (std::uint16_t id = 6; mf::outline_cache_size() < 2048; ++id) (void)mf::cached_outline(id);
    EXPECT_EQ(mf::cached_outline(5).get(), kept.get());
    (void)mf::cached_outline(count + 1);  // the 2049th distinct id
    // Going past the limit clears everything before the new id is stored, rather than dropping a
    // single old entry.
    EXPECT_EQ(mf::outline_cache_size(), 1u);
    // Holding kept keeps the old outline alive, so its address cannot be reused and a different
    // pointer proves that a new one was made.
    EXPECT_NE(mf::cached_outline(5).get(), kept.get());  // computed anew
  }).join();
}

}  // namespace
