// The character grid: clipping, boxes, corner merging and the text it
// produces.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "libdiag/canvas.hpp"

namespace {

using libdiag::canvas::Canvas;
constexpr std::uint64_t far = std::numeric_limits<std::uint64_t>::max();

TEST(Canvas, TextTrimsSpacesAndDropsBlankBottomRows) {
  EXPECT_EQ(Canvas(0, 0).to_text(), "");
  EXPECT_EQ(Canvas(0, 5).to_text(), "");
  EXPECT_EQ(Canvas(5, 0).to_text(), "");
  Canvas blank(4, 3);
  blank.put_str(0, 1, "    ");  // written spaces count as untouched
  EXPECT_EQ(blank.to_text(), "");

  Canvas c(5, 4);
  c.put_str(0, 0, "ab");
  c.put_str(2, 2, "cd");
  c.put(4, 1, U'\t');  // only U+0020 is trimmed
  EXPECT_EQ(c.to_text(), "ab\n    \t\n  cd");

  Canvas middle(3, 3);
  middle.put_str(0, 1, "x");
  EXPECT_EQ(middle.to_text(), "\nx");
}

TEST(Canvas, WritesOutsideAreDroppedCellByCell) {
  Canvas c(4, 2);
  c.put_str(2, 0, "wxyz");   // the two that fit
  c.put_str(0, 2, "below");  // nothing
  c.put_str(far, 1, "far");  // nothing
  c.put(4, 1, U'!');
  c.put(0, far, U'!');
  c.hline(1, 1, far, U'-');  // clipped to the row, no wrap into the next
  c.vline(0, 0, far, U'|');
  c.hspan(far - 1, far, 0, U'#');  // starts outside
  c.vspan(3, 1, far, U'#');
  EXPECT_EQ(c.to_text(), "| wx\n|--#");
  EXPECT_EQ(c.at(far, 0), U' ');
  EXPECT_EQ(c.at(0, 0), U'|');
}

TEST(Canvas, SpansTakeBothEndsAndNothingWhenReversed) {
  Canvas c(6, 3);
  c.hspan(1, 3, 0, U'-');
  c.hspan(4, 3, 1, U'-');
  c.vspan(5, 0, 2, U'|');
  c.vspan(0, 2, 1, U'|');
  EXPECT_EQ(c.to_text(), " --- |\n     |\n     |");
}

TEST(Canvas, StringsAreScalarValuesOnePerCell) {
  Canvas c(8, 2);
  c.put_str(0, 0, "é漢a\nb");  // the line feed lands in a cell and breaks the line
  c.put_str(0, 1, "\U0001F600x");
  EXPECT_EQ(c.to_text(), "é漢a\nb\n\U0001F600x");
  EXPECT_EQ(c.at(1, 0), U'漢');
  EXPECT_EQ(c.at(3, 0), U'\n');
}

TEST(Canvas, Boxes) {
  const struct {
    std::uint64_t x, y, w, h;
    bool dashed;
    const char* text;
  } cases[] = {
      {0, 0, 5, 3, false, "┌───┐\n│   │\n└───┘"},
      {0, 0, 5, 3, true, "┌---┐\n:   :\n└---┘"},
      {1, 0, 2, 2, false, " ┌┐\n └┘"},
      {0, 0, 1, 3, false, ""},
      {0, 0, 3, 1, false, ""},
      {3, 1, 4, 4, false, "\n   ┌──\n   │\n   │"},  // past the right and bottom edges
      {far - 1, 0, 4, 2, false, ""},                // wraps nowhere
  };
  for (const auto& k : cases) {
    Canvas c(6, 4);
    if (k.dashed) {
      c.draw_dashed_box(k.x, k.y, k.w, k.h);
    } else {
      c.draw_box(k.x, k.y, k.w, k.h);
    }
    EXPECT_EQ(c.to_text(), k.text) << k.x << "," << k.y << " " << k.w << "x" << k.h;
  }
  // The inside is not cleared and the outline overwrites.
  Canvas c(5, 3);
  c.put_str(0, 1, "abcde");
  c.draw_box(0, 0, 5, 3);
  EXPECT_EQ(c.to_text(), "┌───┐\n│bcd│\n└───┘");
}

TEST(Canvas, CornersMergeIntoStraightLinesOnly) {
  const struct {
    char32_t under, corner, result;
  } cases[] = {
      {U'─', U'┌', U'┬'}, {U'─', U'┐', U'┬'}, {U'─', U'└', U'┴'}, {U'─', U'┘', U'┴'}, {U'│', U'┌', U'├'},
      {U'│', U'└', U'├'}, {U'│', U'┐', U'┤'}, {U'│', U'┘', U'┤'}, {U'x', U'┌', U'┌'}, {U'┐', U'┌', U'┌'},
      {U'├', U'┘', U'┘'}, {U' ', U'└', U'└'}, {U'─', U'v', U'v'},  // not a corner: a plain write
  };
  for (const auto& k : cases) {
    Canvas c(1, 1);
    c.put(0, 0, k.under);
    c.put_corner(0, 0, k.corner);
    EXPECT_EQ(c.at(0, 0), k.result) << static_cast<std::uint32_t>(k.under) << " "
                                    << static_cast<std::uint32_t>(k.corner);
  }
  Canvas c(1, 1);
  c.put_corner(1, 0, U'┌');
  EXPECT_EQ(c.to_text(), "");
}

TEST(Canvas, StraightLinesOverwriteAtACrossing) {
  Canvas c(3, 3);
  c.vline(1, 0, 3, U'│');
  c.hline(0, 1, 3, U'─');
  EXPECT_EQ(c.to_text(), " │\n───\n │");
}

// Renderers make their grid through `make`, which refuses more than
// 16,777,216 cells; products past the 64-bit range are refused too.
TEST(Canvas, MakeRefusesMoreCellsThanTheLimit) {
  const auto refused = [](std::string_view found) {
    return "expected a drawing of at most 16777216 cells, found " + std::string(found) + " cells at byte 0";
  };
  for (const auto& [w, h] :
       {std::pair<std::uint64_t, std::uint64_t>{4096, 4096}, {1 << 24, 1}, {0, far}, {far, 0}}) {
    const auto c = Canvas::make(w, h);
    ASSERT_TRUE(c) << w << " by " << h;
    EXPECT_EQ(c->width(), w);
    EXPECT_EQ(c->height(), h);
  }
  EXPECT_EQ(Canvas::make(4096, 4097).error(), refused("4096 by 4097"));
  EXPECT_EQ(Canvas::make((1 << 24) + 1, 1).error(), refused("16777217 by 1"));
  EXPECT_EQ(Canvas::make(far, far).error(), refused("18446744073709551615 by 18446744073709551615"));
  EXPECT_EQ(Canvas::make(std::uint64_t{1} << 32, std::uint64_t{1} << 32).error(),
            refused("4294967296 by 4294967296"));
}

}  // namespace
