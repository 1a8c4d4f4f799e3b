#include "gfx/window/pacing.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace gfx::window::pacing;
using namespace std::chrono_literals;

namespace {

const Instant t0 = Instant{} + 1000s;

}  // namespace

TEST(Pacer, FirstCallIsDueAndSchedulesOneFrame) {
  Pacer p(t0);
  auto d = p.next_deadline(t0);
  EXPECT_TRUE(d.redraw);
  EXPECT_EQ(d.deadline, t0 + kFrameInterval);
  // Not due again before the deadline.
  auto again = p.next_deadline(t0 + 5ms);
  EXPECT_FALSE(again.redraw);
  EXPECT_EQ(again.deadline, t0 + kFrameInterval);
}

TEST(Pacer, IdleWindowSleepsWithoutDeadline) {
  // After its due frame, a pacer decides at the next wait whether the frame
  // interval still holds: 44 unchanged frames keep it, 45 end it, force
  // keeps it whatever the count.
  struct Case {
    uint32_t idle;
    bool force;
    Instant expected;
  } cases[] = {
      {0, false, t0 + 1s + kFrameInterval},
      {44, false, t0 + 1s + kFrameInterval},
      {45, false, kNever},
      {UINT32_MAX, false, kNever},
      {45, true, t0 + 1s + kFrameInterval},
      {UINT32_MAX, true, t0 + 1s + kFrameInterval},
  };
  for (const auto& c : cases) {
    Pacer p(t0);
    p.idle_frames = c.idle;
    p.force = c.force;
    auto due = p.next_deadline(t0 + 1s);
    EXPECT_TRUE(due.redraw);
    EXPECT_EQ(due.deadline, t0 + 1s + kFrameInterval);
    auto wait = p.next_deadline(t0 + 1s + 2ms);
    EXPECT_FALSE(wait.redraw);
    EXPECT_EQ(wait.deadline, c.expected) << c.idle << " " << c.force;
  }
}

TEST(Pacer, IdleCountFollowsFrames) {
  Pacer p(t0);
  for (int i = 0; i < 45; ++i) p.frame_done(false, t0 + i * 1ms);
  EXPECT_EQ(p.idle_frames, 45u);
  EXPECT_EQ(p.last_present, t0 - kFrameInterval);
  p.frame_done(true, t0 + 50ms);
  EXPECT_EQ(p.idle_frames, 0u);
  EXPECT_EQ(p.last_present, t0 + 50ms);
  p.idle_frames = UINT32_MAX;
  p.frame_done(false, t0 + 60ms);
  EXPECT_EQ(p.idle_frames, UINT32_MAX);
  EXPECT_EQ(p.last_present, t0 + 50ms);
  // The previous scene again: idle at once, even when the renderer drew it
  // whole (after a resize), and never counting down.
  p.idle_frames = 0;
  p.frame_done(true, t0 + 70ms, true);
  EXPECT_TRUE(p.idle());
  p.idle_frames = 50;
  p.frame_done(false, t0 + 80ms, true);
  EXPECT_EQ(p.idle_frames, 50u);
}

TEST(Pacer, InputBringsTheFrameForward) {
  Pacer p(t0);
  p.frame_done(true, t0 - 12ms);  // presented 12 ms ago: the next frame one interval after it
  p.deadline = t0 + 5ms;
  p.idle_frames = 50;
  EXPECT_FALSE(p.input(t0));
  EXPECT_EQ(p.deadline, t0 - 12ms + kFrameInterval);
  EXPECT_EQ(p.idle_frames, 0u);

  // The frames since presented nothing (idle ticks): the pending one does
  // not hold the input back.
  p.frame_done(true, t0 - 30ms);
  p.deadline = t0 + 5ms;
  EXPECT_TRUE(p.input(t0));
  EXPECT_EQ(p.deadline, t0 + kFrameInterval);

  p.deadline = kNever;  // an idle wait: pull it in
  p.animating = true;
  EXPECT_TRUE(p.input(t0));
  EXPECT_EQ(p.deadline, t0 + kFrameInterval);
  EXPECT_FALSE(p.animating);

  p.deadline = t0 - 1ms;  // already passed
  EXPECT_TRUE(p.input(t0));
  EXPECT_EQ(p.deadline, t0 + kFrameInterval);
}

TEST(Pacer, WakeBringsOneFrameToAnIdleWindow) {
  Pacer p(t0);
  p.idle_frames = 50;
  p.deadline = kNever;
  p.animating = true;
  EXPECT_TRUE(p.wake(t0));
  EXPECT_EQ(p.deadline, t0 + kFrameInterval);
  EXPECT_FALSE(p.animating);
  EXPECT_EQ(p.idle_frames, 50u);  // the woken frame decides
  // Waiting before that frame has run keeps its deadline.
  EXPECT_EQ(p.next_deadline(t0 + 1ms).deadline, t0 + kFrameInterval);
  // It ran and changed nothing: back to sleep.
  p.frame_done(false, t0 + 1ms);
  EXPECT_EQ(p.next_deadline(t0 + 2ms).deadline, kNever);

  // A frame coming within one interval takes the wake-up along.
  p.deadline = t0 + 5ms;
  EXPECT_FALSE(p.wake(t0));
  EXPECT_EQ(p.deadline, t0 + 5ms);
  p.deadline = t0 - 1ms;
  EXPECT_TRUE(p.wake(t0));
  EXPECT_EQ(p.deadline, t0 + kFrameInterval);
}

TEST(Pacer, AnIdleWindowWakesAtTheTimeAskedFor) {
  // Origin at t0; now is 10 s later.
  const Instant now = t0 + 10s;
  const auto at = [](double s) {
    return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(float(s)));
  };
  struct Case {
    float until;  // seconds after the origin
    bool idle;
    Instant expected;
  } cases[] = {
      {12.0f, true, at(12.0)},                // a toast that expires in 2 s
      {10.001f, true, now + kFrameInterval},  // sooner than a frame: one frame on
      {5.0f, true, now + kFrameInterval},     // already past
      {-3.0f, true, now + kFrameInterval},    // counts as the origin
      {NAN, true, now + kFrameInterval},
      {1e30f, true, t0 + std::chrono::seconds(100'000'000)},
      {12.0f, false, now + 10ms},  // an active window keeps its frame
  };
  for (const auto& c : cases) {
    Pacer p(t0);
    p.deadline = now + 10ms;
    p.idle_frames = c.idle ? 45 : 0;
    p.animating = true;
    p.animate_until = c.until;
    auto d = p.next_deadline(now);
    EXPECT_FALSE(d.redraw);
    EXPECT_EQ(d.deadline, c.expected) << c.until;
  }
  // A forced pacer ignores the request; without one an idle pacer sleeps.
  Pacer p(t0);
  p.deadline = now + 10ms;
  p.idle_frames = 45;
  p.animating = true;
  p.force = true;
  p.animate_until = 12.0f;
  EXPECT_EQ(p.next_deadline(now).deadline, now + 10ms);
  p.force = false;
  p.animating = false;
  EXPECT_EQ(p.next_deadline(now).deadline, kNever);
}
