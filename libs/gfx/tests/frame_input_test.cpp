/*
 * Checks the per-frame input handed to an app: the bounded command queue it carries, its optional
 * waker and defaults, and the event variant. Commands are pushed through const inputs and read
 * back as a plain list, so queue limits and duplicate rules show up as sizes and order.
 * Compile-time checks at the end pin which types count as an app.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "gfx/app.hpp"
#include "gfx/input.hpp"
#include "gfx/window/renderer.hpp"

namespace {

using gfx::input::CursorIcon;
using gfx::input::FrameInput;
using gfx::input::InputEvent;
using gfx::input::WindowCommand;

std::vector<WindowCommand> queued(const FrameInput& in) {
  auto s = in.commands.items();
  return {s.begin(), s.end()};
}

TEST(FrameInput, KeepsTheFirstEightDistinctCommands) {
  // The input is const, yet push_command still adds to its queue.
  const FrameInput in;
  const WindowCommand nine[] = {
      WindowCommand::drag_window(),
      WindowCommand::minimize(),
      WindowCommand::toggle_maximize(),
      WindowCommand::toggle_fullscreen(),
      WindowCommand::set_cursor(CursorIcon::Text),
      WindowCommand::set_ime_allowed(true),
      WindowCommand::keep_awake(true),
      WindowCommand::continuous_redraw(true),
      WindowCommand::animate(2.5f),
  };
  for (const auto& c : nine) in.push_command(c);
  const auto got = queued(in);
  ASSERT_EQ(got.size(), 8u);
  // The ninth command, animate(2.5f), is the one lost; the earlier eight keep their push order.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(got[i].kind, nine[i].kind) << i;
}

TEST(FrameInput, DropsEqualCommandsByPayload) {
  struct Case {
    const char* name;
    std::vector<WindowCommand> pushed;
    size_t kept;
  };
  // NaN differs from itself, so two animate(nan) commands never compare equal and both stay
  // queued.
  const float nan = std::nanf("");
  const Case cases[] = {
      {"same cursor twice",
       {WindowCommand::set_cursor(CursorIcon::Text), WindowCommand::set_cursor(CursorIcon::Text)},
       1},
      {"two cursors",
       {WindowCommand::set_cursor(CursorIcon::Text), WindowCommand::set_cursor(CursorIcon::Pointer)},
       2},
      {"payload-free kinds", {WindowCommand::minimize(), WindowCommand::minimize()}, 1},
      {"keep-awake on and off", {WindowCommand::keep_awake(true), WindowCommand::keep_awake(false)}, 2},
      {"same animation end", {WindowCommand::animate(1), WindowCommand::animate(1)}, 1},
      {"NaN animation ends never repeat", {WindowCommand::animate(nan), WindowCommand::animate(nan)}, 2},
  };
  for (const auto& c : cases) {
    const FrameInput in;
    for (const auto& cmd : c.pushed) in.push_command(cmd);
    const auto got = queued(in);
    ASSERT_EQ(got.size(), c.kept) << c.name;
    // Only the "two cursors" case gets here; it also checks that push order survives.
    if (c.kept == 2 && c.pushed[0].kind == WindowCommand::Kind::SetCursor) {
      EXPECT_EQ(got[0].cursor(), CursorIcon::Text);
      EXPECT_EQ(got[1].cursor(), CursorIcon::Pointer);
    }
  }
}

TEST(FrameInput, WithWakerReplacesTheWaker) {
  std::atomic<int> a{0}, b{0};
  gfx::Waker first([&] { ++a; });
  gfx::Waker second([&] { ++b; });
  FrameInput in = FrameInput{}.with_waker(first);
  // Two owners: the local handle and the copy inside the input.
  EXPECT_EQ(first.use_count(), 2);
  in = std::move(in).with_waker(second);
  // Replacing the waker must release the old one, leaving only the local handle.
  EXPECT_EQ(first.use_count(), 1);
  ASSERT_TRUE(in.waker);
  (*in.waker)();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

TEST(FrameInput, TerminalDefaults) {
  const FrameInput in;
  EXPECT_FALSE(in.waker);
  EXPECT_FALSE(in.cell_px);
  EXPECT_FALSE(in.frame_timing);
  EXPECT_TRUE(in.focused);
  EXPECT_TRUE(in.commands.empty());
}

TEST(InputEvent, KindsFollowTheVariant) {
  const InputEvent key = InputEvent::Key{gfx::input::Key::F, 5, {.ctrl = true}};
  EXPECT_EQ(key.kind(), InputEvent::Kind::Key);
  ASSERT_NE(key.get_if<InputEvent::Key>(), nullptr);
  EXPECT_EQ(key.get_if<InputEvent::Key>()->fn, 5);
  EXPECT_EQ(InputEvent(InputEvent::SetText{3, "abc"}).kind(), InputEvent::Kind::SetText);
  EXPECT_EQ(InputEvent(InputEvent::Wheel{false, {1, 2}, {0, 1}}),
            InputEvent(InputEvent::Wheel{false, {1, 2}, {0, 1}}));
  // Modifiers take part in equality: the same letter with alt is another event.
  EXPECT_NE(InputEvent(InputEvent::Char{{}, U'a'}), InputEvent(InputEvent::Char{{.alt = true}, U'a'}));
}

// The least that satisfies the App concept: a frame method taking the input and returning a scene,
// here null.
struct QuitsAtOnce {
  gfx::SharedScene frame(const FrameInput&) { return nullptr; }
};
static_assert(gfx::App<QuitsAtOnce>);
static_assert(!gfx::App<int>);

}  // namespace
