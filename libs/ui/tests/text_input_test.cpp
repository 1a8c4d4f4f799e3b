// What a TextInput lowers to: box, outlines, placeholder, the single-line
// window and the multi-line rows, selection, caret, highlighter colours and
// the mask; the text copy that keeps the caret across the application's
// echo of an edit; and the input through the terminal's cells and the
// software rasteriser.

#include "ui/runtime/text_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx-terminal/cell_grid.hpp"
#include "gfx/image/band_render.hpp"
#include "runtime_support.hpp"
#include "ui/element/element.hpp"
#include "ui/runtime/editing.hpp"
#include "ui/view.hpp"

namespace {

using namespace ui::element;
using gfx::scene::Item;
using gfx::scene::Scene;
using runtime_test::alpha;
using runtime_test::Builder;
using runtime_test::dump;
using ui::FrameArena;
using ui::runtime::lower::Lowered;

const ui::Theme th;
const std::uint64_t kInputId = key_id("in");

std::string echo(std::string s) { return s; }

const ui::runtime::hit::HitRegion& region(const Lowered& out) {
  for (const auto& r : out.regions) {
    if (r.id == kInputId) return r;
  }
  ADD_FAILURE() << "no region";
  return out.regions.front();
}

// The Text items of a build, as (text, x, y).
struct Shown {
  std::string text;
  float x, y;
  Color color;
  bool operator==(const Shown&) const = default;
};
std::vector<Shown> shown_texts(const Lowered& out) {
  std::vector<Shown> v;
  for (const Item& it : out.scene.items) {
    if (const auto* t = it.get_if<Item::Text>())
      v.push_back({std::string(t->text.view()), t->pos.x, t->pos.y, t->color});
  }
  return v;
}
// The caret: the one FillRect 0.16 wide.
std::optional<gfx::Rect> caret_rect(const Lowered& out) {
  for (const Item& it : out.scene.items) {
    if (const auto* f = it.get_if<Item::FillRect>(); f != nullptr && f->rect.w == 0.16f) return f->rect;
  }
  return std::nullopt;
}

TEST(TextInputLower, FocusedSingleLineWithSelection) {
  FrameArena a;
  ui::View<std::string> v(a);
  Builder b;
  b.state.focus = kInputId;
  const auto view = [&] { return v.column(v.text_input("hello", echo).id("in").width(Size::fixed(14))); };
  b.build(view());
  b.state.carets[kInputId] = 3;
  b.state.anchors[kInputId] = 1;
  const Lowered out = b.build(view());

  const gfx::Rect r{0, 0, 14, 2};
  Scene want;
  want.fill_rounded_rect(r, th.surface_7(), th.radius);
  want.stroke_rounded_rect({0.2f, 0.1f, 13.6f, 1.8f}, alpha(th.accent(), 0.3f), th.radius);
  want.stroke_rounded_rect({0.09f, 0.05f, 13.82f, 1.9f}, th.accent(), th.radius);
  want.push_clip(r);
  want.fill_rect({3, 0.5f, 2, 1}, alpha(th.accent(), 0.35f));
  want.items.push_back(runtime_test::text_item("hello", 2, 0.5f, th.text()));
  want.fill_rect({5, 0.5f, 0.16f, 1}, th.accent());
  want.pop_clip();
  EXPECT_EQ(dump(out.scene.items), dump(want.items));
  EXPECT_EQ(region(out).text_window, (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
  EXPECT_FALSE(region(out).masked);
}

TEST(TextInputLower, PlaceholderInMutedColourWithCaretAtTheStart) {
  FrameArena a;
  ui::View<std::string> v(a);
  Builder b;
  const auto view = [&] {
    return v.column(v.text_input("", echo).id("in").placeholder("search").width(Size::fixed(14)));
  };
  EXPECT_EQ(shown_texts(b.build(view())), (std::vector<Shown>{{"search", 2, 0.5f, th.muted()}}));
  EXPECT_EQ(caret_rect(b.build(view())), std::nullopt);
  b.state.focus = kInputId;
  const Lowered out = b.build(view());
  EXPECT_EQ(caret_rect(out), (gfx::Rect{2, 0.5f, 0.16f, 1}));
}

TEST(TextInputLower, SingleLineWindowFollowsTheCaret) {
  const std::string abc = "abcdefghijklmnopqrstuvwxyz";
  struct Case {
    std::uint64_t caret;
    const char* shown;
    std::uint64_t first;
    float caret_x;
  };
  // 14 wide: the text gets 10 columns, one of them for a trailing "…".
  const Case cases[] = {
      {26, "\u2026stuvwxyz", 17, 2 + 9},        // at the end: starts with "…"
      {0, "abcdefghi\u2026", 0, 2},             // at the start: ends with "…"
      {21, "\u2026nopqrstu\u2026", 12, 2 + 9},  // scrolled to character 12
  };
  for (const Case& c : cases) {
    FrameArena a;
    ui::View<std::string> v(a);
    Builder b;
    b.state.focus = kInputId;
    const auto view = [&] { return v.column(v.text_input(abc, echo).id("in").width(Size::fixed(14))); };
    b.build(view());
    b.state.carets[kInputId] = c.caret;
    const Lowered out = b.build(view());
    const auto shown = shown_texts(out);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.shown) << c.caret;
    EXPECT_EQ(region(out).text_window, (std::pair<std::uint64_t, std::uint64_t>{c.first, 0})) << c.caret;
    EXPECT_EQ(caret_rect(out)->x, c.caret_x) << c.caret;
    // A click left of the text lands on the first visible character.
    EXPECT_EQ(ui::runtime::editing::index_at_point(region(out), 0, 0.5f), c.first) << c.caret;
  }
}

TEST(TextInputLower, WindowHelpers) {
  namespace w = ui::runtime::lower::widgets;
  EXPECT_EQ(w::caret_offsets(U"a日b", 0), (std::vector<float>{0, 1, 3, 4}));
  EXPECT_EQ(w::window_text(U"abcdef", 0, 6, 6), "abcdef");
  EXPECT_EQ(w::window_text(U"abcdef", 1, 5, 6), "\u2026cd\u2026");
  EXPECT_EQ(w::window_text(U"abcdef", 2, 2, 6), "");
  const std::vector<float> xs = w::caret_offsets(U"abcdef", 0);
  EXPECT_EQ(w::fit_window(xs, 6, 6, 10, 0), (std::pair<std::uint64_t, std::uint64_t>{0, 6}));  // fits whole
  EXPECT_EQ(w::fit_window(xs, 6, 6, 3, 0), (std::pair<std::uint64_t, std::uint64_t>{4, 6}));
  EXPECT_EQ(w::fit_window(xs, 99, 6, 3, 0), (std::pair<std::uint64_t, std::uint64_t>{4, 6}));  // caret clamps
}

TEST(TextInputLower, HighlighterColoursSegments) {
  const Color red{1, 0, 0, 1}, green{0, 1, 0, 1};
  int calls = 0;
  const auto highlight = [&](std::string_view) {
    ++calls;
    return std::vector<HighlightRun>{{0, 3, red}, {8, 99, green}};
  };
  FrameArena a;
  ui::View<std::string> v(a);
  Builder b;
  auto out =
      b.build(v.column(v.text_input("let x = 1", echo).id("in").width(Size::fixed(20)).renderer(highlight)));
  EXPECT_EQ(
      shown_texts(out),
      (std::vector<Shown>{{"let", 2, 0.5f, red}, {" x = ", 5, 0.5f, th.text()}, {"1", 10, 0.5f, green}}));
  EXPECT_EQ(calls, 1);

  // Masked: the mask is drawn and the highlighter never runs.
  out = b.build(v.column(
      v.text_input("let x = 1", echo).id("in").width(Size::fixed(20)).renderer(highlight).mask(U'\u2022')));
  EXPECT_EQ(shown_texts(out), (std::vector<Shown>{{"•••••••••", 2, 0.5f, th.text()}}));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(region(out).masked);
  EXPECT_EQ(region(out).value, "let x = 1");
}

TEST(TextInputLower, HighlightedWindowKeepsItsEllipsesInTheTextColour) {
  const Color red{1, 0, 0, 1};
  FrameArena a;
  ui::View<std::string> v(a);
  Builder b;
  b.state.focus = kInputId;
  const auto view = [&] {
    return v.column(v.text_input("abcdefghijklmnopqrstuvwxyz", echo)
                        .id("in")
                        .width(Size::fixed(14))
                        .renderer([&](std::string_view) {
                          return std::vector<HighlightRun>{{0, 26, red}};
                        }));
  };
  b.build(view());
  b.state.carets[kInputId] = 21;  // window 12..22: "…nopqrstu…"
  EXPECT_EQ(shown_texts(b.build(view())), (std::vector<Shown>{{"\u2026", 2, 0.5f, th.text()},
                                                              {"nopqrstu", 3, 0.5f, red},
                                                              {"\u2026", 11, 0.5f, th.text()}}));
}

TEST(TextInputLower, MultiLineScrollsToTheCaretRow) {
  FrameArena a;
  ui::View<std::string> v(a);
  Builder b;
  b.state.focus = kInputId;
  const auto view = [&] {
    return v.column(v.text_input("r0\nr1\nr2\nr3\nr4", echo)
                        .id("in")
                        .multiline()
                        .width(Size::fixed(14))
                        .height(Size::fixed(5)));
  };
  // The caret starts at the end, on the fifth visual row: rows 2 to 4 show.
  Lowered out = b.build(view());
  EXPECT_EQ(shown_texts(out),
            (std::vector<Shown>{{"r2", 2, 1, th.text()}, {"r3", 2, 2, th.text()}, {"r4", 2, 3, th.text()}}));
  EXPECT_EQ(region(out).text_window, (std::pair<std::uint64_t, std::uint64_t>{0, 2}));
  EXPECT_EQ(caret_rect(out), (gfx::Rect{4, 3, 0.16f, 1}));

  // Caret on row 1 with a selection from row 0 into row 3: no scrolling;
  // the highlight covers each shown row's part.
  b.state.carets[kInputId] = 4;
  b.state.anchors[kInputId] = 10;
  out = b.build(view());
  EXPECT_EQ(region(out).text_window, (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
  std::vector<gfx::Rect> marks;
  for (const Item& it : out.scene.items) {
    if (const auto* f = it.get_if<Item::FillRect>(); f != nullptr && f->radius == 0) marks.push_back(f->rect);
  }
  EXPECT_EQ(marks, (std::vector<gfx::Rect>{{3, 2, 1, 1}, {2, 3, 2, 1}, {3, 2, 0.16f, 1}}));
}

TEST(TextInputLower, EditsKeepTheCaretAndOutsideChangesMoveIt) {
  // The application echoes every edit into its state; the input is masked
  // in one run and plain in the other, and both behave the same.
  for (const bool masked : {false, true}) {
    FrameArena a;
    ui::View<std::string> v(a);
    Builder b;
    std::string value = "hunter2";
    const auto view = [&] {
      auto in = v.text_input(value, echo).id("in").width(Size::fixed(20));
      if (masked) in = std::move(in).mask(U'*');
      return v.column(std::move(in));
    };
    b.state.focus = kInputId;
    Lowered out = b.build(view());
    b.state.carets[kInputId] = 3;

    ui::runtime::Edited edited;
    std::vector<MsgBox> msgs;
    ASSERT_TRUE(ui::runtime::editing::type_char(b.state, U'X', out.regions, 0, edited, msgs));
    ASSERT_EQ(msgs.size(), 1u);
    value = msgs[0].take<std::string>();
    EXPECT_EQ(value, "hunXter2");
    out = b.build(view());
    EXPECT_EQ(b.state.carets[kInputId], 4u) << masked;
    EXPECT_EQ(caret_rect(out)->x, 2 + 4) << masked;
    EXPECT_EQ(shown_texts(out)[0].text, masked ? "********" : "hunXter2");

    // A new value from the application: caret to the end, selection gone.
    b.state.anchors[kInputId] = 1;
    value = "reset";
    out = b.build(view());
    EXPECT_EQ(b.state.carets[kInputId], 5u) << masked;
    EXPECT_FALSE(b.state.anchors.contains(kInputId)) << masked;
  }
}

// ---- Through the real renderers -----------------------------------------

TEST(TextInputRender, InTerminalCells) {
  FrameArena a;
  ui::View<std::string> v(a);
  Builder b;
  b.width = 16;
  b.height = 10;
  b.state.focus = key_id("pw");
  const auto view = [&] {
    return v.column(v.text_input("admin", echo).id("in").width(Size::fixed(12)),
                    v.text_input("secret", echo).id("pw").mask(U'*').width(Size::fixed(12)),
                    v.text_input("", echo).placeholder("note").width(Size::fixed(12)),
                    v.text_input("one\ntwo", echo).multiline().width(Size::fixed(12)).height(Size::fixed(4)));
  };
  const auto out = b.build(view());
  const auto cells = gfx::cells::CellGrid::render(out.scene, 16, 10);
  const std::string grid = gfx::cells::CellGrid::to_text(cells, 16);
  // Text sits on the upper row of a two-row input; the focused input's
  // outline becomes box lines around its (masked) text.
  EXPECT_EQ(grid,
            "  admin\n"
            "\n"
            "╭─******───╮\n"
            "╰──────────╯\n"
            "  note\n"
            "\n"
            "\n"
            "  one\n"
            "  two\n"
            "\n")
      << grid;
}

// 0x00RRGGBB of `top` with alpha `a` over `under` over the background.
std::uint32_t blend(Color top, float a, Color under) {
  const Color base = Color::blend_over(under, th.background());
  return Color::blend_over(top.with_alpha(top.a * a), base).to_xrgb();
}

TEST(TextInputRender, SelectionAndCaretInPixels) {
  FrameArena a;
  ui::View<std::string> v(a);
  Builder b;
  b.width = 16;
  b.height = 4;
  b.state.focus = kInputId;
  // Spaces only, so that no glyph covers the pixels looked at.
  const auto view = [&] { return v.column(v.text_input("        ", echo).id("in").width(Size::fixed(14))); };
  b.build(view());
  b.state.carets[kInputId] = 6;
  b.state.anchors[kInputId] = 2;
  const auto px = gfx::image::bands::render_scene_to_pixels(b.build(view()).scene, 128, 64);
  // Row y 0.5..1.5 is pixels 8..24; column c is pixels 8c..8c+8.
  const auto at = [&](float col, int y) { return px[y * 128 + static_cast<int>(col * 8)]; };
  EXPECT_TRUE(runtime_test::near_rgb(at(5.5f, 16), blend(th.accent(), 0.35f, th.surface_7())))
      << std::hex << at(5.5f, 16);
  EXPECT_TRUE(runtime_test::near_rgb(at(3.5f, 16), blend(th.accent(), 0.0f, th.surface_7())))
      << std::hex << at(3.5f, 16);
  EXPECT_TRUE(runtime_test::near_rgb(at(8.5f, 16), blend(th.accent(), 0.0f, th.surface_7())))
      << std::hex << at(8.5f, 16);
  // The caret at column 8 is a line of accent one pixel wide.
  EXPECT_TRUE(runtime_test::near_rgb(at(8.0f, 16), th.accent().to_xrgb())) << std::hex << at(8.0f, 16);
}

}  // namespace
