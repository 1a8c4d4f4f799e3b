// The command palette under the runtime and as a tree: matching and the
// counter, the keys on the search input, the list area and panel sizes;
// the list row, the busy bar and the sized spinner.

#include "ui_components/palette.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_components/list.hpp"
#include "ui_components/spinner.hpp"
#include "widget_driver.hpp"

namespace {

using namespace ui_components::palette;
using gfx::input::Key;
using ui::element::key_id;
using ui::element::Node;
using ui::element::Size;
using widget_test::find_key;

// 40 items: every item whose index is not a multiple of 8 is a web service
// (35 of them), and 25 of those are "web-1..." or in "eu-web".
std::vector<PaletteItem> forty() {
  std::vector<PaletteItem> items;
  for (int i = 0; i < 40; ++i) {
    // Of the indices 0 to 28, the four multiples of 8 drop out, which leaves 25 web items. The
    // other 15 are named svc-api and contain no "w", so the query "web" cannot match them.
    const bool matches = i % 8 != 0 && i < 29;
    items.push_back({(matches ? "svc-web-" : "svc-api-") + std::to_string(i), matches ? "eu" : "us"});
  }
  return items;
}

// Runs the palette as an application would: the driver draws the view from state and items, and
// hands messages to state.update. The driver's lambdas hold this pointer, so a fixture must stay
// where it was created. Members are initialised in order of declaration, so d comes last and finds
// state and items ready.
struct PaletteFixture {
  PaletteState state{"", 0, true};
  std::vector<PaletteItem> items = forty();
  std::vector<std::size_t> activated;
  float width = 70, height = 30;
  widget_test::Driver<PaletteMsg> d{[this](ui::FrameArena& a, const ui::Theme& theme, float w, float h) {
                                      // The page's text depends on the open flag, which lets a
                                      // test see on the screen that the palette has closed.
                                      return PaletteElement::layers(a)
                                          .child(PaletteElement::text(a, state.open ? "page" : "page closed"))
                                          .child(Palette::view(state, a, theme, items, w, h));
                                    },
                                    [this](PaletteMsg m) {
                                      // update gives an index only when an item is opened, so
                                      // other messages leave activated alone.
                                      if (auto r = state.update(std::move(m))) activated.push_back(*r);
                                    },
                                    70, 30};
};

// The search resumes one byte after each hit, so overlapping hits count too: "aa" is found twice
// in "aaa".
int count(const std::string& s, std::string_view what) {
  int n = 0;
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(PaletteView, TwentyFiveMatchesShowTenRowsAndDownTwelveTimesOpensTheThirteenth) {
  PaletteFixture f;
  f.d.frame({});  // its texts show once its fade-in has begun
  // With an empty query the counter is the plain total; the "25 of 40" form appears once something
  // is typed.
  EXPECT_NE(f.d.line_with("esc close").find("40"), std::string::npos) << f.d.screen();
  f.d.type(U"web");
  // Gives positions in items, in row order, which is what turns a selected row back into an item.
  const auto m = matching_indices("web", f.items);
  ASSERT_EQ(m.size(), 25u);
  const std::string screen = f.d.screen();
  // 25 items match, but only ten rows are on the screen.
  EXPECT_EQ(count(screen, "svc-web-"), 10) << screen;
  EXPECT_NE(f.d.line_with("esc close").find("25 of 40"), std::string::npos) << screen;
  f.d.keys(Key::Down, 12);
  EXPECT_EQ(f.state.selected, 12u);
  f.d.key(Key::Enter);
  // Row 12 is not item 12: items 0 and 8 are skipped, so the thirteenth match is item 14.
  EXPECT_EQ(f.activated, std::vector<std::size_t>{m[12]});
  EXPECT_FALSE(f.state.open);
  EXPECT_NE(f.d.screen().find("page closed"), std::string::npos);
}

TEST(PaletteView, TypingPutsTheSelectionBackOnTheFirstMatchAndEscapeCloses) {
  PaletteFixture f;
  f.d.type(U"w");
  f.d.keys(Key::Down, 4);
  f.d.key(Key::Up);
  // Four steps down and one up, counted from row 0.
  EXPECT_EQ(f.state.selected, 3u);
  f.d.type(U"e");
  EXPECT_EQ(f.state.selected, 0u);
  f.d.key(Key::Up);
  // Up on the first row stays there and does not wrap to the last one.
  EXPECT_EQ(f.state.selected, 0u);
  // A click on a row opens its item.
  f.d.click_text("svc-web-2");
  // The item's index is reported, not its row: item 2 is in row 1, because item 0 does not match.
  EXPECT_EQ(f.activated, std::vector<std::size_t>{2});
  // The state is replaced without a message, so the view has to be refreshed before the next key.
  f.state = {"", 0, true};
  f.d.refresh();
  f.d.key(Key::Escape);
  EXPECT_FALSE(f.state.open);
  // Escape closes without opening anything: the one entry is from the click.
  EXPECT_TRUE(f.activated.size() == 1);
}

TEST(PaletteView, NoMatchesAndNoItems) {
  PaletteFixture f;
  f.d.type(U"zzz");
  EXPECT_NE(f.d.screen().find("no matches"), std::string::npos);
  EXPECT_NE(f.d.line_with("esc close").find("0 of 40"), std::string::npos);
  f.d.key(Key::Down);
  // With no rows to move to, the selection stays at 0.
  EXPECT_EQ(f.state.selected, 0u);
  f.d.key(Key::Enter);  // not bound: nothing opens
  EXPECT_TRUE(f.activated.empty());
  EXPECT_TRUE(f.state.open);
  f.items.clear();
  f.state.query.clear();
  f.d.refresh();
  EXPECT_NE(f.d.screen().find("no matches"), std::string::npos);
  // The query is empty again, so the counter is a bare 0 right before the panel's border, without
  // "of".
  EXPECT_NE(f.d.line_with("esc close").find(" 0\u2502"), std::string::npos) << f.d.line_with("esc close");
}

TEST(PaletteView, ListAreaAndPanelFollowTheViewport) {
  struct Case {
    std::size_t items;
    float w, h;
    float area, panel;
  };
  // The area is the smallest of 1.5 per item, 15, and the height less 10 but at least 3. The
  // panel's width stays between 20 and 52, even for a negative viewport.
  const Case cases[] = {
      {10, 100, 16, 6, 52},  // max(16 - 10, 3) = 6 < 15
      {4, 100, 60, 6, 52},   // 4 x 1.5
      {25, 24, 60, 15, 20},  // ten rows; the narrowest panel
      {25, 100, 5, 3, 52},   // at least 3
      {3, -1e9f, 40, 4.5f, 20},
  };
  const ui::Theme theme;
  for (const Case& c : cases) {
    std::vector<PaletteItem> items(c.items, PaletteItem{"a", "b"});
    // Declared before the view that is built in it, so it is destroyed after it.
    ui::FrameArena a;
    const auto v = Palette::view({"", 0, true}, a, theme, items, c.w, c.h);
    ASSERT_TRUE(v);
    const Node* rows = find_key(v->node(), key_id("palette-rows"));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->height, Size::fixed(c.area)) << c.items << " " << c.h;
    // The panel is the one child of the modal's keyed wrapper.
    const Node* wrapper = find_key(v->node(), key_id("palette-modal"));
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->children().begin()->width, Size::fixed(c.panel)) << c.w;
  }
  ui::FrameArena a;
  // A closed palette gives no element at all, which is why view returns an optional.
  EXPECT_FALSE(Palette::view({"", 0, false}, a, theme, {}, 80, 24));
}

TEST(PaletteView, PanelIsFiftyTwoCellsWideOnAWideScreenAndTwentyOnANarrowOne) {
  for (const auto& [w, want] : {std::pair{100.0f, 52}, std::pair{24.0f, 20}}) {
    PaletteState st{"", 0, true};
    const std::vector<PaletteItem> items{{"orvex-api", "running"}};
    // The result can be dereferenced without a test because st stays open: the handler below drops
    // the messages.
    widget_test::Driver<PaletteMsg> d([&](ui::FrameArena& a, const ui::Theme& theme, float vw,
                                          float vh) { return *Palette::view(st, a, theme, items, vw, vh); },
                                      [](PaletteMsg) {}, w, 20);
    d.refresh();  // the entry slide is over
    // The panel's top border is the first one on screen (row 2).
    const auto [x, y] = d.find("\u256d");
    EXPECT_EQ(y, 2);
    const std::string line = d.line_with("\u256d");
    const std::size_t right = widget_test::column_of(line, "\u256e");
    // Both corners belong to the panel, hence the + 1. Centred on 24 columns, a panel from column
    // 2 to 21 is 20 wide.
    EXPECT_EQ(static_cast<int>(right) - x + 1, want) << line;
  }
}

TEST(MatchingIndices, InOrderCharactersOfTitleOrSubtitle) {
  const std::vector<PaletteItem> items{{"orvex-api", "running"}, {"Web", "eu \u00b7 stopped"}, {"db", "API"}};
  EXPECT_EQ(matching_indices("", items), (std::vector<std::size_t>{0, 1, 2}));
  // Case is ignored and either text may match: item 0 by its title, item 2 by its subtitle.
  EXPECT_EQ(matching_indices("api", items), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(matching_indices("WEB", items), (std::vector<std::size_t>{1}));
  // The letters need not be adjacent: "eu" and "st" are found on either side of the dot.
  EXPECT_EQ(matching_indices("eust", items), (std::vector<std::size_t>{1}));
  // The same letters as "api", but no text has them in this order.
  EXPECT_EQ(matching_indices("ipa", items), (std::vector<std::size_t>{}));
  // A long query stays a linear scan and matches nothing here.
  EXPECT_TRUE(matching_indices(std::string(100'000, 'a'), items).empty());
}

// The spacer before the busy bar's segment, and the segment.
std::pair<float, float> segment(const ui::element::Element<int>& bar) {
  // Relies on the spacer being the first child and the segment the second.
  auto it = bar.node().children().begin();
  const float offset = it->width.value;
  ++it;
  return {offset, it->width.value};
}

TEST(ListPieces, BusyBarSweepsWithEasingAndRowsShowSelection) {
  const ui::Theme theme;
  ui::FrameArena a;
  // Input time and width, then the expected bar width, the segment's offset and the segment's
  // width.
  struct Case {
    float time, width;
    float bar, offset, seg;
  };
  // The bar is at least 8 wide and the segment 28% of it but at least 4: 40 gives 11.2, and 10
  // gives 4 instead of 2.8. The offset is the free width times p x p x (3 - 2p), with p the part
  // of the period gone by. At 0.25 s, p is 0.225 and the free width 8 - 4 = 4, so the offset is
  // about 0.52. A NaN or hugely negative time puts the segment at the left.
  const Case cases[] = {
      {0, 40, 40, 0, 11.2f},
      {1 / 1.8f, 40, 40, 14.4f, 11.2f},  // half a period: centred
      {1 / 0.9f, 40, 40, 0, 11.2f},      // a whole period: back at the left
      {0.25f, 2, 8, 4 * (0.225f * 0.225f * (3 - 0.45f)), 4},
      {std::nanf(""), std::nanf(""), 8, 0, 4},
      {-1e30f, 10, 10, 0, 4},
  };
  for (const Case& c : cases) {
    const auto bar = ui_components::list::busy_bar<int>(a, theme, c.time, c.width);
    EXPECT_EQ(bar.node().width, Size::fixed(c.bar)) << c.time;
    const auto [offset, seg] = segment(bar);
    EXPECT_NEAR(offset, c.offset, 1e-3) << c.time;
    EXPECT_FLOAT_EQ(seg, c.seg) << c.time;
  }

  const auto plain = ui_components::list::list_row<int>(a, theme, "api", "", "running", false);
  const auto picked = ui_components::list::list_row<int>(a, theme, "api", "mid", "", true);
  EXPECT_EQ(plain.node().height, Size::fixed(1.5f));
  EXPECT_FALSE(plain.node().background);
  EXPECT_EQ(picked.node().background, theme.panel());
  std::vector<ui::element::ElementKind> kinds;
  for (const Node& c : plain.node().children()) kinds.push_back(c.kind);
  // The empty string adds no node, so only the title, the spacer and the right-hand text are left.
  EXPECT_EQ(kinds, (std::vector{ui::element::ElementKind::Text, ui::element::ElementKind::Spacer,
                                ui::element::ElementKind::Text}));
  // With an empty last text there is nothing to push to the right, and two children remain.
  EXPECT_EQ(std::distance(picked.node().children().begin(), picked.node().children().end()), 2);
  EXPECT_EQ(picked.node().children().begin()->text_color, theme.accent());

  const auto spin = ui_components::spinner::ring_spinner_sized<int>(a, theme, 3);
  EXPECT_EQ(spin.node().kind, ui::element::ElementKind::Canvas);
  // Twice as many columns as rows, because a cell is about twice as high as it is wide: the ring
  // gets a square area.
  EXPECT_EQ(spin.node().width, Size::fixed(6));
  EXPECT_EQ(spin.node().height, Size::fixed(3));
}

}  // namespace
