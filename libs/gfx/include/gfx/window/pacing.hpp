#pragma once
// Frame pacing for the window: when the next frame is due. Pure: every call
// receives the current time, so tests drive it with a fake clock.

#include <chrono>
#include <cstdint>

namespace gfx::window::pacing {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

inline constexpr std::chrono::nanoseconds kFrameInterval{16'667'000};
inline constexpr std::chrono::nanoseconds kIdleInterval{250'000'000};
inline constexpr uint32_t kIdleThreshold = 45;

struct Deadline {
  Instant deadline;
  bool redraw;  // a frame is due now
};

struct Pacer {
  bool animating = false;    // this frame announced an animation
  float animate_until = 0;   // its end, seconds after `origin`
  Instant origin;            // also the origin of the frame clock
  Instant deadline;          // time of the next frame
  uint32_t idle_frames = 0;  // consecutive frames that changed nothing
  bool force = false;        // continuous redraw requested
  // Start of the last frame that presented something; one interval before
  // the start at first, so that the first input draws at once.
  Instant last_present;

  explicit Pacer(Instant start) : origin(start), deadline(start), last_present(start - kFrameInterval) {}

  // Called when the event loop is about to wait: redraw now when due, then
  // wait until the returned deadline.
  Deadline next_deadline(Instant now);
  // A wake-up from another thread; true when a frame is due now.
  bool wake(Instant now);
  // Input arrived; true when a redraw should be requested now. Frames that
  // presented nothing do not hold input back: it is drawn at once unless a
  // frame presented less than one interval ago, and then one interval after
  // that frame's start (the deadline moves there).
  bool input(Instant now);

  // Bookkeeping after a frame that started at `start`: the idle count 0
  // after a presented frame (which also becomes the last present), else
  // one more.
  void frame_done(bool presented, Instant start) {
    if (presented) last_present = start;
    idle_frames = presented ? 0 : (idle_frames == UINT32_MAX ? idle_frames : idle_frames + 1);
  }
};

}  // namespace gfx::window::pacing
