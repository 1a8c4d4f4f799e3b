#include "ui/layout/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "layout_support.hpp"
#include "ui/element/element.hpp"
#include "ui/layout/wrap.hpp"
#include "ui/view.hpp"

namespace {

using namespace ui::element;
using ui::FrameArena;
using ui::layout::Extent;
using ui::layout::LayoutNode;
using El = Element<int>;
using layout_test::block;

LayoutNode run(const El& e, Rect rect, bool cell_mode = false) {
  return ui::layout::layout(e.node(), rect, ui::layout::no_scroll(), cell_mode);
}

std::vector<Rect> child_rects(const LayoutNode& n) {
  std::vector<Rect> out;
  for (const auto& c : n.children) out.push_back(c.rect);
  return out;
}

TEST(LayoutIntrinsic, SizesByKind) {
  FrameArena a;
  ui::View<int> v(a);
  const auto bitmap = *gfx::Bitmap::rgba(80, 32, std::vector<std::uint8_t>(80 * 32 * 4, 255));
  struct Case {
    const char* what;
    El element;
    Extent want;
  };
  Case cases[] = {
      {"column of three lines, gap 1, padding 1",
       v.column(v.text("ab"), v.text("abcd"), v.text("a")).gap(1).padding(1),
       {6, 7}},
      {"row sums widths and gaps", v.row(block(v, 3, 1), block(v, 4, 2)).gap(2), {9, 2}},
      {"wrap measures as a row", v.wrap(block(v, 3, 1), block(v, 4, 2)).gap(1), {8, 2}},
      {"layers take the largest", v.layers(block(v, 3, 5), block(v, 4, 2)), {4, 5}},
      {"scaled text: width scaled, height not", v.text("ab\ncd").font_scale(2), {4, 2}},
      {"spans sum their runs", v.spans({Span{.text = "ab"}, Span{.text = "\u754c", .bold = true}}), {4, 1}},
      {"button", v.button("ok", 1), {6, 1}},
      {"checkbox", v.checkbox("on", true, 1), {4.5f, 1}},
      {"text input", v.text_input("", [](std::string) { return 0; }), {20, 2}},
      {"multiline text input", v.text_input("", [](std::string) { return 0; }).multiline(), {20, 5}},
      {"scroll takes its content", v.scroll(block(v, 7, 30)), {7, 30}},
      {"spacer", v.spacer(), {0, 0}},
      {"canvas", v.canvas([](gfx::scene::Scene&, float, float, float) {}), {20, 10}},
      {"image of 80 x 32 pixels", v.image(bitmap), {10, 2}},
      {"icon", v.icon("M0 0L1 1", 1), {4, 2}},
      {"fixed replaces, padding adds", v.text("abc").width(Size::fixed(2)).padding(1, 2, 3, 4), {2, 5}},
      {"empty column", v.column().gap(3), {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::layout::intrinsic_size(c.element.node()), c.want) << c.what;
}

TEST(LayoutMeasure, WrappedTextAndContainers) {
  FrameArena a;
  ui::View<int> v(a);
  const auto text = v.wrapped_text("aaaa bbbb cccc");
  EXPECT_EQ(ui::layout::layout_measure(text.node(), 20), (Extent{14, 1}));
  EXPECT_EQ(ui::layout::layout_measure(text.node(), 10), (Extent{10, 2}));
  EXPECT_EQ(ui::layout::layout_measure(text.node(), -3), (Extent{0, 12}));  // no room: a letter per line

  // A column measures its children at its inner width.
  const auto col = v.column(v.wrapped_text("aaaa bbbb cccc"), block(v, 3, 2)).gap(1).padding(1);
  EXPECT_EQ(ui::layout::layout_measure(col.node(), 12), (Extent{12, 7}));

  // A row shrinks its Auto children and measures their heights at the shrunk width.
  const auto row = v.row(v.wrapped_text("aaaa bbbb"), v.wrapped_text("cccc dddd"));
  EXPECT_EQ(ui::layout::layout_measure(row.node(), 9), (Extent{9, 2}));

  // A wrap of three chips of width 5, 3, 2 and gap 1 at width 10 has two rows.
  const auto chips = v.wrap(block(v, 5, 1), block(v, 3, 1), block(v, 2, 2)).gap(1);
  EXPECT_EQ(ui::layout::layout_measure(chips.node(), 10), (Extent{9, 4}));
  EXPECT_EQ(ui::layout::layout_measure(chips.node(), 12), (Extent{12, 2}));
}

TEST(LayoutAxis, RowShrinksAutoChildrenColumnOverflows) {
  FrameArena a;
  ui::View<int> v(a);
  const auto row = v.row(v.text("aaaaaaaa"), v.text("bbbbbbbb"));
  EXPECT_EQ(child_rects(run(row, {0, 0, 10, 1})), (std::vector<Rect>{{0, 0, 5, 1}, {5, 0, 5, 1}}));

  const std::string eight = "a\na\na\na\na\na\na\na";
  const auto col = v.column(v.text(eight), v.text(eight));
  EXPECT_EQ(child_rects(run(col, {0, 0, 1, 10})), (std::vector<Rect>{{0, 0, 1, 8}, {0, 8, 1, 8}}));
}

TEST(LayoutAxis, FixedAndFillShares) {
  FrameArena a;
  ui::View<int> v(a);
  auto row = v.row(v.spacer().width(Size::fixed(4)), v.spacer().width(Size::fill(1)),
                   v.spacer().width(Size::fill(3)))
                 .main_align(Align::End)
                 .padding(0, 1, 0, 1);
  EXPECT_EQ(child_rects(run(row, {0, 0, 22, 3})),
            (std::vector<Rect>{{1, 0, 4, 0}, {5, 0, 4, 0}, {9, 0, 12, 0}}));  // spacers measure 0 high

  // A Fill weight sum of 0 gives no Fill space and lets main_align place the rest.
  auto zero = v.row(v.spacer().width(Size::fill(0)), block(v, 2, 1)).main_align(Align::End);
  EXPECT_EQ(child_rects(run(zero, {0, 0, 10, 1})), (std::vector<Rect>{{8, 0, 0, 0}, {8, 0, 2, 1}}));
}

TEST(LayoutAxis, CentringRoundsDownInCells) {
  FrameArena a;
  ui::View<int> v(a);
  for (const Align align : {Align::Center, static_cast<Align>(7)}) {  // unknown bytes centre on the main axis
    const auto row = v.row(block(v, 3, 1)).main_align(align);
    EXPECT_EQ(run(row, {0, 0, 10, 1}).children[0].rect.x, 3.5f);
    EXPECT_EQ(run(row, {0, 0, 10, 1}, true).children[0].rect.x, 3.0f);
  }
  // Across: 1 centres, any other byte but 0 ends.
  const auto col = v.column(block(v, 3, 1), block(v, 30, 1)).cross_align(Align::Center);
  EXPECT_EQ(child_rects(run(col, {0, 0, 10, 2})), (std::vector<Rect>{{3.5f, 0, 3, 1}, {0, 1, 10, 1}}));
  EXPECT_EQ(run(col, {0, 0, 10, 2}, true).children[0].rect.x, 3.0f);
  const auto end = v.column(block(v, 3, 1)).cross_align(static_cast<Align>(9));
  EXPECT_EQ(run(end, {0, 0, 10, 1}).children[0].rect.x, 7.0f);
}

TEST(LayoutAxis, CrossStartStretchesContainersOnly) {
  FrameArena a;
  ui::View<int> v(a);
  const auto row =
      v.row(v.column(v.text("x")), v.text("y"), v.scroll(v.text("z")), v.spacer().height(Size::fill()))
          .padding(1);
  const auto n = run(row, {0, 0, 20, 8});
  EXPECT_EQ(child_rects(n), (std::vector<Rect>{{1, 1, 1, 6}, {2, 1, 1, 1}, {3, 1, 1, 6}, {4, 1, 0, 6}}));
  // With another alignment the column keeps its measured height.
  const auto centred = v.row(v.column(v.text("x"))).cross_align(Align::End);
  EXPECT_EQ(run(centred, {0, 0, 20, 8}).children[0].rect, (Rect{0, 7, 1, 1}));
}

TEST(LayoutAxis, GapsPaddingAndWrappedHeights) {
  FrameArena a;
  ui::View<int> v(a);
  const auto col = v.column(v.wrapped_text("aaaa bbbb cccc"), v.text("tail")).gap(2).padding(1, 2, 3, 4);
  const auto n = run(col, {10, 20, 16, 30});
  EXPECT_EQ(child_rects(n), (std::vector<Rect>{{14, 21, 10, 2}, {14, 25, 4, 1}}));
  EXPECT_EQ(n.rect, (Rect{10, 20, 16, 30}));
  EXPECT_EQ(n.content, (Extent{16, 30}));
}

TEST(LayoutKinds, LayersScrollAndLeaves) {
  FrameArena a;
  ui::View<int> v(a);
  const auto layers = v.layers(block(v, 1, 1), v.text("x")).padding(2);
  EXPECT_EQ(child_rects(run(layers, {1, 2, 30, 10})), (std::vector<Rect>{{1, 2, 30, 10}, {1, 2, 30, 10}}));

  int calls = 0;
  ui::layout::ScrollViewport seen;
  const ui::layout::ScrollOffsetFn offset = [&](const Node&, const ui::layout::ScrollViewport& v, float,
                                                float) {
    ++calls;
    seen = v;
    return Vec2{0, 12};
  };
  const auto scroll = v.scroll(v.column(block(v, 5, 40)));
  const auto n = ui::layout::layout(scroll.node(), {0, 3, 20, 10}, offset, false);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen.rect, (Rect{0, 3, 20, 10}));
  EXPECT_EQ(seen.content_h, 40.0f);
  EXPECT_EQ(n.content, (Extent{20, 40}));
  ASSERT_EQ(n.children.size(), 1u);
  // The content, taller than the viewport, leaves the scrollbar its column.
  EXPECT_EQ(n.children[0].rect, (Rect{0, -9, 19, 40}));
  EXPECT_EQ(n.children[0].children[0].rect, (Rect{0, -9, 5, 40}));

  // A horizontal scroll lays its content out at its intrinsic width.
  const auto wide = v.scroll(block(v, 50, 2)).horizontal();
  const auto w = run(wide, {0, 0, 20, 10});
  EXPECT_EQ(w.content, (Extent{50, 2}));
  EXPECT_EQ(w.children[0].rect, (Rect{0, 0, 50, 10}));

  const auto leaf = run(v.text("x").padding(3), {1, 1, 4, 2});
  EXPECT_TRUE(leaf.children.empty());
  EXPECT_EQ(leaf.content, (Extent{4, 2}));
}

// A page in a fit_fill Scroll: a Fixed header and a Fill list that scrolls
// by itself (200 rows). Its Fill part takes what the viewport leaves; only
// when the header and the list's floor do not fit does the page scroll.
TEST(LayoutKinds, FitFillScrollSharesTheViewportAndScrollsOnlyPastTheFloor) {
  FrameArena a;
  ui::View<int> v(a);
  struct Case {
    const char* what;
    float header;
    float list_floor;
    float viewport;
    float want_content;
    float want_list;
  };
  const Case cases[] = {
      {"fits: the list takes the rest", 10, 0, 30, 11, 19},
      {"header taller than the view: the list has no height", 40, 0, 30, 41, 0},
      {"list floor of 11 rows kept in a short view", 10, 11, 15, 22, 11},
      {"floor below the share changes nothing", 10, 5, 30, 16, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = v.column(block(v, 20, c.header),
                         v.scroll(block(v, 20, 200)).height(Size::fill(1)).min_height(c.list_floor))
                    .gap(1)
                    .height(Size::fill(1));
    const auto fit = v.scroll(std::move(page)).fit_fill();
    const auto n = run(fit, {0, 0, 20, c.viewport});
    EXPECT_EQ(n.content.h, c.want_content);
    const auto& column = n.children.at(0);
    EXPECT_EQ(column.rect.h, std::max(c.want_content, c.viewport));
    EXPECT_EQ(column.children.at(1).rect.h, c.want_list);
    EXPECT_EQ(column.children.at(1).content.h, 200.0f);
  }
  // A Layers gives its children its whole rect: the list inside an Auto
  // Column there still takes only what is left.
  auto layered = v.layers(v.column(block(v, 20, 10), v.scroll(block(v, 20, 200)).height(Size::fill(1))))
                     .height(Size::fill(1));
  EXPECT_EQ(run(v.scroll(std::move(layered)).fit_fill(), {0, 0, 20, 30}).content.h, 10.0f);
  // A plain Scroll measures the same list in full.
  auto page =
      v.column(block(v, 20, 10), v.scroll(block(v, 20, 200)).height(Size::fill(1))).height(Size::fill(1));
  EXPECT_EQ(run(v.scroll(std::move(page)), {0, 0, 20, 30}).content.h, 210.0f);
}

// A table line of [a: Fixed 10, gives way 2] [Fill] [b: Fixed 12, gives
// way 1] [action: Fixed 9], gap 1, over widths: b gives way first, cut to
// no less than half its width, else left out with its gap; then a. The
// action keeps its width and its place right of the others while they can
// give way, and measuring gives the width the layout takes.
TEST(LayoutAxis, ChildrenGiveWayInTheirOrderWhereTheRowIsTooNarrow) {
  FrameArena a;
  ui::View<int> v(a);
  const auto line = v.row(block(v, 10, 1).give_way(2), v.spacer().width(Size::fill(1)),
                          block(v, 12, 1).give_way(1), block(v, 9, 1))
                        .gap(1);
  struct Case {
    float width;
    std::vector<float> xs, ws;  // of a, the Fill, b and the action
  };
  const Case cases[] = {
      {40, {0, 11, 18, 31}, {10, 6, 12, 9}},  // room to spare: the Fill takes it
      {34, {0, 11, 12, 25}, {10, 0, 12, 9}},  // just fits
      {30, {0, 11, 12, 21}, {10, 0, 8, 9}},   // b cut by 4
      {28, {0, 11, 12, 19}, {10, 0, 6, 9}},   // b at half its width
      {27, {0, 11, 18, 18}, {10, 6, 0, 9}},   // b left out: the Fill gets what that frees beyond the need
      {17, {0, 7, 8, 8}, {6, 0, 0, 9}},       // a cut too
      {15, {0, 0, 6, 6}, {0, 5, 0, 9}},       // a left out as well; the Fill's gap stays
      {5, {0, 0, 1, 1}, {0, 0, 0, 9}},        // nothing left to give: the action overflows
  };
  for (const bool cells : {false, true}) {
    for (const Case& c : cases) {
      const LayoutNode n = run(line, {0, 0, c.width, 1}, cells);
      std::vector<float> xs, ws;
      for (const LayoutNode& child : n.children) {
        xs.push_back(child.rect.x);
        ws.push_back(child.rect.w);
      }
      EXPECT_EQ(xs, c.xs) << c.width << (cells ? " cells" : "");
      EXPECT_EQ(ws, c.ws) << c.width << (cells ? " cells" : "");
      const float right = n.children.back().rect.x + n.children.back().rect.w;
      EXPECT_EQ(ui::layout::layout_measure(line.node(), c.width).w, right) << c.width;
    }
  }

  // An Auto text gives way before its unordered neighbour shrinks, and a
  // tie goes from the last child back; a child left out takes everything
  // in it along (no width, so no click).
  const auto texts = v.row(v.text("aaaaaaaaaa").give_way(1), v.text("ok")).gap(1);
  EXPECT_EQ(child_rects(run(texts, {0, 0, 8, 1})), (std::vector<Rect>{{0, 0, 5, 1}, {6, 0, 2, 1}}));
  const auto tie = v.row(block(v, 6, 1).give_way(1), block(v, 6, 1).give_way(1), block(v, 6, 1)).gap(1);
  EXPECT_EQ(child_rects(run(tie, {0, 0, 13, 1})),
            (std::vector<Rect>{{0, 0, 6, 1}, {7, 0, 0, 1}, {7, 0, 6, 1}}));
  // A child with a width to keep gives its spare cells in its turn, and
  // never more: it is never left out.
  const auto spare = v.row(block(v, 10, 1).give_way(2), block(v, 9, 1).give_way(1, 7)).gap(1);
  const std::pair<float, std::vector<Rect>> spares[] = {
      {20, {{0, 0, 10, 1}, {11, 0, 9, 1}}}, {18, {{0, 0, 10, 1}, {11, 0, 7, 1}}},
      {15, {{0, 0, 7, 1}, {8, 0, 7, 1}}},   {10, {{0, 0, 0, 1}, {0, 0, 7, 1}}},
      {5, {{0, 0, 0, 1}, {0, 0, 7, 1}}},
  };
  for (const auto& [width, want] : spares)
    EXPECT_EQ(child_rects(run(spare, {0, 0, width, 1})), want) << width;
  const auto nested =
      v.row(v.row(block(v, 3, 1), block(v, 3, 1)).width(Size::fixed(8)).give_way(1), block(v, 9, 1)).gap(1);
  const LayoutNode out = run(nested, {0, 0, 12, 1});
  EXPECT_EQ(child_rects(out), (std::vector<Rect>{{0, 0, 0, 1}, {0, 0, 9, 1}}));
  EXPECT_EQ(child_rects(out.children[0]), (std::vector<Rect>{{0, 0, 0, 1}, {0, 0, 0, 1}}));
}

TEST(LayoutAxis, DegenerateSizesDoNotBreakLayout) {
  FrameArena a;
  ui::View<int> v(a);
  // Padding wider than the rect leaves no inner room: Auto children shrink to nothing.
  const auto squeezed = v.row(v.text("abc")).padding(50);
  EXPECT_EQ(run(squeezed, {0, 0, 10, 10}).children[0].rect, (Rect{50, 50, 0, 0}));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto row = v.row(v.wrapped_text("abc def"), v.spacer().width(Size::fixed(nan)),
                         v.spacer().width(Size::fill(-1)), v.wrap(v.text("x")))
                       .main_align(Align::Center);
  EXPECT_EQ(run(row, {0, 0, 10, 10}).children.size(), 4u);
  EXPECT_EQ(run(row, {nan, nan, nan, nan}, true).children.size(), 4u);
  EXPECT_EQ(ui::layout::layout_measure(v.wrapped_text("ab cd").font_scale(0).node(), 1), (Extent{0, 1}));
  EXPECT_EQ(ui::layout::layout_measure(row.node(), nan).h, 1.0f);  // the tallest ignores NaN
}

TEST(WrapLayout, BreaksRowsWithTheGap) {
  using ui::layout::wrap::WrapRow;
  const float widths[] = {5, 3, 2};
  EXPECT_EQ(ui::layout::wrap::break_rows(widths, 10, 1), (std::vector<WrapRow>{{0, 2}, {2, 3}}));
  EXPECT_EQ(ui::layout::wrap::break_rows(widths, 11, 1), (std::vector<WrapRow>{{0, 2}, {2, 3}}));
  EXPECT_EQ(ui::layout::wrap::break_rows(widths, 12, 1), (std::vector<WrapRow>{{0, 3}}));
  const float wide[] = {15, 2, 15};
  EXPECT_EQ(ui::layout::wrap::break_rows(wide, 10, 0), (std::vector<WrapRow>{{0, 1}, {1, 2}, {2, 3}}));
  EXPECT_TRUE(ui::layout::wrap::break_rows(std::span<const float>(), 10, 0).empty());
}

TEST(WrapLayout, PlacesRowsInChildOrder) {
  FrameArena a;
  ui::View<int> v(a);
  const auto w = v.wrap(block(v, 5, 1), block(v, 3, 2), block(v, 15, 1)).gap(1).padding(1);
  const auto n = run(w, {0, 0, 12, 20});
  EXPECT_EQ(child_rects(n), (std::vector<Rect>{{1, 1, 5, 1}, {7, 1, 3, 2}, {1, 4, 15, 1}}));
  EXPECT_TRUE(run(v.wrap(), {0, 0, 10, 10}).children.empty());
}

TEST(WrapLayout, FillGrowsAndAlignmentPlacesRows) {
  FrameArena a;
  ui::View<int> v(a);
  const auto fill =
      v.wrap(v.text("aa"), v.text("bb"), v.text("c").width(Size::fill(1))).main_align(Align::End);
  EXPECT_EQ(child_rects(run(fill, {0, 0, 10, 5})),
            (std::vector<Rect>{{0, 0, 2, 1}, {2, 0, 2, 1}, {4, 0, 6, 1}}));

  const auto centred = v.wrap(block(v, 7, 1)).main_align(Align::Center);
  EXPECT_EQ(run(centred, {0, 0, 10, 5}).children[0].rect.x, 1.5f);
  EXPECT_EQ(run(centred, {0, 0, 10, 5}, true).children[0].rect.x, 1.0f);

  const auto tall = v.wrap(block(v, 1, 3), v.spacer().width(Size::fixed(1)).height(Size::fill()),
                           v.column(block(v, 1, 1)), block(v, 1, 1))
                        .cross_align(Align::Start);
  EXPECT_EQ(child_rects(run(tall, {0, 0, 10, 5})),
            (std::vector<Rect>{{0, 0, 1, 3}, {1, 0, 1, 3}, {2, 0, 1, 3}, {3, 0, 1, 1}}));
  const auto bottom = v.wrap(block(v, 1, 3), block(v, 1, 1)).cross_align(Align::End);
  EXPECT_EQ(run(bottom, {0, 0, 10, 5}).children[1].rect.y, 2.0f);
}

}  // namespace
