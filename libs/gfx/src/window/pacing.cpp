#include "gfx/window/pacing.hpp"

#include <algorithm>
#include <cmath>

namespace gfx::window::pacing {

namespace {

// The time asked for as a duration after the origin. Negative and NaN count
// as 0; anything beyond a few years is never reached.
Clock::duration animation_offset(float seconds) {
  double s = std::isnan(seconds) ? 0.0 : std::clamp(double(seconds), 0.0, 1e8);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

Deadline Pacer::next_deadline(Instant now) {
  if (now >= deadline) {
    deadline = now + kFrameInterval;
    asked = false;
    return {deadline, true};
  }
  if (idle() && !asked) deadline = kNever;
  if (animating && !force) {
    Instant wanted = std::max(origin + animation_offset(animate_until), now + kFrameInterval);
    deadline = std::min(deadline, wanted);
  }
  return {deadline, false};
}

bool Pacer::wake(Instant now) {
  animating = false;
  asked = true;
  // A frame within one interval takes what woke us too; otherwise one now.
  if (now < deadline && deadline <= now + kFrameInterval) return false;
  deadline = now + kFrameInterval;
  return true;
}

bool Pacer::input(Instant now) {
  idle_frames = 0;
  animating = false;
  asked = true;
  const Instant next_present = last_present + kFrameInterval;
  if (now < next_present) {
    deadline = next_present;
    return false;
  }
  deadline = now + kFrameInterval;
  return true;
}

}  // namespace gfx::window::pacing
