// Lowered views through the real renderers: the terminal's cell grid and
// the software rasteriser.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx-terminal/cell_grid.hpp"
#include "gfx/image/band_render.hpp"
#include "runtime_support.hpp"
#include "ui/element/element.hpp"
#include "ui/layout/text.hpp"
#include "ui/terminal_mode.hpp"
#include "ui/view.hpp"

namespace {

using namespace ui::element;
using gfx::cells::CellGrid;
using runtime_test::Builder;
using ui::FrameArena;
using El = Element<int>;

std::string cells_text(Builder& b, const El& root, float now = 0) {
  const auto out = b.build(root, now);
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

// One width rule: the cells layout measures for a text are the cells the
// grid gives it, its characters all land (marks and the rest of a ZWJ
// sequence or flag in the cell of their cluster; format controls dropped,
// or shown as a picture where they take a cell), and what follows it in a
// row starts right after it.
TEST(LowerRender, TextTakesTheCellsLayoutMeasures) {
  const struct {
    std::string_view name;
    std::string_view text;
    std::uint32_t cells;
    std::string_view shown;  // the grid's text form; the text itself when empty
  } cases[] = {
      {"ascii", "abc", 3, ""},
      {"combining marks", "e\u0301\u0323x", 2, ""},
      {"zwj family", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 2, ""},
      {"flag", "\U0001F1FA\U0001F1F8", 2, ""},
      {"vs16", "\u2764\uFE0F", 2, ""},
      {"zero-width spaces", "a\u200B\u200B\u200Bb", 2, "ab"},
      {"joiners and bom", "a\u2060b\uFEFFc", 3, "abc"},
      {"bidi controls, tags and separators", "a\u202Eb\u2066c\u2069\u061C\u200F\U000E0041d\u2028e", 6,
       "abcd\u2424e"},
      {"plain cjk", "\u4F60\u597Dx", 5, ""},
      {"controls", "a\rb\x1b\x7f\u0085\td", 8, "a\u240Db\u241B\u2421\uFFFD d"},
      {"mixed", "\u00e9t\u00e9 \U0001F1E9\U0001F1EA \u4E2D\u200B!", 10,
       "\u00e9t\u00e9 \U0001F1E9\U0001F1EA \u4E2D!"},
  };
  for (const auto& c : cases) {
    FrameArena a;
    ui::View<int> v(a);
    Builder b{.width = 30, .height = 1, .cell_mode = true};
    const ui::CellMeasuring in_cells(true);
    EXPECT_EQ(ui::layout::text::text_width(c.text, 0), static_cast<float>(c.cells)) << c.name;
    // The text alone: its last cell is the last one written.
    const auto alone = CellGrid::render(b.build(v.text(c.text)).scene, 30, 1);
    std::uint32_t used = 0;
    for (std::uint32_t x = 0; x < 30; ++x)
      if (alone[x].ch != U' ') used = x + 1;
    EXPECT_EQ(used, c.cells) << c.name;
    const std::string shown(c.shown.empty() ? c.text : c.shown);
    EXPECT_EQ(CellGrid::to_text(alone, 30), shown + "\n") << c.name;
    // In a row, what follows starts in the next cell.
    EXPECT_EQ(cells_text(b, v.row(v.text(c.text), v.text("|"))), shown + "|\n") << c.name;
  }
}

// A line feed or carriage return inside a text of one row stays on that
// row as a visible mark, and what follows the text keeps its place; a text
// given the rows keeps its lines.
TEST(LowerRender, LineFeedsStayOnTheRowsTheTextHas) {
  FrameArena a;
  ui::View<int> v(a);
  Builder b{.width = 20, .height = 5, .cell_mode = true};
  const auto row = [&](std::string_view name) {
    return v.row(v.text(name).width(Size::fill(1)), v.text("running")).gap(1).height(Size::fixed(1));
  };
  EXPECT_EQ(cells_text(b, v.column(row("web\napi"), row("db\r\n"), row("a\nb\nc\nd\ne\nf\ng\nh"),
                                   v.text("two\nlines"))),
            "web\u240Aapi      running\n"
            "db\u240D\u240A         running\n"
            "a\u240Ab\u240Ac\u240Ad\u240Ae\u240Af\u2026 running\n"
            "two\n"
            "lines\n");
}

// A text drawn on one row is measured on that row: each control character
// as the one cell its picture takes, so it is cut only when its drawn width
// exceeds its room, whether its row is the Row's (an Auto height clipped
// to one row) or its own (a Fixed height).
TEST(LowerRender, OneRowTextIsMeasuredAsItIsDrawn) {
  const struct {
    std::string_view text;
    std::string_view shown;
  } cases[] = {
      {"E line\nfeed\rcr end", "E line\u240Afeed\u240Dcr end"},
      {"lf\nfeed ok seq=1207", "lf\u240Afeed ok seq=1207"},
      {"a\n\n\nb", "a\u240A\u240A\u240Ab"},
      {"tab\tbed\nx", "tab bed\u240Ax"},
      {"c1\u0085next\u009bline\nend", "c1\uFFFDnext\uFFFDline\u240Aend"},
      {"ends in a feed\n", "ends in a feed\u240A"},
  };
  for (const auto& c : cases) {
    FrameArena a;
    ui::View<int> v(a);
    Builder b{.width = 40, .height = 1, .cell_mode = true};
    const std::string want = std::string(c.shown) + "|\n";
    EXPECT_EQ(cells_text(b, v.row(v.text(c.text), v.text("|")).height(Size::fixed(1))), want) << c.text;
    EXPECT_EQ(cells_text(b, v.row(v.text(c.text).height(Size::fixed(1)), v.text("|"))), want) << c.text;
    b.height = 3;  // a list row 1.5 high draws its texts on one row, too
    EXPECT_EQ(cells_text(b, v.column(v.row(v.text(c.text), v.text("|")).height(Size::fixed(1.5f)))),
              want + "\n\n")
        << c.text;
    // In the window the text is drawn whole, and what follows starts where it ends.
    b.cell_mode = false;
    b.height = 1;
    const auto out = b.build(v.row(v.text(c.text), v.text("|")).height(Size::fixed(1)));
    std::vector<const gfx::scene::Item::Text*> texts;
    for (const auto& item : out.scene.items)
      if (const auto* t = item.get_if<gfx::scene::Item::Text>()) texts.push_back(t);
    ASSERT_EQ(texts.size(), 2u) << c.text;
    EXPECT_EQ(texts[0]->text.view(), c.text);
    EXPECT_EQ(texts[1]->pos.x, ui::layout::text::text_width(c.text, 0)) << c.text;
  }
}

// Cell frames play no fades and no moves: a cell shows one character, so a
// page fading in over the one that leaves, a dialog sliding in over its
// page or a pill moving along its strip would interleave two texts
// character by character. Every frame shows whole texts in their places.
TEST(LowerRender, CellFramesShowWholeTextsWhileAnimationsRun) {
  const gfx::Color opaque{0.1f, 0.1f, 0.2f, 1};
  const auto page = [](ui::View<int> v, std::string_view key, std::string_view text) {
    return v.column(v.text(text)).id("page-body", key).fade_in(0.16f).slide_in({1, 0});
  };
  const auto dialog = [&](ui::View<int> v) {
    return v.column(v.text("dialog")).id("dialog").fade_in(0.18f).slide_in({0, 1.5f}).background(opaque);
  };
  const auto pill_at = [](ui::View<int> v, float x) {
    return v.row(v.spacer().width(Size::fixed(x)), v.column(v.text("sel")).id("pill").fade_in(0.15f));
  };
  const struct {
    std::string_view name;
    std::function<El(ui::View<int>, bool)> view;  // before and after the change
    std::string_view after;
  } cases[] = {
      {"page switch",
       [&](ui::View<int> v, bool b) { return b ? page(v, "b", "bb bbbb") : page(v, "a", "aaaa aa"); },
       "bb bbbb\n\n\n"},
      {"dialog opens",
       [&](ui::View<int> v, bool b) {
         return b ? v.layers(v.text("page page page"), dialog(v)) : v.layers(v.text("page page page"));
       },
       "dialog\n\n\n"},
      {"dialog closes",
       [&](ui::View<int> v, bool b) {
         return b ? v.layers(v.text("page page page")) : v.layers(v.text("page page page"), dialog(v));
       },
       "page page page\n\n\n"},
      {"pill moves", [&](ui::View<int> v, bool b) { return pill_at(v, b ? 10.0f : 0.0f); },
       "          sel\n\n\n"},
  };
  for (const auto& c : cases) {
    Builder b{.width = 20, .height = 3, .cell_mode = true};
    for (const float t : {0.0f, 1.0f}) {
      FrameArena a;
      (void)cells_text(b, c.view(ui::View<int>(a), false), t);
    }
    for (int k = 0; k <= 25; ++k) {
      FrameArena a;
      EXPECT_EQ(cells_text(b, c.view(ui::View<int>(a), true), 1.0f + 0.01f * static_cast<float>(k)), c.after)
          << c.name << " at frame " << k;
    }
    EXPECT_FALSE(b.state.animate_until > 1.25f) << c.name;  // no frames kept coming for animations
  }
  // The window keeps its fades: the new page starts transparent while the
  // old one is replayed over it.
  Builder w;
  for (const float t : {0.0f, 1.0f}) {
    FrameArena a;
    (void)w.build(page(ui::View<int>(a), "a", "aaaa aa"), t);
  }
  FrameArena a;
  const auto out = w.build(page(ui::View<int>(a), "b", "bb bbbb"), 1.0f);
  std::vector<std::pair<std::string, float>> texts;
  for (const auto& item : out.scene.items)
    if (const auto* t = item.get_if<gfx::scene::Item::Text>()) texts.emplace_back(t->text.view(), t->color.a);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], (std::pair<std::string, float>{"bb bbbb", 0.0f}));
  EXPECT_EQ(texts[1].first, "aaaa aa");
}

// The rows of a cell text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    out.push_back(text.substr(at, nl - at));
  return out;
}

// A row made only of box-drawing characters (U+2500 to U+257F) and spaces.
bool only_outline(const std::string& line) {
  bool any = false;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    if (line.compare(i, 2, "\xe2\x94") != 0 && line.compare(i, 2, "\xe2\x95") != 0) return false;
    any = true;
    i += 3;
  }
  return any;
}

TEST(LowerRender, OutlinesInCellsEncloseTheirContent) {
  // In cells an outline takes whole rows and columns: whatever the
  // fractions of the padding and of the box's place, its top and bottom
  // rows hold only outline characters and the text row the whole text
  // between its two sides.
  for (const float padding : {0.0f, 0.3f, 0.5f, 1.0f, 1.5f}) {
    for (const float above : {0.0f, 0.5f, 0.7f}) {
      for (const bool ring : {false, true}) {
        SCOPED_TRACE(testing::Message() << "padding " << padding << " above " << above << " ring " << ring);
        FrameArena a;
        Builder b{.width = 14, .height = 8, .cell_mode = true};
        auto box = El::row(a).padding(padding).radius(0.4f).child(El::text(a, "hello"));
        if (ring) {
          box.focus_ring().id("box");
          b.state.focus = ui::element::key_id("box");
        } else {
          box.border(gfx::Color::rgb(1, 0, 0));
        }
        const auto root = El::column(a)
                              .padding(0, 0, 0, above)
                              .child(El::spacer(a).height(Size::fixed(above)))
                              .child(El::row(a).child(std::move(box)));
        const std::vector<std::string> rows = lines_of(cells_text(b, root));
        std::size_t text_row = rows.size(), top = rows.size(), bottom = rows.size();
        for (std::size_t i = 0; i < rows.size(); ++i) {
          if (rows[i].find("hello") != std::string::npos) text_row = i;
          if (rows[i].find("\u256d") != std::string::npos) top = i;
          if (rows[i].find("\u2570") != std::string::npos) bottom = i;
        }
        ASSERT_LT(text_row, rows.size()) << testing::PrintToString(rows);
        ASSERT_LT(top, text_row) << testing::PrintToString(rows);
        ASSERT_GT(bottom, text_row) << testing::PrintToString(rows);
        EXPECT_TRUE(only_outline(rows[top])) << rows[top];
        EXPECT_TRUE(only_outline(rows[bottom])) << rows[bottom];
        for (std::size_t i = top + 1; i < bottom; ++i) {
          const std::string& r = rows[i];
          EXPECT_EQ(r.find("\u2502"), r.find_first_not_of(' ')) << r;
          EXPECT_EQ(r.rfind("\u2502") + 3, r.size()) << r;
        }
        EXPECT_TRUE(rows[text_row].find("\u2502 hello") != std::string::npos ||
                    rows[text_row].find("\u2502hello") != std::string::npos)
            << rows[text_row];
      }
    }
  }
  // The window keeps the padding it was given: the outline runs on the
  // rect's edge rows whatever lies there.
  FrameArena a;
  Builder b;
  b.width = 8;
  b.height = 3;
  const auto root = El::column(a).child(El::row(a)
                                            .padding(0.5f, 0, 0.5f, 1)
                                            .border(gfx::Color::rgb(1, 0, 0))
                                            .radius(0.4f)
                                            .child(El::text(a, "hello")));
  const std::string shown = cells_text(b, root);
  const std::string want = "\u256dhello\u2500\u256e\n\u2570\u2500\u2500\u2500\u2500\u2500\u2500\u256f\n";
  EXPECT_EQ(shown.substr(0, want.size()), want) << shown;
}

// The row of `rows` that holds `text`; rows.size() when none does.
std::size_t row_of(const std::vector<std::string>& rows, std::string_view text) {
  std::size_t row = 0;
  while (row < rows.size() && rows[row].find(text) == std::string::npos) ++row;
  return row;
}

TEST(LowerRender, CellFramesSnapEveryRectToWholeCells) {
  // Whatever fraction of a cell the blocks above leave, what layout puts on
  // one line shares a terminal row (a text, a button stretched over a taller
  // row and a button of a row and a half), and a caption that a form spaces
  // half a row above its field sits on the row right above it. Each case is
  // the height of the block above, then the row gap of the form.
  struct Case {
    float above;
    float gap;
  };
  for (const Case c : {Case{0.0f, 0.5f}, Case{0.25f, 0.5f}, Case{0.5f, 0.5f}, Case{0.6f, 0.5f},
                       Case{0.75f, 0.25f}, Case{0.999f, 0.5f}, Case{1.3f, 0.0f}, Case{2.55f, 0.5f}}) {
    SCOPED_TRACE(testing::Message() << "above " << c.above << " gap " << c.gap);
    FrameArena a;
    ui::View<int> v(a);
    Builder b{.width = 40, .height = 12, .cell_mode = true};
    const auto root =
        v.column(v.spacer().height(Size::fixed(c.above)),
                 v.column(v.text("caption").height(Size::fixed(1)),
                          v.text_input("field", [](std::string) { return 0; }).height(Size::fixed(2)))
                     .gap(c.gap),
                 v.spacer().height(Size::fixed(c.above)),
                 v.row(v.text("left"), v.button("cancel", 1).height(Size::fill(1)),
                       v.button("save", 2).height(Size::fixed(1.5f)))
                     .height(Size::fixed(2.5f))
                     .gap(1));
    const std::vector<std::string> rows = lines_of(cells_text(b, root));
    const std::size_t caption = row_of(rows, "caption");
    ASSERT_LT(caption, rows.size()) << testing::PrintToString(rows);
    EXPECT_EQ(row_of(rows, "field"), caption + 1) << testing::PrintToString(rows);
    const std::size_t line = row_of(rows, "left");
    ASSERT_LT(line, rows.size()) << testing::PrintToString(rows);
    EXPECT_NE(rows[line].find("cancel"), std::string::npos) << testing::PrintToString(rows);
    EXPECT_NE(rows[line].find("save"), std::string::npos) << testing::PrintToString(rows);
  }
}

TEST(LowerRender, CellFramesKeepAtMostOneRowBetweenBlocks) {
  // In cells paddings take no rows (an outline keeps one) and a gap takes at
  // most one: blocks nested in padded columns with wide gaps stand one row
  // apart; the window keeps every padding and gap.
  FrameArena a;
  ui::View<int> v(a);
  const auto root =
      v.column(v.column(v.text("one"), v.column(v.text("two")).padding(1.5f)).padding(1).gap(2.5f),
               v.column(v.text("three")).padding(2))
          .gap(3)
          .padding(1);
  Builder b{.width = 12, .height = 14, .cell_mode = true};
  // The columns of the padding stay (1 + 1, then 1 + 1 + 1.5 down to a
  // whole cell, and 1 + 2).
  EXPECT_EQ(cells_text(b, root), "  one\n\n   two\n\n   three\n" + std::string(9, '\n'));
  b.cell_mode = false;
  const ui::CellMeasuring in_cells(false);
  const auto node = ui::layout::layout(root.node(), {0, 0, 12, 40}, ui::layout::no_scroll(), false);
  // padding 1, 1, "one", gap 2.5, padding 1.5, "two", padding 1.5 and 1, gap 3, padding 2
  EXPECT_FLOAT_EQ(node.children[1].children[0].rect.y, 15.5f);
}

TEST(LowerRender, SingleLineInputsInCellsTakeOneRowWithACaret) {
  // Whatever height its layout gives it, a single-line input draws one row
  // in cells: the same row focused or not, no outline, and the caret after
  // the text (a bar) or on the placeholder's first character (a block).
  for (const float height : {1.0f, 1.5f, 2.0f, 3.0f}) {
    for (const float above : {0.0f, 0.5f}) {
      SCOPED_TRACE(testing::Message() << "height " << height << " above " << above);
      for (const std::string_view value : {"abc", ""}) {
        std::vector<std::string> shown;
        for (const bool focused : {false, true}) {
          FrameArena a;
          Builder b{.width = 12, .height = 6, .cell_mode = true};
          if (focused) b.state.focus = ui::element::key_id("in");
          const auto root = El::column(a)
                                .child(El::spacer(a).height(Size::fixed(above)))
                                .child(El::text_input(a, value, [](std::string) { return 0; })
                                           .placeholder("name")
                                           .id("in")
                                           .height(Size::fixed(height)));
          const auto out = b.build(root);
          const auto grid = CellGrid::render(out.scene, 12, 6);
          const std::string text = CellGrid::to_text(grid, 12);
          EXPECT_EQ(text.find("\u2500"), std::string::npos) << text;
          const std::vector<std::string> rows = lines_of(text);
          std::size_t row = 0;
          while (row < rows.size() && rows[row].find(value.empty() ? "name" : "abc") == std::string::npos)
            ++row;
          ASSERT_LT(row, rows.size()) << text;
          EXPECT_EQ(rows[row], value.empty() ? "  name" : (focused ? "  abc\u258f" : "  abc")) << text;
          const gfx::cells::Cell& first = grid[row * 12 + 2];
          EXPECT_EQ(value.empty() && focused, first.bg == b.state.theme.accent()) << text;
          shown.push_back(std::to_string(row));
        }
        EXPECT_EQ(shown[0], shown[1]) << "the text row moves with the focus";
      }
    }
  }
}

TEST(LowerRender, IconsInCellsDrawTheirCharacterOrNothing) {
  // A vector icon in cells: its character centred on its row, or nothing
  // at all without one (no tinted block); the window keeps the shape.
  FrameArena a;
  Builder b{.width = 10, .height = 2, .cell_mode = true};
  const auto root = El::row(a)
                        .child(El::icon(a, "M2 2h20v20H2z", 0).cell_char(U'\u2715').width(Size::fixed(3)))
                        .child(El::icon(a, "M2 2h20v20H2z", 0).width(Size::fixed(3)))
                        .child(El::text(a, "x"));
  const auto out = b.build(root);
  const auto grid = CellGrid::render(out.scene, 10, 2);
  EXPECT_EQ(CellGrid::to_text(grid, 10), " \u2715    x\n\n");
  for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(grid[i].bg, b.state.theme.background()) << i;
  b.cell_mode = false;
  bool shape = false;
  for (const auto& item : b.build(root).scene.items)
    shape = shape || item.get_if<gfx::scene::Item::Path>() != nullptr;
  EXPECT_TRUE(shape);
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

// In cells a strip that scrolls sideways spends a row on its bar, below its
// chips, only while they overflow; a strip with no row to spare shows no
// bar over its chips. The window keeps the strip as tall as its row.
TEST(LowerRender, SidewaysStripInCellsHasABarRowOnlyWhileItOverflows) {
  const auto strip = [](ui::View<int> v, float row_height, bool bar) {
    auto s = v.scroll(v.row(v.button("one", 1), v.button("two", 2), v.button("six", 3))
                          .gap(1)
                          .height(Size::fixed(row_height))
                          .cross_align(Align::Center))
                 .horizontal();
    if (!bar) s.hide_scrollbar();
    return s;
  };
  const gfx::Color background = ui::Theme{}.background();
  const struct {
    float width;  // the chips need 23 columns
    std::size_t below;
  } cases[] = {{30, 1}, {23, 1}, {12, 2}};
  for (const auto& c : cases) {
    FrameArena a;
    ui::View<int> v(a);
    Builder b{.width = c.width, .height = 4, .cell_mode = true};
    const auto out = b.build(v.column(strip(v, 3, true), v.text("below")));
    const auto w = static_cast<std::uint32_t>(c.width);
    const auto cells = CellGrid::render(out.scene, w, 4);
    const std::vector<std::string> rows = lines_of(CellGrid::to_text(cells, w));
    EXPECT_NE(rows[0].find("one"), std::string::npos) << c.width;
    EXPECT_EQ(rows[c.below], "below") << c.width;
    if (c.below == 2) {
      EXPECT_EQ(rows[1], "") << c.width;
      EXPECT_FALSE(cells[w + 1].bg == background) << "the thumb starts in the bar's row";
    }
    b.cell_mode = false;  // the window: as tall as the row
    FrameArena wa;
    ui::View<int> wv(wa);
    const auto node = ui::layout::layout(wv.column(strip(wv, 3, true), wv.text("below")).node(),
                                         {0, 0, c.width, 4}, ui::layout::no_scroll(), false);
    EXPECT_EQ(node.children[0].rect.h, 3.0f) << c.width;
  }
  // A strip one row high, overflowing, in a fixed row: its chips' cells are
  // those of the same strip without a bar.
  FrameArena a;
  ui::View<int> v(a);
  Builder b{.width = 12, .height = 1, .cell_mode = true};
  const auto with_bar = CellGrid::render(b.build(strip(v, 1, true).height(Size::fixed(1))).scene, 12, 1);
  const auto without = CellGrid::render(b.build(strip(v, 1, false).height(Size::fixed(1))).scene, 12, 1);
  EXPECT_TRUE(with_bar == without) << "a thumb lies over the chips";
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
