#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gfx-terminal/cell_grid.hpp"
#include "gfx-terminal/loop.hpp"
#include "gfx-terminal/tui.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

namespace {

using gfx::Color;
using gfx::Rect;
using gfx::cells::Cell;
using gfx::cells::CellGrid;
using gfx::scene::Scene;

const Color kBlack = Color::rgb(0, 0, 0);
const Color kRed = Color::rgb(1, 0, 0);
const Color kBlue = Color::rgb(0, 0, 1);

struct Rendered {
  uint32_t columns;
  std::vector<Cell> cells;
  const Cell& at(uint32_t x, uint32_t y) const { return cells[y * columns + x]; }
  std::string text() const { return CellGrid::to_text(cells, columns); }
};

Rendered render(const Scene& s, uint32_t columns, uint32_t rows) {
  return {columns, CellGrid::render(s, columns, rows)};
}

Scene with_text(const char* text, uint32_t at_row = 0) {
  Scene s;
  s.background = kBlack;
  s.items.emplace_back(gfx::scene::Item::Text{text, {0, float(at_row)}, Color::rgb(1, 1, 1)});
  return s;
}

TEST(CellGrid, BlankGridTakesTheBackground) {
  Scene s;
  s.background = kBlue;
  const auto g = render(s, 3, 2);
  ASSERT_EQ(g.cells.size(), 6u);
  for (const Cell& c : g.cells) EXPECT_EQ(c, Cell::blank(kBlue));
  EXPECT_EQ(g.text(), "\n\n");
}

TEST(CellGrid, FillsOverText) {
  struct Case {
    const char* name;
    bool polygon;
    Color color;
    const char* text;
    Color bg;
  };
  const Case cases[] = {
      {"opaque fill blanks", false, kRed, "\n", kRed},
      {"translucent fill tints", false, kRed.with_alpha(0.5f), "hello\n", Color::rgba(0.5f, 0, 0, 1)},
      {"opaque polygon keeps text", true, kRed, "hello\n", kRed},
      {"translucent polygon keeps text", true, kRed.with_alpha(0.5f), "hello\n", Color::rgba(0.5f, 0, 0, 1)},
  };
  for (const auto& c : cases) {
    Scene s = with_text("hello");
    if (c.polygon) {
      s.fill_path(gfx::scene::Path::rect({0, 0, 5, 1}), c.color);
    } else {
      s.fill_rect({0, 0, 5, 1}, c.color);
    }
    const auto g = render(s, 5, 1);
    EXPECT_EQ(g.text(), c.text) << c.name;
    EXPECT_EQ(g.at(2, 0).bg, c.bg) << c.name;
  }
}

TEST(CellGrid, FillCoversEveryCellItTouches) {
  Scene s;
  s.fill_rect({1.2f, 0, 1.9f, 1}, kRed);
  const auto g = render(s, 6, 1);
  for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(g.at(x, 0).bg == kRed, x >= 1 && x <= 3) << x;
}

TEST(CellGrid, Outlines) {
  struct Case {
    Rect rect;
    float radius;
    const char* text;
  };
  const Case cases[] = {
      {{0, 0, 1, 5}, 0, "\n\n\n\n\n"},
      {{0, 0, 2, 2}, 0, "┌┐\n└┘\n\n\n\n"},
      {{0, 0, 4, 3}, 1, "╭──╮\n│  │\n╰──╯\n\n\n"},
      {{1, 1, 3, 4}, 0, "\n ┌─┐\n │ │\n │ │\n └─┘\n"},
  };
  for (const auto& c : cases) {
    Scene s;
    s.stroke_rounded_rect(c.rect, kRed, c.radius);
    EXPECT_EQ(render(s, 5, 5).text(), c.text) << fmt::format("{}", c.rect);
  }
  // Only the part inside the clip, by the cells' corners.
  Scene s;
  s.push_clip({0, 0, 3, 5});
  s.stroke_rect({0, 0, 5, 3}, kRed);
  EXPECT_EQ(render(s, 5, 5).text(), "┌──\n│\n└──\n\n\n");
}

TEST(CellGrid, CaretBar) {
  Scene s = with_text("ab");
  s.fill_rect({0, 0, 0.1f, 1}, kRed);  // over 'a': a block showing the 'a'
  s.fill_rect({3, 0, 0.1f, 1}, kRed);  // blank cell
  const auto g = render(s, 5, 1);
  EXPECT_EQ(g.text(), "ab ▏\n");
  EXPECT_EQ(g.at(3, 0).fg, kRed);
  EXPECT_EQ(g.at(3, 0).bg, kBlack);
  EXPECT_EQ(g.at(0, 0).bg, kRed);
  EXPECT_EQ(g.at(0, 0).fg, kBlack);
}

TEST(CellGrid, TextByDisplayWidth) {
  // Wide characters take two cells; at the last column only the left half.
  const auto g = render(with_text("a\u4e2db\u4e2d"), 5, 1);
  EXPECT_EQ(g.text(), "a\u4e2db\u4e2d\n");
  EXPECT_EQ(g.at(2, 0).ch, 0u);
  EXPECT_EQ(g.at(4, 0).ch, U'\u4e2d');
  // A text starting left of the clip keeps its later characters in place.
  Scene s;
  s.push_clip({2, 0, 3, 1});
  s.items.emplace_back(gfx::scene::Item::Text{"abcdef", {0, 0}, Color::rgb(1, 1, 1)});
  EXPECT_EQ(render(s, 6, 1).text(), "  cde\n");
  // Translucent text blends over the background.
  Scene t;
  t.background = kBlue;
  t.items.emplace_back(gfx::scene::Item::Text{"x", {0, 0}, kRed.with_alpha(0.25f)});
  EXPECT_EQ(render(t, 1, 1).at(0, 0).fg, Color::rgba(0.25f, 0, 0.75f, 1));
  // Wholly transparent text (an element at opacity 0) leaves the cells below alone.
  for (const float alpha : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    Scene u = with_text("abc");
    u.items.emplace_back(gfx::scene::Item::Text{"xyz", {1, 0}, kRed.with_alpha(alpha)});
    const auto g = render(u, 4, 1);
    EXPECT_EQ(g.text(), "abc\n") << alpha;
    EXPECT_EQ(g.at(1, 0).fg, Color::rgb(1, 1, 1)) << alpha;
  }
}

TEST(CellGrid, ClustersJoinTheCellOfTheirFirstCharacter) {
  struct Case {
    const char* name;
    const char* text;
    uint32_t columns;
    const char* shown;  // to_text of the row
    const char* bytes;  // what the terminal receives for the row
  };
  const Case cases[] = {
      {"e and an acute accent", "e\u0301x", 3, "e\u0301x\n", "e\xcc\x81x "},
      {"two marks", "a\u0323\u0302b", 2, "a\u0323\u0302b\n",
       "a\xcc\xa3\xcc\x82"
       "b"},
      // A ZWJ sequence is one cluster of two cells; terminals differ on its
      // width, so its right half is blanked first and the cursor placed anew
      // after it.
      {"a joiner between emoji", "\U0001F468\u200D\U0001F469", 4, "\U0001F468\u200D\U0001F469\n",
       "\x1b[1;2H \x1b[1;1H\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\x1b[1;3H  "},
      // Format controls that take no cell are dropped; those that take one
      // show as a picture.
      {"zero-width spaces", "a\u200B\u200Bb", 3, "ab\n", "ab "},
      {"bidi controls and tags", "a\u202Eb\u2067\U000E0041c\u202C", 3, "abc\n", "abc"},
      {"a joiner between letters", "x\u200Dy", 2, "xy\n", "xy"},
      {"a line separator", "a\u2028b", 3, "a\u2424b\n",
       "a\xe2\x90\xa4"
       "b"},
      {"a soft hyphen", "a\u00ADb", 3, "a-b\n", "a-b"},
      {"emoji presentation", "\u2764\uFE0Fx", 3, "\u2764\uFE0Fx\n",
       "\x1b[1;2H \x1b[1;1H\xe2\x9d\xa4\xef\xb8\x8f\x1b[1;3Hx"},
      {"a flag", "\U0001F1FA\U0001F1F8x", 3, "\U0001F1FA\U0001F1F8x\n",
       "\x1b[1;2H \x1b[1;1H\xf0\x9f\x87\xba\xf0\x9f\x87\xb8\x1b[1;3Hx"},
      {"control characters as pictures", "a\n\tb\r", 5, "a\u240A b\u240D\n", "a\xe2\x90\x8a b\xe2\x90\x8d"},
      {"a mark on the last column", "ab\u0301", 2, "ab\u0301\n", "ab\xcc\x81"},
      {"a mark with nothing before it", "\u0301x", 2, "x\n", "x "},
  };
  for (const auto& c : cases) {
    const auto g = render(with_text(c.text), c.columns, 1);
    EXPECT_EQ(g.text(), c.shown) << c.name;
    std::vector<Cell> written;
    for (const Cell& cell : g.cells) written.push_back(gfx::tui::written_form(cell));
    std::string out;
    gfx::tui::write_cells(out, written, std::vector<uint8_t>(written.size(), 1), c.columns);
    const std::string intro = "\x1b[0m\x1b[1;1H\x1b[38;2;255;255;255m\x1b[48;2;0;0;0m";
    ASSERT_TRUE(out.starts_with(intro)) << c.name;
    EXPECT_EQ(out.substr(intro.size()), c.bytes) << c.name;
  }
  // A character written over a marked cell takes the marks away.
  Scene s = with_text("e\u0301");
  s.items.emplace_back(gfx::scene::Item::Text{"o", {0, 0}, Color::rgb(1, 1, 1)});
  EXPECT_EQ(render(s, 2, 1).text(), "o\n");
}

// No format control of a text reaches the terminal, before, between or
// after letters, and the letters land where the width rule puts them.
TEST(CellGrid, FormatControlsNeverReachTheTerminal) {
  const struct {
    char32_t first, last;
  } ranges[] = {{0x061C, 0x061C}, {0x200B, 0x200F}, {0x202A, 0x202E},  {0x2060, 0x206F},
                {0xFEFF, 0xFEFF}, {0x2028, 0x2029}, {0xE0000, 0xE007F}};
  for (const auto& r : ranges) {
    for (char32_t c = r.first; c <= r.last; ++c) {
      std::string one;
      text::append_utf8(one, c);
      const std::string line = one + "a" + one + "b" + one;
      const auto g = render(with_text(line.c_str()), 5, 1);
      std::vector<Cell> written;
      for (const Cell& cell : g.cells) written.push_back(gfx::tui::written_form(cell));
      std::string out;
      gfx::tui::write_cells(out, written, std::vector<uint8_t>(written.size(), 1), 5);
      EXPECT_EQ(out.find(one), std::string::npos) << std::hex << static_cast<unsigned>(c);
      EXPECT_EQ(g.text().find(one), std::string::npos) << std::hex << static_cast<unsigned>(c);
      const std::string shown = g.text();
      EXPECT_EQ(text::scalar_count(shown.substr(0, shown.find('b'))),
                text::str_cells(one + "a" + one + "b") - 1)
          << std::hex << static_cast<unsigned>(c);
    }
  }
  // Inside an emoji cluster the joiner and the variation selector stay.
  EXPECT_EQ(render(with_text("\u2764\uFE0F\u200D\U0001F525"), 3, 1).text(), "\u2764\uFE0F\u200D\U0001F525\n");
}

gfx::Bitmap two_by_two() {
  // Top row: red, green; bottom row: blue, white.
  std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  return *gfx::Bitmap::rgba(2, 2, std::move(px));
}

TEST(CellGrid, ImagesAsHalfBlocks) {
  Scene s = with_text("x");
  s.items.back().get_if<gfx::scene::Item::Text>()->bold = true;
  s.image({0, 0, 1, 1}, two_by_two());
  const auto g = render(s, 2, 1);
  EXPECT_EQ(g.at(0, 0).ch, U'▀');
  EXPECT_EQ(g.at(0, 0).fg, Color::rgb(0, 1, 0)) << "upper-right pixel";
  EXPECT_EQ(g.at(0, 0).bg, Color::rgb(1, 1, 1)) << "lower-right pixel";
  EXPECT_EQ(g.at(0, 0).bold, 0);

  Scene faded;
  faded.background = kBlue;
  faded.push_opacity(0);
  faded.image({0, 0, 1, 1}, two_by_two());
  const auto f = render(faded, 1, 1);
  EXPECT_EQ(f.at(0, 0).ch, U'▀');
  EXPECT_EQ(f.at(0, 0).fg, kBlue);
  EXPECT_EQ(f.at(0, 0).bg, kBlue);
}

TEST(CellGrid, ClipPathsMaskCells) {
  Scene s;
  s.push_clip_path(gfx::scene::Path::rect({1, 0, 2, 2}));
  s.fill_rect({0, 0, 5, 2}, kRed);
  const auto g = render(s, 5, 2);
  for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(g.at(x, 1).bg == kRed, x == 1 || x == 2) << x;
}

TEST(CellGrid, HostileGeometryStaysInTheGrid) {
  Scene s;
  const float nan = std::nanf("");
  s.fill_rect({-1e30f, -1e30f, 3e30f, 3e30f}, kRed.with_alpha(0.5f));
  s.stroke_rect({-1e9f, -1e9f, 2e9f, 2e9f}, kRed);
  s.fill_rect({nan, 0, 2, nan}, kRed);
  s.items.emplace_back(gfx::scene::Item::Text{"far away", {-1e20f, 0}, kRed});
  s.items.emplace_back(gfx::scene::Item::Text{"nan", {nan, nan}, kRed});
  s.image({-5, -5, 1e9f, nan}, two_by_two());
  s.shadow({0, 0, 2, 2}, kRed, 1, 1e9f, nan, 0);
  const auto g = render(s, 4, 3);
  EXPECT_EQ(g.cells.size(), 12u);
}

// ---- Writing frames ----

std::shared_ptr<const Scene> shared(Scene s) { return std::make_shared<const Scene>(std::move(s)); }

TEST(Screen, WritesOnlyWhatChanged) {
  gfx::tui::Screen screen;
  std::string out;
  auto first = shared(with_text("hello"));
  screen.present(out, first, {5, 2});
  EXPECT_NE(out.find("hello"), std::string::npos);

  for (int i = 0; i < 2; ++i) {
    out.clear();
    screen.present(out, first, {5, 2});
    EXPECT_EQ(out, "") << "the same scene object writes nothing";
  }
  out.clear();
  screen.present(out, shared(with_text("hello")), {5, 2});
  EXPECT_EQ(out, "") << "an equal scene changes no cell";

  out.clear();
  screen.present(out, shared(with_text("help!")), {5, 2});
  // Attributes and colours carry over: a cursor move and the characters.
  EXPECT_EQ(out, "\x1b[1;4Hp!");

  out.clear();
  screen.present(out, shared(with_text("help!")), {6, 2});
  EXPECT_NE(out.find("\x1b[2;1H"), std::string::npos) << "a resize redraws every cell";
  EXPECT_NE(out.find("help! "), std::string::npos);
}

TEST(Screen, ColourStepsBelowTheTerminalsAreNotResent) {
  // A fade: the text colour moves by less than one 8-bit step, then by one.
  const auto faded = [](float level) {
    Scene s;
    s.background = kBlack;
    s.items.emplace_back(gfx::scene::Item::Text{"ab", {0, 0}, Color::rgb(level, level, level)});
    return shared(std::move(s));
  };
  gfx::tui::Screen screen;
  std::string out;
  screen.present(out, faded(0.5f), {3, 1});
  out.clear();
  screen.present(out, faded(0.5005f), {3, 1});
  EXPECT_EQ(out, "");
  screen.present(out, faded(0.6f), {3, 1});
  EXPECT_EQ(out, "\x1b[1;1H\x1b[38;2;153;153;153mab");
  // Blank cells need only their background: a changed foreground under a
  // space writes nothing.
  Scene spaces;
  spaces.background = kBlack;
  spaces.items.emplace_back(gfx::scene::Item::Text{"   ", {0, 0}, kRed});
  out.clear();
  screen.present(out, shared(spaces), {3, 1});
  EXPECT_EQ(out, "\x1b[1;1H  ");
}

TEST(Screen, WideCharacterWrittenWithItsHalf) {
  gfx::tui::Screen screen;
  std::string out;
  screen.present(out, shared(with_text("ab\u4e2d")), {4, 1});
  out.clear();
  // The wide character moves one cell right: both halves and the cell it
  // left are written in one run.
  screen.present(out, shared(with_text("abc\u4e2d")), {5, 1});
  out.clear();
  screen.present(out, shared(with_text("abx\u4e2d")), {5, 1});
  EXPECT_EQ(out, "\x1b[1;3Hx");
}

}  // namespace
