// The window buttons and the captioned title bar, run by the runtime: their
// geometry, and the codes that become window commands.

#include "ui_components/titlebar_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui_components/titlebar.hpp"
#include "widget_harness.hpp"

namespace {

namespace titlebar = ui_components::titlebar;
using gfx::input::InputEvent;
using gfx::input::WindowCommand;
using ui::element::key_id;
using ui::element::Size;
using TitleBarEl = titlebar::Element;

// The title-bar codes go through the application's window-command list,
// which the runtime empties once per frame.
struct TitleBarScreen {
  titlebar::WindowCommands queued;
  widget_test::Harness<std::uint8_t> h;

  explicit TitleBarScreen(bool captioned)
      : h(40, 4, [captioned](ui::FrameArena& a, const ui::Theme& theme, float, float) {
          return TitleBarEl::column(a).child(captioned
                                                 ? titlebar::TitleBarProps{theme, "Orvex", "admin"}.view(a)
                                                 : titlebar::title_bar(a, theme));
        }) {
    h.app().handle = [this](const std::uint8_t& code) { return queued.push(code); };
    h.app().on_tick = [this](float) {
      h.app().commands = queued.take();
      return false;
    };
  }
  // The frame's outgoing commands of the three title-bar kinds.
  std::vector<WindowCommand> sent() const {
    std::vector<WindowCommand> out;
    for (const auto& c : h.commands())
      if (c.kind <= WindowCommand::Kind::ToggleMaximize) out.push_back(c);
    return out;
  }
};

TEST(WindowButtons, SixCellsWideWithCentredIcons) {
  TitleBarScreen s(false);
  ASSERT_TRUE(s.h.frame(0));
  const float xs[] = {0.5f, 2.5f, 4.5f};
  const char* ids[] = {"win-min", "win-max", "win-close"};
  for (int i = 0; i < 3; ++i) {
    const auto r = s.h.region(key_id(ids[i]));
    ASSERT_TRUE(r) << ids[i];
    EXPECT_EQ(*r, (gfx::Rect{xs[i], 0, 1.5f, 1})) << ids[i];
  }
  ui::FrameArena a;
  const TitleBarEl row = titlebar::window_buttons(a, ui::Theme{}, 1.0f);
  ASSERT_EQ(row.node().children().size(), 3u);
  const auto& button = row.node().children()[2];
  EXPECT_EQ(button.main_align, ui::element::Align::Center);
  EXPECT_EQ(button.cross_align, ui::element::Align::Center);
  const auto& icon = button.children()[0];
  EXPECT_EQ(icon.kind, ui::element::ElementKind::Icon);
  EXPECT_EQ(icon.width, Size::fixed(1.5f));
  EXPECT_EQ(icon.height, Size::fixed(1.0f));
  EXPECT_EQ(icon.text_color, ui::Theme{}.muted());
}

TEST(WindowButtons, CodesBecomeWindowCommandsAndCloseQuits) {
  TitleBarScreen s(false);
  ASSERT_TRUE(s.h.frame(0));
  // Minimize twice and maximize once in one frame: the list holds three,
  // the frame's queue keeps one of each.
  const auto press = [](float x) {
    return std::vector<InputEvent>{InputEvent::MouseDown{{x, 0.5f}}, InputEvent::MouseUp{{x, 0.5f}}};
  };
  std::vector<InputEvent> events = press(1.0f);
  for (const auto& e : press(1.0f)) events.push_back(e);
  for (const auto& e : press(3.0f)) events.push_back(e);
  ASSERT_TRUE(s.h.frame(0.1f, events));
  EXPECT_EQ(s.h.app().log, (std::vector<std::uint8_t>{1, 1, 2}));
  EXPECT_EQ(s.sent(),
            (std::vector<WindowCommand>{WindowCommand::minimize(), WindowCommand::toggle_maximize()}));
  EXPECT_TRUE(s.queued.items.empty());

  // Close ends the run and queues nothing.
  EXPECT_FALSE(s.h.click(0.2f, 5, 0));
  EXPECT_EQ(s.h.app().log.back(), titlebar::kCodeClose);
  EXPECT_TRUE(s.queued.items.empty());
  EXPECT_TRUE(s.sent().empty());
}

TEST(CaptionedTitleBar, APressOnTheTitleDragsTheWindow) {
  TitleBarScreen s(true);
  ASSERT_TRUE(s.h.frame(0));
  EXPECT_EQ(s.h.lines().at(0), " Orvex  admin");
  ASSERT_TRUE(s.h.frame(0.1f, {InputEvent::MouseMove{{2.5f, 0.5f}}}));
  ASSERT_TRUE(s.h.frame(0.2f, {InputEvent::MouseDown{{2.5f, 0.5f}}}));
  EXPECT_EQ(s.sent(), std::vector<WindowCommand>{WindowCommand::drag_window()});
  ASSERT_TRUE(s.h.frame(0.3f, {InputEvent::MouseMove{{3.5f, 0.5f}}, InputEvent::MouseUp{{3.5f, 0.5f}}}));
  EXPECT_TRUE(s.sent().empty());
  EXPECT_EQ(s.h.app().log, std::vector<std::uint8_t>{titlebar::kCodeDrag});
  // The buttons sit at the right edge.
  const auto close = s.h.region(key_id("win-close"));
  ASSERT_TRUE(close);
  EXPECT_EQ(close->x + close->w, 40.0f);
}

}  // namespace
