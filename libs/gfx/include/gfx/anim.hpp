#pragma once
// Easing curves and the interpolation of one animated value.

#include <cstdint>

namespace gfx::anim {

// The curve selector. The built-in curves are named constants
// (Easing::EaseOut); a custom curve is a plain function.
struct Easing {
  enum class Kind : uint8_t { Linear, EaseIn, EaseOut, EaseInOut, BackOut, Elastic, BounceOut, Custom };
  using Fn = float (*)(float);

  Kind kind = Kind::Linear;
  Fn fn = nullptr;  // Custom only

  static const Easing Linear;
  static const Easing EaseIn;
  static const Easing EaseOut;
  static const Easing EaseInOut;
  static const Easing BackOut;
  static const Easing Elastic;
  static const Easing BounceOut;
  static constexpr Easing Custom(Fn fn) { return {Kind::Custom, fn}; }

  constexpr bool operator==(const Easing&) const = default;
};

inline constexpr Easing Easing::Linear{Kind::Linear};
inline constexpr Easing Easing::EaseIn{Kind::EaseIn};
inline constexpr Easing Easing::EaseOut{Kind::EaseOut};
inline constexpr Easing Easing::EaseInOut{Kind::EaseInOut};
inline constexpr Easing Easing::BackOut{Kind::BackOut};
inline constexpr Easing Easing::Elastic{Kind::Elastic};
inline constexpr Easing Easing::BounceOut{Kind::BounceOut};

// The curve at t = x clamped to 0..1. A NaN x stays NaN (a custom function
// receives it); a custom function's result is returned unclamped.
float ease(Easing easing, float x);

// The value at `now` of an animation from `from` to `to` that starts at
// `start` and lasts `duration`: `to` when the duration is not positive.
float tween(float from, float to, float start, float duration, float now, Easing easing);

}  // namespace gfx::anim
