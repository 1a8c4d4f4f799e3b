/*
 * Checks how window settings are resolved: zoom becomes a whole number of quarter steps from 4 to
 * 24, and text switches fall back to a given value when unrecognised. The keep-awake check alone
 * depends on state that lasts between calls.
 */
#include "gfx/window/settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace gfx::window::app;

// A step is the zoom times four, rounded and then clamped: 1.125 gives 4.5 and so 5, while 100
// stops at 24. NaN lands on the lowest step.
TEST(WindowZoom, QuantizeAndStep) {
  struct Case {
    float x;
    uint32_t step;
  } cases[] = {{1.0f, 4},    {1.25f, 5}, {1.875f, 8}, {1.5f, 6},      {0.1f, 4},
               {100.0f, 24}, {-3.0f, 4}, {NAN, 4},    {INFINITY, 24}, {1.125f, 5}};
  for (auto c : cases) EXPECT_EQ(quantize_zoom(c.x), c.step) << c.x;
  EXPECT_EQ(zoom_in(24), 24u);
  EXPECT_EQ(zoom_in(5), 6u);
  EXPECT_EQ(zoom_out(4), 4u);
  EXPECT_EQ(zoom_out(6), 5u);
}

TEST(WindowZoom, EnvironmentOverridesConfigAndScale) {
  struct Case {
    const char* env;
    std::optional<float> configured;
    float scale;
    uint32_t step;
  } cases[] = {
      {"1.5", 1.25f, 2.0f, 6},     // the variable ignores the display scale
      {" 1.5\n", 1.25f, 2.0f, 6},  // white space around is trimmed
      {"0", 1.25f, 1.5f, 8},       // invalid: configured times scale
      {"-2", 1.25f, 1.0f, 5},     {"abc", 1.25f, 1.0f, 5},   {"1.5x", 1.25f, 1.0f, 5},
      {"100", 1.25f, 1.0f, 24},   {"0.1", 1.25f, 1.0f, 4},   {"nan", 1.25f, 1.0f, 5},
      {"inf", 1.25f, 1.0f, 5},    {nullptr, 1.25f, 1.5f, 8}, {nullptr, std::nullopt, 1.0f, 4},
      {nullptr, -1.0f, 2.0f, 8},  // a useless configured zoom counts as 1.0
  };
  // An out-of-range number such as "100" is still accepted and clamped, whereas "inf" is rejected,
  // leaving 1.25 × 1.0, step 5.
  for (auto c : cases)
    EXPECT_EQ(effective_zoom(c.env, c.configured, c.scale), c.step) << (c.env ? c.env : "(unset)");
}

TEST(WindowSettings, FullscreenSwitch) {
  EXPECT_TRUE(fullscreen_setting("1", false));
  EXPECT_TRUE(fullscreen_setting("true", false));
  EXPECT_FALSE(fullscreen_setting("0", true));
  EXPECT_FALSE(fullscreen_setting("false", true));
  // An unknown word yields the second argument, so both values are tried.
  EXPECT_TRUE(fullscreen_setting("yes", true));
  EXPECT_FALSE(fullscreen_setting("yes", false));
  EXPECT_FALSE(fullscreen_setting(nullptr, false));
}

namespace {
std::vector<bool> g_calls;
void record(bool on) { g_calls.push_back(on); }
}  // namespace

// The first call must count as a change, so the remembered state has to start as off.
TEST(WindowSettings, KeepAwakeCallsOnlyOnChange) {
  set_keep_awake(true, record);
  set_keep_awake(true, record);
  set_keep_awake(false, record);
  set_keep_awake(false, record);
  EXPECT_EQ(g_calls, (std::vector<bool>{true, false}));
}

TEST(WindowSettings, ConfigDefaults) {
  gfx::window::WindowConfig c("Orvex");
  EXPECT_EQ(c.title, "Orvex");
  EXPECT_FALSE(c.zoom);
  EXPECT_TRUE(c.decorations);
  EXPECT_FALSE(c.fullscreen);
  EXPECT_FALSE(c.maximized);
}
