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

TEST(Pacer, IdleThresholdAndForce) {
  struct Case {
    uint32_t idle;
    bool force;
    std::chrono::nanoseconds next;
  } cases[] = {
      {44, false, kFrameInterval}, {45, false, kIdleInterval},         {UINT32_MAX, false, kIdleInterval},
      {45, true, kFrameInterval},  {UINT32_MAX, true, kFrameInterval},
  };
  for (const auto& c : cases) {
    Pacer p(t0);
    p.idle_frames = c.idle;
    p.force = c.force;
    auto d = p.next_deadline(t0 + 1s);
    EXPECT_TRUE(d.redraw);
    EXPECT_EQ(d.deadline, t0 + 1s + c.next) << c.idle << " " << c.force;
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

  p.deadline = t0 + 200ms;  // an idle wait: pull it in
  p.animating = true;
  EXPECT_TRUE(p.input(t0));
  EXPECT_EQ(p.deadline, t0 + kFrameInterval);
  EXPECT_FALSE(p.animating);

  p.deadline = t0 - 1ms;  // already passed
  EXPECT_TRUE(p.input(t0));
  EXPECT_EQ(p.deadline, t0 + kFrameInterval);
}

TEST(Pacer, WakeBringsTheFrameForward) {
  Pacer p(t0);
  p.deadline = t0 + 200ms;
  EXPECT_FALSE(p.wake(t0));
  EXPECT_EQ(p.deadline, t0 + kFrameInterval);

  p.deadline = t0 - 1ms;
  EXPECT_TRUE(p.wake(t0));
  EXPECT_EQ(p.deadline, t0 + kFrameInterval);
}

TEST(Pacer, AnimationHoldsTheWakeUpBack) {
  // Origin at t0; now is 10 s later; the deadline is 10 ms ahead.
  const Instant now = t0 + 10s;
  struct Case {
    float until;  // seconds after the origin
    Instant expected;
  } cases[] = {
      {10.1f, t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(10.1f))},
      {12.0f, now + kIdleInterval},  // capped
      {5.0f, now + 10ms},            // already past: unchanged
      {-3.0f, now + 10ms},           // counts as the origin
      {NAN, now + 10ms},
      {1e30f, now + kIdleInterval},
  };
  for (const auto& c : cases) {
    Pacer p(t0);
    p.deadline = now + 10ms;
    p.animating = true;
    p.animate_until = c.until;
    auto d = p.next_deadline(now);
    EXPECT_FALSE(d.redraw);
    EXPECT_EQ(d.deadline, c.expected) << c.until;
  }
  // A forced pacer ignores the animation.
  Pacer p(t0);
  p.deadline = now + 10ms;
  p.animating = true;
  p.force = true;
  p.animate_until = 12.0f;
  EXPECT_EQ(p.next_deadline(now).deadline, now + 10ms);
}
