// The toast layer run by the runtime over a page: cards in the bottom right
// corner, their lifetime from the first tick, the close icons, and the page
// still taking its clicks.

#include "ui_components/toast_layer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "text/utf8.hpp"
#include "widget_harness.hpp"

namespace {

using ui_components::toast::ToastLevel;
using ui_components::toast::Toasts;
using ToastScreenEl = ui::element::Element<std::uint64_t>;
using ui::element::key_id;
using ui::element::Size;

constexpr std::uint64_t page_click = 1000;

// The page is a button "page" at the top left; every other message is a
// toast id to dismiss.
struct ToastScreen {
  Toasts toasts;
  widget_test::Harness<std::uint64_t> h;

  explicit ToastScreen(float width = 60, float height = 24)
      : h(width, height, [this](ui::FrameArena& a, const ui::Theme& theme, float, float) {
          // As an application's view: the cards shown start their clocks.
          ui_components::toast::Stack stack = ui_components::toast::toast_stack(toasts, a, theme);
          toasts.shown(stack.shown);
          return ToastScreenEl::layers(a)
              .child(ToastScreenEl::column(a).child(ToastScreenEl::button(a, "page", page_click).id("page")))
              .child(std::move(stack.layer));
        }) {
    h.app().handle = [this](const std::uint64_t& m) {
      if (m != page_click) toasts.dismiss(m);
      return false;
    };
    h.app().on_tick = [this](float t) { return toasts.tick(t); };
  }
  // The screen lines holding `text`.
  std::vector<int> rows_with(const std::string& text) const {
    std::vector<int> rows;
    const auto lines = h.lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) rows.push_back(static_cast<int>(i));
    return rows;
  }
};

// The screen lines of a harness holding `text`.
template <class H>
std::vector<int> s_rows_with(const H& h, const std::string& text) {
  std::vector<int> rows;
  const auto lines = h.lines();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) rows.push_back(static_cast<int>(i));
  return rows;
}

TEST(ToastLayer, EmptyListGivesNoElement) {
  ui::FrameArena arena;
  EXPECT_FALSE(ui_components::toast::toast_layer(Toasts{}, arena, ui::Theme{}));
}

TEST(ToastLayer, CardWidthFollowsTheMessageUpToFiftySix) {
  ui::FrameArena arena;
  Toasts toasts;
  toasts.push(ToastLevel::Info, "abc");
  toasts.push(ToastLevel::Info, std::string(60, 'x'));
  toasts.push(ToastLevel::Info, "\u00e9t\u00e9");  // three characters in five bytes
  toasts.push(ToastLevel::Info, std::string(44, 'y'));
  toasts.push(ToastLevel::Info, "");
  const auto layer = ui_components::toast::toast_layer(toasts, arena, ui::Theme{});
  ASSERT_TRUE(layer);
  EXPECT_TRUE(layer->node().any_layer);
  const auto cards = layer->node().children();
  ASSERT_EQ(cards.size(), 5u);
  const float want[] = {15, 56, 15, 56, 12};
  for (std::size_t i = 0; i < cards.size(); ++i) {
    EXPECT_EQ(cards[i].width, Size::fixed(want[i])) << i;
    EXPECT_EQ(cards[i].key, key_id("toast", toasts.items[i].id)) << i;
  }
  // Icon in the level's colour, message, close icon keyed by the id.
  const auto parts = cards[0].children();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].text_color, ui::Theme{}.accent());
  EXPECT_EQ(parts[2].key, key_id("toast-x", std::uint64_t{1}));
}

TEST(ToastLayer, ALongMessageShowsAtMostSixRowsEndingInAnEllipsis) {
  // A server error of 100 KB of short lines, one long word, many words: the
  // card shows six rows at most, the sixth ending in "…"; a message that
  // fits in six rows is shown whole.
  std::string short_lines;
  while (short_lines.size() < 100 * 1024) short_lines += "err\n";
  std::string words;
  for (int i = 0; i < 60; ++i) words += "word ";
  struct Case {
    std::string message;
    std::string row_text;  // a text that every shown row of the message holds
    bool cut;
  };
  for (const Case& c : {Case{short_lines, "err", true}, Case{std::string(1000, 'x'), "xxxx", true},
                        Case{words, "word", true}, Case{"one\ntwo\nthree\nfour\nfive\nsix", "", false}}) {
    SCOPED_TRACE(c.message.substr(0, 20));
    ToastScreen s(80, 30);
    s.toasts.push(ToastLevel::Error, c.message);
    ASSERT_TRUE(s.h.frame(0));
    ASSERT_TRUE(s.h.frame(1));
    const std::string screen = s.h.screen();
    if (!c.cut) {
      EXPECT_EQ(screen.find("\u2026"), std::string::npos) << screen;
      for (const char* row : {"one", "six"}) EXPECT_EQ(s.rows_with(row).size(), 1u) << screen;
      continue;
    }
    const std::vector<int> rows = s.rows_with(c.row_text);
    ASSERT_FALSE(rows.empty()) << screen;
    EXPECT_LE(rows.size(), 6u) << screen;
    EXPECT_NE(s.h.lines().at(static_cast<std::size_t>(rows.back())).find("\u2026"), std::string::npos)
        << screen;
    // The card's outline encloses the rows: nothing of the message below it.
    EXPECT_EQ(s.rows_with("\u2570").size(), 1u) << screen;
    EXPECT_LT(rows.back(), s.rows_with("\u2570").at(0)) << screen;
  }
}

TEST(ToastLayer, LivesFiveSecondsFromTheFirstFrameShowingItInTheBottomRightCorner) {
  ToastScreen s;
  s.toasts.push(ToastLevel::Success, "saved");
  ASSERT_TRUE(s.h.frame(10.5f));
  ASSERT_TRUE(s.h.frame(10.8f));  // faded in
  EXPECT_EQ(s.toasts.items.at(0).deadline, 15.5f);
  // A 17-cell card two rows high ending one cell from the bottom and the
  // right edge: its outline on rows 21 and 22 from column 42, the text
  // after the 1.5-cell padding, the icon and the gap.
  ASSERT_EQ(s.rows_with("saved"), std::vector<int>{21}) << s.h.screen();
  const auto lines = s.h.lines();
  EXPECT_EQ(widget_test::column_of(lines[21], "saved"), 45u) << s.h.screen();
  EXPECT_EQ(widget_test::column_of(lines[22], "╰"), 42u) << s.h.screen();
  ASSERT_TRUE(s.h.frame(15.4f));
  EXPECT_EQ(s.rows_with("saved").size(), 1u);
  ASSERT_TRUE(s.h.frame(15.5f));
  EXPECT_TRUE(s.toasts.empty());
  ASSERT_TRUE(s.h.frame(16));  // after the card's exit fade
  EXPECT_TRUE(s.rows_with("saved").empty()) << s.h.screen();
}

TEST(ToastLayer, CloseIconDismissesItsToastAndThePageStillTakesClicks) {
  ToastScreen s;
  for (const char* m : {"first", "second", "third"}) s.toasts.push(ToastLevel::Info, m);
  ASSERT_TRUE(s.h.frame(0));
  ASSERT_TRUE(s.h.frame(1));
  EXPECT_EQ(s.rows_with("first").size(), 1u) << s.h.screen();
  EXPECT_LT(s.rows_with("first").at(0), s.rows_with("second").at(0));  // newest at the bottom

  const auto close = s.h.region(key_id("toast-x", std::uint64_t{2}));
  ASSERT_TRUE(close);
  ASSERT_TRUE(s.h.click(1.1f, close->x, close->y));
  EXPECT_EQ(s.h.app().log, std::vector<std::uint64_t>{2});
  ASSERT_TRUE(s.h.frame(2));  // after the exit fade and the cards' move
  EXPECT_TRUE(s.rows_with("second").empty()) << s.h.screen();
  EXPECT_EQ(s.rows_with("first").size(), 1u);
  EXPECT_EQ(s.rows_with("third").size(), 1u);

  ASSERT_TRUE(s.h.click(2.1f, 2, 0));  // the page's button, under the toast layer
  EXPECT_EQ(s.h.app().log, (std::vector<std::uint64_t>{2, page_click}));
}

// A press anywhere on a card, border and padding included, reaches the
// card only: the button that fills the window beneath it takes nothing; the
// close icon dismisses; beside the card the button takes the click.
TEST(ToastLayer, ACardTakesEveryPressOnItAwayFromWhatLiesBeneath) {
  Toasts toasts;
  toasts.push(ToastLevel::Error, "secret 'DATABASE_URL' already exists");
  widget_test::Harness<std::uint64_t> h(80, 24, [&](ui::FrameArena& a, const ui::Theme& theme, float, float) {
    return ToastScreenEl::layers(a)
        .child(ToastScreenEl::button(a, "yes", page_click).width(Size::fill(1)).height(Size::fill(1)))
        .child(ui_components::toast::toast_layer(toasts, a, theme));
  });
  h.app().handle = [&](const std::uint64_t& m) {
    if (m != page_click) toasts.dismiss(m);
    return false;
  };
  ASSERT_TRUE(h.frame(0));
  ASSERT_TRUE(h.frame(1));  // faded in
  const auto card = h.region(key_id("toast", std::uint64_t{1}));
  const auto close = h.region(key_id("toast-x", std::uint64_t{1}));
  ASSERT_TRUE(card && close);
  gfx::Rect text;
  for (const auto& r : h.runtime().regions())
    if (r.kind == ui::runtime::hit::RegionKind::Text) text = r.rect;
  ASSERT_GT(text.w, 0.0f);
  const auto [x, y, w, hh] = *card;
  struct Case {
    const char* what;
    gfx::Vec2 at;
    std::vector<std::uint64_t> log;
  };
  const Case cases[] = {
      {"top border", {x + w * 0.5f, y + 0.05f}, {}},
      {"bottom left corner", {x + 0.05f, y + hh - 0.05f}, {}},
      {"left padding", {x + 0.75f, y + hh * 0.5f}, {}},
      {"right padding", {x + w - 0.5f, y + hh * 0.5f}, {}},
      {"message", {text.x + 1.0f, text.y + 0.5f}, {}},
      {"beside the card", {x - 0.5f, y + hh * 0.5f}, {page_click}},
      {"above the card", {x + w * 0.5f, y - 0.5f}, {page_click}},
      {"close icon", {close->x + 0.5f, close->y + 0.5f}, {1}},
  };
  float t = 2;
  for (const Case& c : cases) {
    h.app().log.clear();
    ASSERT_TRUE(
        h.frame(t += 0.1f, {gfx::input::InputEvent::MouseDown{c.at}, gfx::input::InputEvent::MouseUp{c.at}}));
    EXPECT_EQ(h.app().log, c.log) << c.what;
  }
  EXPECT_TRUE(toasts.empty());
}

// The stack keeps to its room: the newest cards that fit, whole, in its
// rows and its columns; an older one comes back when room frees; a newest
// card taller than the whole room shows fewer rows of its message, the
// last ending in "…".
TEST(ToastLayer, TheStackShowsTheNewestCardsThatFitItsRoom) {
  Toasts toasts;
  float rows = 0;
  float columns = 80;
  std::size_t counted = 0;
  widget_test::Harness<std::uint64_t> h(80, 30, [&](ui::FrameArena& a, const ui::Theme& theme, float, float) {
    ui_components::toast::Stack stack =
        ui_components::toast::toast_stack(toasts, a, theme, {rows, std::nullopt, columns});
    counted = stack.shown;
    return ToastScreenEl::layers(a).child(ToastScreenEl::column(a)).child(std::move(stack.layer));
  });
  for (int i = 1; i <= 5; ++i) toasts.push(ToastLevel::Info, "toast " + std::to_string(i));
  const auto shown = [&] {
    std::string out;
    for (int i = 1; i <= 5; ++i)
      if (h.screen().find("toast " + std::to_string(i)) != std::string::npos) out += std::to_string(i);
    return out;
  };
  // A card is two rows (its text and half a row of padding above and
  // below), the gaps one, the stack's padding one above and one below; it
  // is 19 columns wide ("toast n" and 12), the padding one each side.
  struct Case {
    float rows, columns;
    std::string shown;
  };
  float t = 0;
  for (const Case& c : {Case{10, 80, "345"}, Case{9.9f, 80, "45"}, Case{16, 80, "12345"}, Case{3.9f, 80, ""},
                        Case{16, 21, "12345"}, Case{16, 20.9f, ""}}) {
    rows = c.rows;
    columns = c.columns;
    ++h.app().gen;  // the view changed
    ASSERT_TRUE(h.frame(t += 1));
    ASSERT_TRUE(h.frame(t += 1));
    EXPECT_EQ(shown(), c.shown) << c.rows << " by " << c.columns << "\n" << h.screen();
    EXPECT_EQ(counted, c.shown.size());
  }
  rows = 10;
  columns = 80;
  toasts.dismiss(toasts.items.back().id);
  ++h.app().gen;
  ASSERT_TRUE(h.frame(t += 1));
  ASSERT_TRUE(h.frame(t += 1));
  EXPECT_EQ(shown(), "234") << h.screen();

  toasts.push(ToastLevel::Error, std::string(100 * 1024, 'e'));
  rows = 6;  // three rows for its text
  ++h.app().gen;
  ASSERT_TRUE(h.frame(t += 1));
  ASSERT_TRUE(h.frame(t += 1));
  const std::vector<int> text = s_rows_with(h, "eeee");
  EXPECT_EQ(text.size(), 3u) << h.screen();
  EXPECT_NE(h.lines().at(static_cast<std::size_t>(text.back())).find("\u2026"), std::string::npos)
      << h.screen();
  EXPECT_EQ(shown(), "") << h.screen();
}

TEST(ToastLayer, SixPushesShowTheNewestFiveAndLongMessagesWrap) {
  ToastScreen s(60, 40);
  for (int i = 1; i <= 5; ++i) s.toasts.push(ToastLevel::Error, "toast " + std::to_string(i));
  std::string long_message;
  for (int i = 0; i < 30; ++i) long_message += "word" + std::to_string(i) + " ";
  s.toasts.push(ToastLevel::Error, long_message);
  ASSERT_TRUE(s.h.frame(0));
  ASSERT_TRUE(s.h.frame(1));
  EXPECT_TRUE(s.rows_with("toast 1").empty());
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(s.rows_with("toast " + std::to_string(i)).size(), 1u) << i;
  // 56 cells wide, 41 of them for the text: the words spread over rows.
  EXPECT_EQ(s.rows_with("word0 ").size(), 1u);
  EXPECT_EQ(s.rows_with("word29").size(), 1u);
  EXPECT_GT(s.rows_with("word29").at(0), s.rows_with("word0 ").at(0) + 2) << s.h.screen();
  for (const auto& line : s.h.lines()) EXPECT_LE(text::scalar_count(line), 60u);
}

}  // namespace
