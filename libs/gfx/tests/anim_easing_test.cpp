// Easing curves and tweening.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gfx/anim.hpp"
#include "test_support/nan.hpp"

namespace {

using gfx::anim::ease;
using gfx::anim::Easing;
using gfx::anim::tween;

TEST(Easing, CurveValues) {
  struct Case {
    Easing easing;
    float x;
    float y;
  };
  // These are compared exactly. EaseInOut joins two parabolas at the middle: 2 · 0.25² = 0.125 on
  // the way in, 1 − 2 · 0.25² = 0.875 on the way out. The first BounceOut input is about 4/11,
  // where the curve first touches 1, and 6/11 is the low point of the next arc.
  const Case cases[] = {
      {Easing::Linear, -3, 0},
      {Easing::Linear, 7, 1},
      {Easing::EaseIn, 0.5f, 0.25f},
      {Easing::EaseOut, 0.5f, 0.75f},
      {Easing::EaseInOut, 0.25f, 0.125f},
      {Easing::EaseInOut, 0.5f, 0.5f},
      {Easing::EaseInOut, 0.75f, 0.875f},
      {Easing::BackOut, 0, 0},
      {Easing::BackOut, 1, 1},
      {Easing::BounceOut, 0.36363637f, 1},
      {Easing::BounceOut, 0.54545456f, 0.75f},
      {Easing::BounceOut, 0, 0},
      {Easing::Elastic, 0, 0},
      {Easing::Elastic, 1, 1},
      {Easing::Elastic, -2, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ease(c.easing, c.x), c.y) << static_cast<int>(c.easing.kind) << " " << c.x;
  EXPECT_FLOAT_EQ(ease(Easing::BackOut, 0.5f), 1.0876975f);
  EXPECT_FLOAT_EQ(ease(Easing::BounceOut, 1), 1);
}

TEST(Easing, NaNStaysNaN) {
  for (Easing e : {Easing::Linear, Easing::EaseIn, Easing::EaseInOut, Easing::BounceOut, Easing::Elastic}) {
    EXPECT_TRUE(std::isnan(ease(e, kNaN)));
  }
  EXPECT_TRUE(std::isnan(ease(Easing::Custom([](float t) { return t; }), kNaN)));
}

TEST(Easing, CustomIsCalledWithClampedProgressAndNotClamped) {
  // Progress 9 is clamped to 1 before the call, giving 2. Progress 0.75 gives 1.5, which shows
  // that the result may leave 0..1.
  const Easing twice = Easing::Custom([](float t) { return t * 2; });
  EXPECT_EQ(ease(twice, 0.75f), 1.5f);
  EXPECT_EQ(ease(twice, 9), 2);
}

TEST(Easing, ElasticIsContinuousAtBothEnds) {
  EXPECT_NEAR(ease(Easing::Elastic, 1e-6f), 0, 1e-5);
  EXPECT_NEAR(ease(Easing::Elastic, 1 - 1e-6f), 1, 1e-4);
  // It oscillates: somewhere it goes below 0 before the final swing.
  float lowest = 1;
  for (int i = 1; i < 100; ++i) lowest = std::min(lowest, ease(Easing::Elastic, i / 100.0f));
  EXPECT_LT(lowest, 0);
}

TEST(Easing, Tween) {
  EXPECT_EQ(tween(10, 20, 5, 0, 6, Easing::BounceOut), 20);
  EXPECT_EQ(tween(10, 20, 5, -1, 6, Easing::Linear), 20);
  // The third, fourth and fifth arguments act as start, duration and current time: (6 − 5) / 2 =
  // 0.5, halfway from 10 to 20. A zero or negative duration counts as finished.
  EXPECT_EQ(tween(10, 20, 5, 2, 6, Easing::Linear), 15);
  EXPECT_EQ(tween(10, 20, 5, 2, 4, Easing::Linear), 10);
  EXPECT_EQ(tween(10, 20, 5, 2, 99, Easing::EaseOut), 20);
  EXPECT_TRUE(std::isnan(tween(10, 20, 5, kNaN, 6, Easing::Linear)));
}

}  // namespace
