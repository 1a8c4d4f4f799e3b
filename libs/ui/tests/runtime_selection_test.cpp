// Screen text selection: select_text over small hand-made scenes, and the
// whole path through the runtime (drag over text, highlight, copy on
// release).

#include "ui/runtime/selection.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_support/clipboard.hpp"
#include "ui/element/element.hpp"
#include "ui/runtime/runtime.hpp"

namespace {

using gfx::Color;
using gfx::Rect;
using gfx::scene::Item;
using gfx::scene::Scene;
using ui::runtime::selection::CellPos;
using ui::runtime::selection::select_text;
using ui::runtime::selection::Selection;

constexpr Color ink{1, 1, 1, 1};

// Places `t` with its first character at column `x`, row `y`. Each character of these strings
// fills one cell, so "cd" at x = 4 covers columns 4 and 5.
void add_text(Scene& s, const char* t, float x, float y) {
  s.items.emplace_back(Item::Text{t, {x, y}, ink, 1});
}

// Each position is given column first, then row, and the second may come before the first in
// reading order. Both end cells belong to the selection: columns 2 to 4 give the three cells
// "cde".
Selection sel(std::uint64_t ac, std::uint64_t ar, std::uint64_t hc, std::uint64_t hr,
              std::optional<Rect> bounds = std::nullopt) {
  return {{ac, ar}, {hc, hr}, bounds};
}

TEST(SelectionTest, SelectsCellsInReadingOrder) {
  Scene s;
  add_text(s, "abcdefghij", 0, 0);
  add_text(s, "0123456789", 0, 1);
  add_text(s, "klmnopqrst", 0, 2);
  add_text(s, "ab", 0, 4);
  add_text(s, "cd", 4, 4);  // two cells after "ab"
  // Spaces that were drawn count as text, so this row adds four spaces to the result, but it gets
  // no highlight.
  add_text(s, "    ", 0, 5);
  struct Case {
    const char* name;
    Selection sel;
    std::string text;
    std::vector<Rect> highlights;
  };
  // Cells after the last text in a row add nothing, and the highlight stops there too: 0 to 10 on
  // row 4 gives "ab  cd" and a width of 6. A row without text still adds its line break, so a head
  // clamped to row 23 leaves 18 breaks after row 5. The bound ending at 7.5 still takes in column
  // 7, which it only half covers.
  const Case cases[] = {
      {"one row", sel(2, 0, 4, 0), "cde", {{2, 0, 3, 1}}},
      {"three rows", sel(7, 0, 2, 2), "hij\n0123456789\nklm", {{7, 0, 3, 1}, {0, 1, 10, 1}, {0, 2, 3, 1}}},
      {"reversed", sel(2, 2, 7, 0), "hij\n0123456789\nklm", {{7, 0, 3, 1}, {0, 1, 10, 1}, {0, 2, 3, 1}}},
      {"gap", sel(0, 4, 10, 4), "ab  cd", {{0, 4, 6, 1}}},
      {"empty row and spaces", sel(0, 3, 79, 5), "\nab  cd\n    ", {{0, 4, 6, 1}}},
      {"bound at 7.5", sel(5, 1, 12, 1, Rect{2, 0, 5.5f, 3}), "567", {{5, 1, 3, 1}}},
      {"bound on rows", sel(0, 0, 79, 5, Rect{1, 1, 2, 1}), "12", {{1, 1, 2, 1}}},
      {"head beyond the frame (rows to 23)",
       sel(8, 2, 500, 500),
       "st\n\nab  cd\n    " + std::string(18, '\n'),
       {{8, 2, 2, 1}, {0, 4, 6, 1}}},
      {"start below the frame", sel(0, 30, 5, 40), "", {}},
      {"bound of no width", sel(0, 0, 9, 0, Rect{4, 0, 0, 1}), "", {}},
  };
  for (const Case& c : cases) {
    const auto got = select_text(s, 80, 24, c.sel);
    EXPECT_EQ(got.text, c.text) << c.name;
    EXPECT_EQ(got.highlights, c.highlights) << c.name;
  }
  // A grid without columns has no cells to select.
  EXPECT_EQ(select_text(s, 0, 24, sel(0, 0, 5, 0)).text, "");
}

TEST(SelectionTest, OpaquePanelsHideEarlierText) {
  Scene s;
  add_text(s, "page text here", 0, 1);
  s.fill_rect({5, 0, 4, 3}, Color{0, 0, 0, 1});      // opaque: hides "text"
  s.fill_rect({10, 0, 4, 3}, Color{0, 0, 0, 0.5f});  // translucent: keeps "here"
  add_text(s, "ok", 6, 2);                           // painted after the panel
  // The opaque panel blanks columns 5 to 8, which with the spaces on either side makes six between
  // "page" and "here". Blank cells before "ok" stay as spaces, so it keeps its column.
  const auto got = select_text(s, 40, 5, sel(0, 1, 39, 2));
  EXPECT_EQ(got.text, "page      here\n      ok");
}

// ---- Through the runtime ------------------------------------------------

struct TextApp {
  using Msg = std::string;
  std::vector<std::string> log;
  ui::element::Element<Msg> view(ui::FrameArena& a, float, float, const ui::Theme&) const {
    using El = ui::element::Element<Msg>;
    El col = El::column(a);
    col.child(El::text(a, "first line of text"));
    col.child(El::text(a, "second line"));
    col.child(El::button(a, "Press", std::string("pressed")));
    return col;
  }
  bool update(Msg m) {
    log.push_back(std::move(m));
    return false;
  }
  bool tick(float) { return false; }
  void set_active(const gfx::input::FrameInput&) {}
  std::uint64_t generation() const { return log.size(); }
  ui::Theme theme() const { return {}; }
  std::vector<gfx::input::WindowCommand> take_window_commands() { return {}; }
};

TEST(SelectionTest, DragOverTextHighlightsAndCopiesOnRelease) {
  auto clip = std::make_shared<clipboard_test::FakeClipboard>();
  gfx::clipboard::Scope scope(clip);
  ui::runtime::Runtime<TextApp> rt{TextApp{}};
  float t = 0;
  gfx::SharedScene last;
  // Runs one frame with the given events, 0.02 s after the previous one, and keeps its scene so
  // that the painted highlight can be examined.
  const auto frame = [&](std::vector<gfx::input::InputEvent> events) {
    gfx::input::FrameInput in;
    in.viewport = {40, 10};
    in.time = t += 0.02f;
    in.events = events;
    last = rt.frame(in);
  };
  using E = gfx::input::InputEvent;
  frame({});
  // Column 6 of row 0 is the "l" of "line", where the selection starts.
  frame({E::MouseDown{{6.5f, 0.5f}}});
  frame({E::MouseMove{{6.8f, 0.5f}}});
  EXPECT_FALSE(rt.state().selection) << "inside the threshold";
  // One row down and one column left: the head is column 5, the "d" of "second", and that cell is
  // included.
  frame({E::MouseMove{{5.5f, 1.5f}}});
  ASSERT_TRUE(rt.state().selection);
  EXPECT_EQ(rt.state().selected_text, "line of text\nsecond");
  EXPECT_FALSE(clip->text);
  // The highlight is painted last, in the accent colour at 0.35.
  ASSERT_TRUE(last);
  const auto* fill = last->items.back().get_if<Item::FillRect>();
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->rect, (Rect{0, 1, 6, 1}));
  EXPECT_FLOAT_EQ(fill->color.a, 0.35f);
  frame({E::MouseUp{{5.5f, 1.5f}}});
  EXPECT_EQ(clip->text, "line of text\nsecond");
  // The drag sent no message to the app.
  EXPECT_TRUE(rt.app().log.empty());
  // The selection stays after the release; a press anywhere removes it.
  EXPECT_TRUE(rt.state().selection);
  frame({E::MouseDown{{30, 8}}, E::MouseUp{{30, 8}}});
  EXPECT_FALSE(rt.state().selection);
  EXPECT_FALSE(rt.state().selected_text);
}

}  // namespace
