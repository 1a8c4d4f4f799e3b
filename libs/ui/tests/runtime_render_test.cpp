// Lowered views through the real renderers: the terminal's cell grid and
// the software rasteriser.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx-terminal/cell_grid.hpp"
#include "gfx/image/band_render.hpp"
#include "runtime_support.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace {

using namespace ui::element;
using gfx::cells::CellGrid;
using runtime_test::Builder;
using ui::FrameArena;
using El = Element<int>;

std::string cells_text(Builder& b, const El& root) {
  const auto out = b.build(root);
  const auto w = static_cast<std::uint32_t>(b.width), h = static_cast<std::uint32_t>(b.height);
  return CellGrid::to_text(CellGrid::render(out.scene, w, h), w);
}

TEST(LowerRender, ViewInTerminalCells) {
  FrameArena a;
  ui::View<int> v(a);
  Builder b;
  b.width = 24;
  b.height = 6;
  const auto root =
      v.column(v.text("Services: all running"),
               v.row(v.button("start", 1), v.button("a long label", 2).width(Size::fixed(8))).gap(1),
               v.spans({Span{.text = "cpu "}, Span{.text = "12%", .bold = true}}), v.text("two\nlines"))
          .padding(0, 0, 0, 1);
  // The wide text is ellipsized at the right edge; the fixed-width button's
  // label is cut (no ellipsis) and starts one column in.
  EXPECT_EQ(cells_text(b, root),
            " Services: all running\n"
            "   start    a long\n"
            " cpu 12%\n"
            " two\n"
            " lines\n"
            "\n");
  // Narrower: the text ends in an ellipsis at the view's edge, and the row
  // shrinks the Auto button to two columns, too narrow for any label.
  b.width = 12;
  EXPECT_EQ(cells_text(b, root),
            " Services: \u2026\n"
            "     a long\n"
            " cpu 12%\n"
            " two\n"
            " lines\n"
            "\n");
}

TEST(LowerRender, OutlinesInCellsLeaveTheirContentAlone) {
  // An outline takes the first and the last row of its rect: a rect with no
  // row between them would have it drawn through its text, so in cells it
  // has none; the window draws every outline.
  struct Case {
    float padding;
    bool cells;
    std::string want;
  };
  const std::vector<Case> cases{
      {0.5f, true, " hello\n\n"},
      {1.0f, true, "\u256d\u2500\u2500\u2500\u2500\u2500\u2500\u256e\n\u2502hello \u2502\n"},
      {0.5f, false, "\u256dhello\u2500\u256e\n\u2570\u2500\u2500\u2500\u2500\u2500\u2500\u256f\n"},
  };
  for (const Case& c : cases) {
    FrameArena a;
    Builder b;
    b.width = 8;
    b.height = 3;
    b.cell_mode = c.cells;
    const auto root = El::column(a).child(El::row(a)
                                              .padding(c.padding, 0, c.padding, 1)
                                              .border(gfx::Color::rgb(1, 0, 0))
                                              .radius(0.4f)
                                              .child(El::text(a, "hello")));
    const std::string shown = cells_text(b, root);
    EXPECT_EQ(shown.substr(0, c.want.size()), c.want) << c.padding << " " << c.cells << "\n" << shown;
  }
}

TEST(LowerRender, ScrollClipsItsContentInCells) {
  FrameArena a;
  ui::View<int> v(a);
  Builder b;
  b.width = 10;
  b.height = 3;
  auto list = v.column();
  for (int i = 0; i < 6; ++i) list.child(v.text("row " + std::to_string(i)));
  const auto root =
      v.column(v.scroll(std::move(list)).height(Size::fixed(2)).hide_scrollbar(), v.text("footer"));
  EXPECT_EQ(cells_text(b, root), "row 0\nrow 1\nfooter\n");
}

// 0x00RRGGBB of `c` drawn with alpha `a` over the theme background.
std::uint32_t over_background(gfx::Color c, float a) {
  return gfx::Color::blend_over(c.with_alpha(a), ui::Theme{}.background()).to_xrgb();
}

TEST(LowerRender, ScrollbarThumbInPixels) {
  FrameArena a;
  ui::View<int> v(a);
  Builder b;
  b.width = 10;
  b.height = 4;
  // Content ten times as tall as the 4-row view: a thumb 0.7 rows long.
  const auto root = v.scroll(v.spacer().height(Size::fixed(40)));
  const std::uint32_t thumb = over_background(ui::Theme{}.muted(), 0.7f);
  const std::uint32_t bg = ui::Theme{}.background().to_xrgb();
  struct Case {
    float offset;
    int thumb_y, clear_y;  // pixel rows at 16 pixels a row
  };
  for (const Case c : {Case{0, 8, 40}, Case{36, 56, 8}}) {
    b.state.scroll_offsets[0] = {0, c.offset};
    const auto out = b.build(root);
    const auto px = gfx::image::bands::render_scene_to_pixels(out.scene, 80, 64);
    ASSERT_EQ(px.size(), 80u * 64u);
    // The thumb spans columns 9.15 .. 9.85, pixels 73.2 .. 78.8 at 8 a column.
    EXPECT_TRUE(runtime_test::near_rgb(px[c.thumb_y * 80 + 76], thumb))
        << std::hex << px[c.thumb_y * 80 + 76] << " offset " << c.offset;
    EXPECT_EQ(px[c.clear_y * 80 + 76], bg) << "offset " << c.offset;
    EXPECT_EQ(px[c.thumb_y * 80 + 70], bg);
    EXPECT_EQ(px[c.thumb_y * 80 + 79], bg);
  }
}

}  // namespace
