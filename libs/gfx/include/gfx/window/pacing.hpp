#pragma once
// Frame pacing for the window: when the next frame is due. Pure: every call
// receives the current time, so tests drive it with a fake clock.
//
// While frames change, or continuous redraw is on, frames come one frame
// interval apart. After kIdleThreshold frames in a row that presented
// nothing, or at once after a frame whose scene was the previous one (the
// application said nothing changed), the window is idle: it sleeps with no
// deadline (kNever) until input, a wake-up from another thread, or the time
// the application asked its next frame for (the animate command: a toast
// that expires, a clock that turns over). A time asked for that has already
// passed gives a frame one interval on; one that lies before the deadline
// of an active window changes nothing.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace gfx::window::pacing {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

inline constexpr std::chrono::nanoseconds kFrameInterval{16'667'000};
inline constexpr uint32_t kIdleThreshold = 45;
// The deadline of an idle window: none.
inline constexpr Instant kNever = Instant::max();

struct Deadline {
  Instant deadline;  // kNever: wait for an event
  bool redraw;       // a frame is due now
};

struct Pacer {
  bool animating = false;    // this frame asked for a later frame
  float animate_until = 0;   // when, seconds after `origin`
  Instant origin;            // also the origin of the frame clock
  Instant deadline;          // time of the next frame
  uint32_t idle_frames = 0;  // consecutive frames that changed nothing
  bool force = false;        // continuous redraw requested
  bool asked = false;        // input or a wake-up asked for a frame that has not run
  // Start of the last frame that presented something; one interval before
  // the start at first, so that the first input draws at once.
  Instant last_present;

  explicit Pacer(Instant start) : origin(start), deadline(start), last_present(start - kFrameInterval) {}

  // Called when the event loop is about to wait: redraw now when due, then
  // wait until the returned deadline.
  Deadline next_deadline(Instant now);
  // A wake-up from another thread; true when a redraw should be requested
  // now: when no frame is coming within one interval (one that is takes
  // what woke us too). Unlike input it leaves the idle count: what the
  // woken frame shows decides whether more frames follow.
  bool wake(Instant now);
  // Input arrived: the idle count starts again. Frames that presented
  // nothing do not hold input back: it is drawn at once unless a frame
  // presented less than one interval ago, and then one interval after that
  // frame's start (the deadline moves there). True when a redraw should be
  // requested now.
  bool input(Instant now);

  // Bookkeeping after a frame that started at `start`: the idle count 0
  // after a presented frame (which also becomes the last present), else one
  // more; a frame that returned the previous scene makes the window idle at
  // once. The frame input or a wake-up asked for has run.
  void frame_done(bool presented, Instant start, bool same_scene = false) {
    asked = false;
    if (presented) last_present = start;
    if (same_scene)
      idle_frames = std::max(idle_frames, kIdleThreshold);
    else
      idle_frames = presented ? 0 : (idle_frames == UINT32_MAX ? idle_frames : idle_frames + 1);
  }
  bool idle() const { return !force && idle_frames >= kIdleThreshold; }
};

}  // namespace gfx::window::pacing
