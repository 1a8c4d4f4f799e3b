// The login card run by the runtime: the button's message, the status line's
// colours and fixed row, the space above the card in a short frame, and the
// card's fixed width.

#include "ui_components/login.hpp"

#include <gtest/gtest.h>

#include <limits>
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
        float frame_height = std::numeric_limits<float>::infinity()) {
  const auto field = [&a](const char* id) {
    return El::text_input(a, id, [](std::string) { return std::string("edit"); })
        .id(id)
        .width(ui::element::Size::fill(1));
  };
  return ui_components::login::login_form<std::string>(a, theme, "orvex", "connect to the service manager",
                                                       {field("f0"), field("f1"), field("f2")}, status,
                                                       "connect", "submit", disabled, frame_height);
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

  // Showing a failure moves nothing: only the status row changes. A text
  // longer than the row (42 columns between the card's paddings) is cut
  // there, ending in "…".
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"401: credentials rejected", "401: credentials rejected"},
      {"connection failed: could not connect to http://orvex.internal.example:8080 (refused)",
       "connection failed: could not connect to h\u2026"},
  };
  for (const Case& c : cases) {
    LoginStatus status = LoginStatus::idle();
    Harness<std::string> h(100, 40, [&status](ui::FrameArena& fa, const ui::Theme& t, float, float) {
      return card(fa, t, status, false);
    });
    h.frame(0);
    const auto before = h.lines();
    status = LoginStatus::failed(c.text);
    ++h.app().gen;
    h.frame(0.1f);
    const auto after = h.lines();
    ASSERT_EQ(before.size(), after.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i] == after[i]) continue;
      ++changed;
      EXPECT_EQ(column_of(after[i], c.shown), 29u) << after[i];  // inside the card's left padding
      const std::string_view rest =
          std::string_view(after[i]).substr(after[i].find(c.shown) + c.shown.size());
      EXPECT_EQ(rest.find_first_not_of(' '), rest.find("\u2502"))
          << after[i];  // nothing more up to the border
    }
    EXPECT_EQ(changed, 1u) << h.screen();
  }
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
      return card(a, theme, LoginStatus::failed("401: credentials rejected"), false, height);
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
