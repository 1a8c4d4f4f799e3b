#include "gfx/anim.hpp"

#include <cmath>

namespace gfx::anim {
namespace {

// 2^(10(t − 1)) · sin(−(10(t − 1) − 0.75) · 2π/3): an oscillation with a
// period of 0.3 under a growing envelope; 1 at t = 1 and about −0.0005 at 0.
float elastic_wave(float t) {
  constexpr float kTwoPiThirds = 6.2831855f / 3.0f;
  const float u = 10.0f * (t - 1.0f);
  return std::exp2(u) * std::sin(-(u - 0.75f) * kTwoPiThirds);
}

float bounce_out(float t) {
  constexpr float n = 7.5625f;
  if (t < 0.36363637f) return n * t * t;
  if (t < 0.72727275f) {
    const float u = t - 0.54545456f;
    return n * u * u + 0.75f;
  }
  if (t < 0.90909094f) {
    const float u = t - 0.8181818f;
    return n * u * u + 0.9375f;
  }
  const float u = t - 0.95454544f;
  return n * u * u + 0.984375f;
}

}  // namespace

float ease(Easing easing, float x) {
  // Plain comparisons on purpose: a NaN progress stays NaN.
  const float t = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
  switch (easing.kind) {
    case Easing::Kind::Linear:
      return t;
    case Easing::Kind::EaseIn:
      return t * t;
    case Easing::Kind::EaseOut: {
      const float u = 1.0f - t;
      return 1.0f - u * u;
    }
    case Easing::Kind::EaseInOut: {
      if (t < 0.5f) return 2.0f * t * t;
      const float u = 1.0f - t;
      return 1.0f - 2.0f * u * u;
    }
    case Easing::Kind::BackOut: {
      const float u = t - 1.0f;
      return 1.0f + 2.70158f * u * u * u + 1.70158f * u * u;
    }
    case Easing::Kind::Elastic: {
      if (t == 0.0f || t == 1.0f) return t;
      // The wave starts a hair below 0; a linear correction that vanishes at
      // t = 1 lifts it so that the curve leaves 0 without a jump.
      return elastic_wave(t) - (1.0f - t) * elastic_wave(0.0f);
    }
    case Easing::Kind::BounceOut:
      return bounce_out(t);
    case Easing::Kind::Custom:
      return easing.fn ? easing.fn(t) : t;
  }
  return t;
}

float tween(float from, float to, float start, float duration, float now, Easing easing) {
  if (duration <= 0.0f) return to;
  const float p = (now - start) / duration;
  return from + (to - from) * ease(easing, p);
}

}  // namespace gfx::anim
