// The suggestion input under the runtime: the list follows focus, edits and
// Escape; the keys move, take and submit; the box is as wide as its labels.

#include "ui_components/suggest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widget_driver.hpp"

namespace {

using namespace ui_components::suggest;
using gfx::input::Key;
using ui::element::key_id;

// A query box over a small vocabulary: the entries are the words that start
// with the last word typed (all of them for an empty last word).
struct Box {
  SuggestState state;
  std::string text;
  std::vector<std::string> vocabulary = {"api", "apple", "apricot"};
  std::vector<std::string> log;  // outcomes: "changed:..", "picked:N", "submit"

  std::vector<Suggestion> entries() const {
    std::vector<Suggestion> out;
    const auto space = text.rfind(' ');
    const std::string word = space == std::string::npos ? text : text.substr(space + 1);
    const std::string prefix = text.substr(0, text.size() - word.size());
    for (const auto& w : vocabulary)
      if (!word.empty() && w.starts_with(word) && w != word) out.push_back({w, prefix + w});
    return out;
  }
};

struct Fixture {
  Box box;
  std::vector<Suggestion> shown_entries;
  widget_test::Driver<SuggestMsg> d{
      [this](ui::FrameArena& a, const ui::Theme& theme, float, float) {
        shown_entries = box.entries();
        const SuggestConfig cfg{theme, "q", box.text, "type here", shown_entries};
        return SuggestElement::column(a).padding(1).child(with_suggestions(cfg, box.state, a));
      },
      [this](SuggestMsg m) {
        const auto out = box.state.update(std::move(m));
        if (!out) return;
        if (const auto* c = std::get_if<SuggestOutcome::Changed>(&out->kind)) {
          box.text = c->text;
          box.log.push_back("changed:" + c->text);
        } else if (const auto* p = std::get_if<SuggestOutcome::Picked>(&out->kind)) {
          box.text = shown_entries.at(p->index).completion;
          box.log.push_back("picked:" + std::to_string(p->index));
        } else {
          box.log.push_back("submit");
        }
      }};

  // The list's box ends below the input (rows 1 and 2).
  bool list_shown() { return d.find("\u2570").second > 2; }
};

TEST(SuggestInput, ListFollowsFocusEditsAndEscape) {
  Fixture f;
  EXPECT_NE(f.d.screen().find("type here"), std::string::npos);
  f.d.click_text("type here");
  f.d.type(U"ap");
  EXPECT_TRUE(f.box.state.focused);
  ASSERT_TRUE(f.list_shown()) << f.d.screen();
  for (const char* w : {"api", "apple", "apricot"}) EXPECT_NE(f.d.screen().find(w), std::string::npos) << w;

  f.d.key(Key::Down);
  f.d.key(Key::Down);
  EXPECT_EQ(f.box.state.selected, 2u);
  f.d.key(Key::Escape);
  EXPECT_FALSE(f.list_shown()) << f.d.screen();
  EXPECT_EQ(f.box.text, "ap");  // Escape changes no text

  // One more character shows the list again, highlight on the first entry.
  f.d.type(U"p");
  EXPECT_TRUE(f.list_shown());
  EXPECT_EQ(f.box.state.selected, 0u);
  EXPECT_NE(f.d.screen().find("apple"), std::string::npos);
  EXPECT_EQ(f.d.screen().find("apricot"), std::string::npos);

  // Losing focus hides it at once.
  f.d.runtime().state().focus.reset();
  f.d.frame({});
  EXPECT_FALSE(f.box.state.focused);
  EXPECT_FALSE(f.list_shown());
}

TEST(SuggestInput, EnterTakesTheEntryWithTheListAndSubmitsWithout) {
  Fixture f;
  f.d.click_text("type here");
  f.d.type(U"x ap");
  f.d.key(Key::Down);
  f.d.key(Key::Enter);
  EXPECT_EQ(f.box.log.back(), "picked:1");
  EXPECT_EQ(f.box.text, "x apple");
  EXPECT_FALSE(f.list_shown());  // the pick dismissed it
  f.d.key(Key::Enter);
  EXPECT_EQ(f.box.log.back(), "submit");

  // Tab takes the highlighted entry too; a click takes the clicked one.
  f.d.type(U" ap");
  f.d.key(Key::Tab);
  EXPECT_EQ(f.box.text, "x apple api");
  f.d.type(U" a");
  f.d.click_text("apricot");
  EXPECT_EQ(f.box.text, "x apple api apricot");
  EXPECT_EQ(std::count(f.box.log.begin(), f.box.log.end(), "submit"), 1);
}

TEST(SuggestInput, HighlightStaysWithinTheList) {
  Fixture f;
  f.box.vocabulary = {"api"};
  f.d.click_text("type here");
  f.d.type(U"a");
  f.d.key(Key::Up);
  EXPECT_EQ(f.box.state.selected, 0u);
  f.d.key(Key::Down);
  EXPECT_EQ(f.box.state.selected, 0u);

  // A highlight past a shorter list is clamped: Down stays on the last.
  f.box.vocabulary = {"api", "apple", "apricot"};
  f.box.state.selected = 7;
  f.d.refresh();
  f.d.key(Key::Down);
  EXPECT_EQ(f.box.state.selected, 2u);
  f.d.key(Key::Enter);
  EXPECT_EQ(f.box.text, "apricot");
}

TEST(SuggestInput, BackspaceAndDeleteProduceNoMessageButEdit) {
  Fixture f;
  f.d.click_text("type here");
  f.d.type(U"apx");
  f.box.log.clear();
  f.d.key(Key::Backspace);
  EXPECT_EQ(f.box.log, std::vector<std::string>{"changed:ap"});  // the edit, nothing of the key
  f.d.key(Key::Escape);
  f.d.key(Key::Delete);
  EXPECT_EQ(f.box.log.size(), 1u);
}

// The box's width on screen: its bottom border from corner to corner (the
// highlighted entry's background covers the top border's cells).
int box_width(const std::string& line) {
  const auto l = line.find("\u2570"), r = line.find("\u256f");
  if (l == std::string::npos || r == std::string::npos) return -1;
  int n = 1;
  for (std::size_t i = l; i < r; ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++n;
  return n;
}

TEST(SuggestDropdown, WidthFollowsTheWidestLabelAndPlacementClampsAtZero) {
  const ui::Theme theme;
  SuggestState st;
  st.focused = true;
  struct Case {
    std::string label;
    float dx, dy;
    int width, left, top;
  };
  const Case cases[] = {
      {"abc", 4, 2, 18, 4, 2},
      {std::string(30, 'w'), 0, 0, 36, 0, 0},
      {"abc", -5, -3, 18, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<Suggestion> entries{{c.label, c.label}};
    widget_test::Driver<SuggestMsg> d(
        [&](ui::FrameArena& a, const ui::Theme& th, float, float) {
          const SuggestConfig cfg{th, "q", "", "", entries};
          return SuggestElement::layers(a)
              .child(SuggestElement::spacer(a))
              .child(dropdown(cfg, st, a, c.dx, c.dy));
        },
        [](SuggestMsg) {});
    // The box is 2.5 rows high: its bottom border lands two rows down.
    const auto corner = d.find("\u2570");
    EXPECT_EQ(corner, (std::pair{c.left, c.top + 2})) << c.label << "\n" << d.screen();
    EXPECT_EQ(box_width(d.line_with("\u2570")), c.width) << c.label;
  }
  // Not shown: no element at all.
  ui::FrameArena a;
  const std::vector<Suggestion> one{{"a", "a"}};
  EXPECT_FALSE(dropdown({theme, "q", "", "", one}, SuggestState{}, a, 0, 0));
  EXPECT_FALSE(dropdown({theme, "q", "", "", {}}, st, a, 0, 0));
}

}  // namespace
