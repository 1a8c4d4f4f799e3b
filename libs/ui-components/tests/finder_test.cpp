// The finder: numbering across groups and the keys on the search box under
// the runtime, the texts of its empty, busy and failed states, the card and
// list sizes, the update's reports, and the paging helper.

#include "ui_components/finder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widget_driver.hpp"

namespace {

using namespace ui_components::finder;
using gfx::input::Key;
using ui::element::key_id;
using ui::element::Node;
using ui::element::Size;
using widget_test::find_key;

// Builds a group whose search has finished. Both arguments are taken by value and moved from, and
// the two other strings of each result stay empty.
FinderGroup done(std::string name, std::vector<std::string> titles) {
  FinderGroup::Done d;
  for (auto& t : titles) d.results.push_back({std::move(t), "", ""});
  return {std::move(d), std::move(name)};
}

// Services with 2 results, then pages with 3.
std::vector<FinderGroup> two_groups() {
  // Numbering runs on across the groups: api 0, web 1, logs 2, metrics 3, secrets 4. The
  // selections and Activated values expected in these tests are these numbers.
  return {done("services", {"api", "web"}), done("pages", {"logs", "metrics", "secrets"})};
}

// A finder over a page, with its state held here and changed by the messages the driver delivers.
// The driver's functions capture this, so a fixture must not be copied or moved.
struct FinderFixture {
  FinderState state{"a", 0, true};
  std::vector<FinderGroup> groups = two_groups();
  bool busy = false;
  // Holds just the outcomes update() returned; a message that reports nothing leaves no entry, so
  // the size counts reports and not messages.
  std::vector<FinderOutcome> outcomes;
  // Declared last so that the state, groups and outcomes its functions read are constructed before
  // it and destroyed after it.
  widget_test::Driver<FinderMsg> d;

  explicit FinderFixture(float width = 60, float height = 30)
      : d(
            [this](ui::FrameArena& a, const ui::Theme& theme, float w, float h) {
              // The page text under the finder names the open flag, which lets a test see on the
              // screen that a closing reached the next drawing. A closed finder makes view() empty
              // and adds no layer.
              return FinderElement::layers(a)
                  .child(FinderElement::text(a, state.open ? "page" : "page closed"))
                  .child(view(state, a, theme, groups, busy, w, h, 0));
            },
            [this](FinderMsg m) {
              if (auto o = state.update(std::move(m))) outcomes.push_back(*o);
            },
            width, height) {}
};

TEST(FinderView, ResultsAreNumberedAcrossGroupsAndTheKeysStayInRange) {
  FinderFixture f;
  f.d.frame({});  // its texts show once its fade-in has begun
  const std::string screen = f.d.screen();
  EXPECT_LT(screen.find("services"), screen.find("pages")) << screen;
  EXPECT_NE(f.d.line_with("5 results").find("\u2191\u2193 move"), std::string::npos) << screen;
  // Three steps from 0 lead to 3, past web at 1 and over the heading of the second group, which
  // takes no number.
  f.d.keys(Key::Down, 3);
  EXPECT_EQ(f.state.selected, 3u);
  f.d.keys(Key::Down, 3);
  EXPECT_EQ(f.state.selected, 4u);  // Down from the last stays there
  // Six steps up from 4 are two more than needed, so the selection has to stop at 0 and not wrap
  // round.
  f.d.keys(Key::Up, 6);
  EXPECT_EQ(f.state.selected, 0u);
  // Two steps from 0 select 2, the first result of the second group; Enter reports that overall
  // number and not the index 0 within its group.
  f.d.keys(Key::Down, 2);
  f.d.key(Key::Enter);
  ASSERT_EQ(f.outcomes.size(), 1u);
  EXPECT_EQ(f.outcomes[0], (FinderOutcome{FinderOutcome::Activated{2}}));  // "logs"
  // Activating also closes the finder within the same update; the caller does not have to do it.
  EXPECT_FALSE(f.state.open);
  EXPECT_NE(f.d.screen().find("page closed"), std::string::npos);
}

TEST(FinderView, TypingReportsTheQueryOnceAndAClickActivates) {
  FinderFixture f;
  // Moves the selection off 0 first, so that its return to 0 after typing can be seen.
  f.d.keys(Key::Down, 2);
  f.d.type(U"b");
  EXPECT_EQ(f.state.query, "ab");
  EXPECT_EQ(f.state.selected, 0u);
  // The two Down keys changed the selection without a report, so the changed query is the first
  // outcome.
  ASSERT_EQ(f.outcomes.size(), 1u);
  EXPECT_EQ(f.outcomes[0], (FinderOutcome{FinderOutcome::QueryChanged{"ab"}}));
  // The groups belong to the fixture and do not react to the query, so metrics is still on the
  // screen as number 3.
  f.d.click_text("metrics");
  ASSERT_EQ(f.outcomes.size(), 2u);
  EXPECT_EQ(f.outcomes[1], (FinderOutcome{FinderOutcome::Activated{3}}));
}

TEST(FinderView, EscapeCloses) {
  FinderFixture f;
  // Closing gives no outcome; a caller learns of it from the open flag alone.
  f.d.key(Key::Escape);
  EXPECT_FALSE(f.state.open);
  EXPECT_TRUE(f.outcomes.empty());
}

TEST(FinderUpdate, AnUnchangedQueryResetsTheSelectionAndReportsNothing) {
  FinderState s{"web", 3, true};
  // The query equals the one held, so there is nothing to search anew and no report, yet the
  // selection still goes from 3 back to 0.
  EXPECT_EQ(s.update({FinderMsg::SetQuery{"web"}}), std::nullopt);
  EXPECT_EQ(s.selected, 0u);
  s.selected = 2;
  // update() is not given the groups and so cannot know how many results there are: it stores 9 as
  // it is. The limit is applied where the results are known, in view().
  EXPECT_EQ(s.update({FinderMsg::Select{9}}), std::nullopt);
  EXPECT_EQ(s.selected, 9u);
  EXPECT_EQ(s.update({FinderMsg::Close{}}), std::nullopt);
  EXPECT_FALSE(s.open);
}

using BuiltFinder = widget_test::Built<FinderElement>;

// Calls view() directly, without a runtime, and keeps the element beside the arena it was built
// in, so nodes found through b can be used as long as b lives.
void build_finder(BuiltFinder& b, const FinderState& s, std::span<const FinderGroup> groups,
                  bool busy = false, float w = 100, float h = 40) {
  b.el = view(s, b.arena, ui::Theme{}, groups, busy, w, h, 0);
}

TEST(FinderView, RowTopsFollowTheHeadingsAndASelectionPastTheEndDrawsTheLast) {
  const auto groups = two_groups();
  // A heading takes 1 row and a result 1.5. Services: heading at 0, results at 1 and 2.5, end at
  // 4; pages: heading at 4, results at 5, 6.5 and 8.
  const float tops[] = {1, 2.5f, 5, 6.5f, 8};
  for (std::size_t sel = 0; sel < 6; ++sel) {
    BuiltFinder b;
    const std::size_t want = sel == 5 ? 9 : sel;  // Select(9) stands for the fifth
    build_finder(b, FinderState{"a", want, true}, groups);
    const Node* rows = b.find(key_id("finder-rows"));
    ASSERT_TRUE(rows && rows->handlers && rows->handlers->scroll_to);
    // A selection of 9 is drawn as 4, the last of the five results, while the state itself keeps
    // 9.
    const std::size_t shown = std::min<std::size_t>(want, 4);
    EXPECT_EQ(*rows->handlers->scroll_to, ui::element::ScrollTarget::reveal(0, tops[shown], 1, 1.5f)) << want;
    // Two headings of 1 row and five results of 1.5 give 2 + 7.5 = 9.5, which the frame's 40 rows
    // can hold in full.
    EXPECT_EQ(rows->height, Size::fixed(9.5f));
    const Node* row = b.find(key_id("finder-row", shown));
    ASSERT_NE(row, nullptr);
    // The selected row has its own background and opts out of the hover one.
    EXPECT_TRUE(row->no_hover);
    EXPECT_TRUE(row->background.has_value());
  }
}

TEST(FinderView, EmptyBusyFailedAndSearchingStates) {
  // The strings end in "|" because texts() closes each text with it; "1 results|" therefore
  // matches a text's end and not just a part of its middle.
  struct Case {
    const char* name;
    std::string query;
    std::vector<FinderGroup> groups;
    bool busy;
    const char* shows;   // a text of the body, or ""
    const char* status;  // the status text
    bool no_matches;
  };
  std::vector<Case> cases;
  // A query of blanks alone is treated like an empty one and invites typing.
  cases.push_back({"empty query", "  ", {}, false, "type to search|", "0 results|", false});
  cases.push_back({"empty query, busy", "", {}, true, "type to search|", "searching\u2026|", false});
  // A finished group without results allows "no matches"; the next case differs by a group that is
  // still searching, which holds those words back.
  cases.push_back({"nothing found", "zz", {done("services", {})}, false, "", "0 results|", true});
  // The status text follows the busy flag and not the group's state: with busy false it counts
  // results even while this group searches.
  cases.push_back(
      {"still searching", "zz", {{FinderGroup::Searching{}, "pages"}}, false, "", "0 results|", false});
  cases.push_back({"busy", "zz", {}, true, "", "searching\u2026|", false});
  // A failed group shows its error in the list and adds nothing to the count, so the one result of
  // the other group gives "1 results".
  cases.push_back({"failed",
                   "zz",
                   {{FinderGroup::Failed{"timed out"}, "logs"}, done("services", {"api"})},
                   false,
                   "\u2715 logs: failed: timed out|services|api|",
                   "1 results|",
                   false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltFinder b;
    build_finder(b, FinderState{c.query, 0, true}, c.groups, c.busy);
    const std::string texts = b.texts();
    EXPECT_NE(texts.find(c.shows), std::string::npos) << texts;
    EXPECT_NE(texts.find(c.status), std::string::npos) << texts;
    EXPECT_EQ(texts.find("no matches") != std::string::npos, c.no_matches) << texts;
  }
}

TEST(FinderView, CardAndListSizesFollowTheViewport) {
  // The hint shortens to its closing part in the narrow frame. The list heights of 3 and 30 are
  // set by the frame, since the content of 46 rows would fill either.
  struct Case {
    float w, h;
    float card;
    const char* hint;
    float list;
  };
  std::vector<FinderGroup> many = {done("all", std::vector<std::string>(30, "x"))};  // 1 + 45 rows
  for (const Case& c : {Case{30, 12, 22, "esc close|", 3},
                        Case{100, 40, 72, "\u2191\u2193 move \u00b7 enter open \u00b7 esc close|", 30}}) {
    BuiltFinder b;
    build_finder(b, FinderState{"x", 0, true}, many, false, c.w, c.h);
    const Node* rows = b.find(key_id("finder-rows"));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->height, Size::fixed(c.list)) << c.w;
    const Node* input = b.find(key_id("finder-input"));
    ASSERT_NE(input, nullptr);
    // The card is the first child of the modal's node; its width is checked there because the list
    // inside has a key but the card is reached by position.
    EXPECT_EQ(b.find(key_id("finder-modal"))->children()[0].width, Size::fixed(c.card));
    EXPECT_TRUE(b.texts().ends_with(std::string(c.hint) + "30 results|")) << b.texts();
  }
}

TEST(FinderView, ClosedGivesNothingAndTheEntryAnEmptySpacer) {
  // view() answers a closed finder with an empty optional, while view_entry() must return an
  // element and gives one of size 0 by 0, so a layout can hold it without losing space.
  FinderState closed{"x", 0, false};
  ui::FrameArena arena;
  const ui::Theme theme;
  EXPECT_FALSE(view(closed, arena, theme, {}, false, 80, 24, 0).has_value());
  const FinderElement e = view_entry(closed, arena, FinderFrame{theme, {}, 80, 24, false, 0});
  EXPECT_EQ(e.node().kind, ui::element::ElementKind::Spacer);
  EXPECT_EQ(e.node().width, Size::fixed(0));
  EXPECT_EQ(e.node().height, Size::fixed(0));
  closed.open = true;
  EXPECT_EQ(view_entry(closed, arena, FinderFrame{theme, {}, 80, 24, false, 0}).node().key,
            key_id("finder-modal", "scrim"));
}

TEST(PageMetrics, PerPagePagesAndThePageOfTheSelection) {
  // want lists items per page, pages, the page of the selection, the selection after clamping, and
  // whether the space is too small.
  struct Case {
    std::size_t count;
    float available, item, gap;
    std::size_t selected;
    float minimum;
    bool too_small;
    PageMetrics want;
  };
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  // First case: four items of 4 with three gaps of 1 take 19 of 20, so 10 items need 3 pages and
  // item 9 is on page 9 / 4 = 2. The flag is set for -10, below the minimum 0, but not for NaN. A
  // minimum of 30 or the caller's own too_small sets it too, without changing the counts.
  const Case cases[] = {
      {10, 20, 4, 1, 9, 0, false, {4, 3, 2, 9, false}},
      {10, 20, 4, 1, 50, 0, false, {4, 3, 2, 9, false}},  // selection clamped to the last
      {0, 20, 4, 1, 3, 0, false, {4, 1, 0, 0, false}},    // no items: one page
      {5, -10, 4, 1, 4, 0, false, {1, 5, 4, 4, true}},    // nothing fits: one per page
      {5, nan, 4, 1, 0, 0, false, {1, 5, 0, 0, false}},   // NaN counts as nothing
      {5, 20, 0, 0, 2, 0, false, {20, 1, 0, 2, false}},   // items below 1 count as 1
      {5, 20, 4, 1, 0, 30, false, {4, 2, 0, 0, true}},    // minimum above the space
      {5, 20, 4, 1, 0, 0, true, {4, 2, 0, 0, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_metrics(c.count, c.available, c.item, c.gap, c.selected, c.minimum, c.too_small), c.want)
        << c.count << " " << c.available << " " << c.item << " " << c.selected;
  }
}

}  // namespace
