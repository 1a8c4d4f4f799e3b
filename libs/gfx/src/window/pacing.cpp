#include "gfx/window/pacing.hpp"

#include <algorithm>
#include <cmath>

namespace gfx::window::pacing {

namespace {

// The announced end as a duration after the origin. Negative and NaN count
// as 0; anything beyond a few years is past every cap the pacer applies.
Clock::duration animation_offset(float seconds) {
  double s = std::isnan(seconds) ? 0.0 : std::clamp(double(seconds), 0.0, 1e8);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

Deadline Pacer::next_deadline(Instant now) {
  if (now >= deadline) {
    deadline = now + (force || idle_frames < kIdleThreshold ? kFrameInterval : kIdleInterval);
    return {deadline, true};
  }
  if (force || !animating) return {deadline, false};
  Instant end = origin + animation_offset(animate_until);
  if (end > deadline) deadline = std::max(deadline, std::min(end, now + kIdleInterval));
  return {deadline, false};
}

bool Pacer::wake(Instant now) {
  idle_frames = 0;
  animating = false;
  Instant soon = now + kFrameInterval;
  deadline = std::min(deadline, soon);
  bool due = now >= deadline;
  if (due) deadline = soon;
  return due;
}

bool Pacer::input(Instant now) {
  idle_frames = 0;
  animating = false;
  const Instant next_present = last_present + kFrameInterval;
  if (now < next_present) {
    deadline = next_present;
    return false;
  }
  deadline = now + kFrameInterval;
  return true;
}

}  // namespace gfx::window::pacing
