// The login card run by the runtime: the button's message, the status line's
// colours and fixed row, a longer text on the rows it needs or keeping its
// end, the space above the card in a short frame, and the card's fixed width.

#include "ui_components/login.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "widget_harness.hpp"

namespace {

using El = ui::element::Element<std::string>;
using ui::element::key_id;
using ui::element::Node;
using ui_components::login::LoginStatus;
using widget_test::column_of;
using widget_test::Harness;

// The card with text inputs "f0".."f2" as its fields.
El card(ui::FrameArena& a, const ui::Theme& theme, LoginStatus status, bool disabled,
        const ui_components::login::Room& room = {}) {
  const auto field = [&a](const char* id) {
    return El::text_input(a, id, [](std::string) { return std::string("edit"); })
        .id(id)
        .width(ui::element::Size::fill(1));
  };
  return ui_components::login::login_form<std::string>(a, theme, "orvex", "connect to the service manager",
                                                       {field("f0"), field("f1"), field("f2")}, status,
                                                       "connect", "submit", disabled, room);
}

TEST(LoginForm, ButtonSendsOnlyWhileEnabled) {
  for (const bool disabled : {false, true}) {
    Harness<std::string> h(80, 30, [disabled](ui::FrameArena& a, const ui::Theme& theme, float, float) {
      return card(a, theme, LoginStatus::idle(), disabled);
    });
    h.frame(0);
    // The button's label is the last "connect" on the screen (the subtitle starts with one).
    const auto lines = h.lines();
    std::size_t row = lines.size();
    while (row > 0 && column_of(lines[row - 1], "connect") == std::string::npos) --row;
    ASSERT_GT(row, 0u) << h.screen();
    h.click(0.1f, static_cast<float>(column_of(lines[row - 1], "connect") + 2), static_cast<float>(row - 1));
    EXPECT_EQ(h.app().log, disabled ? std::vector<std::string>{} : std::vector<std::string>{"submit"})
        << "disabled " << disabled;
    EXPECT_EQ(h.region(key_id("login-submit")).has_value(), !disabled);
  }
}

TEST(LoginForm, StatusLineKeepsItsRowAndColour) {
  ui::FrameArena a;
  const ui::Theme theme;
  const auto status_text = [](const El& root) -> const Node& {
    return root.node().children()[0].children()[5].children()[0];
  };
  const El idle = card(a, theme, LoginStatus::idle(), false);
  EXPECT_EQ(status_text(idle).get_if<ui::element::TextData>()->text, "");
  EXPECT_EQ(status_text(card(a, theme, LoginStatus::progress("connecting..."), true)).text_color,
            theme.accent());
  EXPECT_EQ(status_text(card(a, theme, LoginStatus::failed("boom"), false)).text_color, theme.danger());

  // Showing a failure that fits the row (42 columns between the card's
  // paddings) moves nothing: only the status row changes.
  LoginStatus status = LoginStatus::idle();
  Harness<std::string> h(100, 40, [&status](ui::FrameArena& fa, const ui::Theme& t, float, float) {
    return card(fa, t, status, false);
  });
  h.frame(0);
  const auto before = h.lines();
  status = LoginStatus::failed("401: credentials rejected");
  ++h.app().gen;
  h.frame(0.1f);
  const auto after = h.lines();
  ASSERT_EQ(before.size(), after.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    ++changed;
    EXPECT_EQ(column_of(after[i], "401: credentials rejected"), 29u) << after[i];  // inside the left padding
  }
  EXPECT_EQ(changed, 1u) << h.screen();
}

// A failure longer than the row wraps on the rows it needs where the frame
// has them, the six rows above the card giving way first; in a shorter
// frame it keeps its end, where the cause is, after a "…" on the rows the
// frame spares, at least one. The button stays whole below it down to a
// frame of 18.5 rows (the card's 18.5 rows down to its button row with a
// one-row status line).
TEST(LoginForm, ALongFailureTakesTheRowsItNeedsOrKeepsItsEnd) {
  const std::string error =
      "connection failed: Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server";
  struct Case {
    float width, frame;
    float top;                       // of the card
    std::vector<std::string> shown;  // the status line's rows
  };
  const std::vector<std::string> whole = {"connection failed: Failed to connect to",
                                          "127.0.0.1 port 1 after 0 ms: Couldn't", "connect to server"};
  const Case cases[] = {
      {100, 40, 6, whole},
      {100, 26.5f, 6, whole},  // just room for the six rows
      {100, 22, 1.5f, whole},
      {100, 20.5f, 0, whole},
      {100,
       20,
       0.5f,
       {"\u2026iled: Failed to connect to 127.0.0.1 port", "1 after 0 ms: Couldn't connect to server"}},
      {100, 19, 0.5f, {"\u20261 after 0 ms: Couldn't connect to server"}},
      {100, 18.5f, 0, {"\u20261 after 0 ms: Couldn't connect to server"}},
      // A window narrower than the card: 24 columns inside it.
      {30,
       40,
       6,
       {"connection failed:", "Failed to connect to", "127.0.0.1 port 1 after 0", "ms: Couldn't connect to",
        "server"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.frame);
    Harness<std::string> h(
        c.width, c.frame, [&](ui::FrameArena& a, const ui::Theme& theme, float w, float height) {
          return card(a, theme, LoginStatus::failed(error), false, {w, height, std::nullopt});
        });
    h.frame(0);
    const auto field = h.region(key_id("f0"));
    ASSERT_TRUE(field);
    EXPECT_FLOAT_EQ(field->y, c.top + 1.5f + 4.0f);
    const auto button = h.region(key_id("login-submit"));
    ASSERT_TRUE(button);
    EXPECT_LE(button->y + button->h, c.frame);
    // The rows between the last field and the button, without the card's border.
    const auto lines = h.lines();
    std::vector<std::string> shown;
    auto row = static_cast<std::size_t>(
        std::ranges::find_if(lines,
                             [](const std::string& l) { return l.find(" f2 ") != std::string::npos; }) -
        lines.begin());
    for (++row; row < static_cast<std::size_t>(button->y); ++row) {
      std::string l = lines.at(row);
      for (std::size_t at; (at = l.find("\u2502")) != std::string::npos;) l.erase(at, 3);
      const std::size_t from = l.find_first_not_of(' ');
      if (from != std::string::npos) shown.push_back(l.substr(from, l.find_last_not_of(' ') + 1 - from));
    }
    EXPECT_EQ(shown, c.shown) << h.screen();
  }
}

// A failure as long as a server's reply may be (4 MiB) fills the rows the
// frame spares with its end; the button stays whole below it.
TEST(LoginForm, AFailureOfFourMebibytesKeepsItsEnd) {
  std::string error;
  while (error.size() < (std::size_t{4} << 20)) error += "bad-line ";
  error += "the cause";
  Harness<std::string> h(100, 40, [&](ui::FrameArena& a, const ui::Theme& theme, float w, float height) {
    return card(a, theme, LoginStatus::failed(error), false, {w, height, std::nullopt});
  });
  h.frame(0);
  const auto button = h.region(key_id("login-submit"));
  ASSERT_TRUE(button);
  EXPECT_LE(button->y + button->h, 40.0f);
  const auto lines = h.lines();
  EXPECT_NE(h.screen().find("\u2026"), std::string::npos) << h.screen();
  // The end on the row above the gap before the button.
  EXPECT_NE(lines.at(static_cast<std::size_t>(button->y) - 2).find("the cause"), std::string::npos)
      << h.screen();
}

// The card (20 rows with these one-row fields, 18.5 down to its button row)
// in frames of several heights: the six rows above it give way first, so
// that the status line and the button stay whole on screen down to a frame
// of 18.5 rows; a frame that holds them six rows down keeps the six rows.
TEST(LoginForm, TheSpaceAboveGivesWayInAShortFrame) {
  struct Case {
    float frame;
    float top;  // of the card
  };
  for (const Case c : {Case{40, 6}, Case{24.5f, 6}, Case{22, 3.5f}, Case{18.5f, 0}, Case{17, 0}}) {
    SCOPED_TRACE(c.frame);
    Harness<std::string> h(100, c.frame, [](ui::FrameArena& a, const ui::Theme& theme, float, float height) {
      return card(a, theme, LoginStatus::failed("401: credentials rejected"), false,
                  {100, height, std::nullopt});
    });
    h.frame(0);
    const auto field = h.region(key_id("f0"));
    ASSERT_TRUE(field);
    EXPECT_FLOAT_EQ(field->y, c.top + 1.5f + 4.0f);
    const auto button = h.region(key_id("login-submit"));
    ASSERT_TRUE(button);
    if (c.frame >= 18.5f) {
      EXPECT_LE(button->y + button->h, c.frame);
      EXPECT_NE(h.screen().find("401: credentials rejected"), std::string::npos) << h.screen();
    }
  }
}

TEST(LoginForm, CardIsFortyEightWideCentredAndFitsANarrowWindow) {
  struct Case {
    float window;
    float field_x, field_w;
  };
  // A narrower window gets the whole width (fixed sizes never exceed the
  // space across a column), so no input leaves the screen.
  for (const Case c : {Case{100, 29, 42}, Case{48, 3, 42}, Case{30, 3, 24}}) {
    Harness<std::string> h(c.window, 40, [](ui::FrameArena& a, const ui::Theme& theme, float, float) {
      return card(a, theme, LoginStatus::idle(), false);
    });
    h.frame(0);
    const auto field = h.region(key_id("f0"));
    ASSERT_TRUE(field) << c.window;
    EXPECT_FLOAT_EQ(field->x, c.field_x) << c.window;
    EXPECT_FLOAT_EQ(field->w, c.field_w) << c.window;
    // Six rows down, the card's padding, then the title and subtitle rows with their gaps.
    EXPECT_FLOAT_EQ(field->y, 6.0f + 1.5f + 4.0f) << c.window;
  }
}

}  // namespace
