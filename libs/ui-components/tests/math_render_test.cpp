/*
 * Checks what render returns and how long it is kept, how a formula's size is turned into terminal
 * cells, and which characters build a tall delimiter. Results are shared pointers, so the cache
 * test can tell a hit from a new rendering by address and see an eviction in the use count. Its
 * counts hold only from an empty cache, and it runs on a thread of its own.
 */
#include "ui_components/math/render.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "math_fixture.hpp"

namespace um = ui_components::math;

namespace {

TEST(MathRender, CacheSharesAndEvictsLeastRecentlyUsed) {
  std::thread([] {
    const auto name = [](int i) { return "x_" + std::to_string(i); };
    const auto first = um::render(name(0));
    EXPECT_TRUE(first->ok);
    EXPECT_EQ(um::render(name(0)).get(), first.get());
    EXPECT_NE(um::render(name(0) + " ").get(), first.get());  // other bytes, other entry
    const auto second = um::render(name(1));
    // x_0, its variant with a space, x_1 and the 61 names from x_2 to x_62 make 64.
    for (int i = 2; i < 63; ++i) (void)um::render(name(i));  // 64 entries
    EXPECT_EQ(um::render(name(0)).get(), first.get());       // used again: now the newest
    // One owner is the cache, the other is this variable.
    EXPECT_EQ(second.use_count(), 2u);
    (void)um::render(name(63));         // evicts the least recently used: " " variant of x_0
    (void)um::render(name(64));         // then x_1
    EXPECT_EQ(second.use_count(), 1u);  // lives on in our hands only
    // The old result is still held here, so a new rendering cannot get the same address by chance.
    EXPECT_NE(um::render(name(1)).get(), second.get());
    EXPECT_EQ(um::render(name(0)).get(), first.get());
  }).join();
}

TEST(MathRender, UnparsableAndEmptyTextsShowTheirSource) {
  math_fixture::with_and_without_font([](bool) {
    const auto bad = um::render("(a + b");
    EXPECT_FALSE(bad->ok);
    EXPECT_FALSE(bad->contours.empty());
    const auto empty = um::render("");
    EXPECT_FALSE(empty->ok);
    EXPECT_TRUE(empty->contours.empty());
    // Empty text still has a size, 0.1 by 1, although nothing is drawn.
    EXPECT_FLOAT_EQ(empty->width, 0.1f);
    EXPECT_FLOAT_EQ(empty->height, 1);
  });
  // The source's glyphs, upright, at size 1.
  const auto bad = um::render("(a + b");
  const auto text = ui_components::math::layout::layout_text_unit("(a + b");
  EXPECT_FLOAT_EQ(bad->width, text.width);
  um::draw::Polygons polys;
  // Drawn at the origin, so the equality below also shows that the fallback is not shifted.
  um::draw::draw_box(text, 0, 0, polys);
  EXPECT_EQ(bad->contours, polys);
}

TEST(MathRender, CellSize) {
  const auto f = um::render("x + y");
  const auto at = [&](float s) {
    // Scales outside 0.75 to 8 are clamped. Width counts double because a cell is half as wide as
    // it is high.
    const float c = std::clamp(s, 0.75f, 8.0f);
    return std::pair{std::ceil(2 * c * f->width), std::ceil(c * f->height)};
  };
  EXPECT_EQ(um::cell_size("x + y", 0.5f), at(0.75f));
  EXPECT_EQ(um::cell_size("x + y", 20), at(8));
  EXPECT_EQ(um::cell_size("x + y", 1), at(1));
  // Without the face "12" is two 0.6 em advances: 1.2 wide, 1 tall.
  math_fixture::on_thread_without_font([] {
    // 2 x 0.75 x 1.2 = 1.8 rounds up to 2 columns, and 0.75 up to 1 row.
    EXPECT_EQ(um::cell_size("12", 0.75f), (std::pair{2.0f, 1.0f}));
    // 2 x 8 x 1.2 = 19.2 rounds up to 20 columns.
    EXPECT_EQ(um::cell_size("12", 8), (std::pair{20.0f, 8.0f}));
  });
}

TEST(MathRender, DelimiterPieces) {
  using P = std::array<std::string_view, 3>;
  // The pieces are ordered top, middle, bottom.
  EXPECT_EQ(um::delimiter_pieces("("), (P{"⎛", "⎜", "⎝"}));
  EXPECT_EQ(um::delimiter_pieces("}"), (P{"⎫", "⎬", "⎭"}));
  EXPECT_EQ(um::delimiter_pieces("‖"), (P{"‖", "‖", "‖"}));
  EXPECT_EQ(um::delimiter_pieces("||"), (P{"│", "│", "│"}));
}

}  // namespace
