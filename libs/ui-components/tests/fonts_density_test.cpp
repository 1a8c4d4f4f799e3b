// Both settings are computed once per process, so every case runs in a
// process of its own (a death test in the "threadsafe" style starts one).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gfx/font/fallback.hpp"
#include "gfx/font/font.hpp"
#include "ui_components/density.hpp"
#include "ui_components/fonts.hpp"

namespace {

namespace density = ui_components::density;

// Counts the failed checks of one child process and becomes its exit status, so 0 means that every
// check held.
int failures = 0;

// Used in the children in place of the EXPECT macros: what those record stays in the child's
// memory, while the parent sees just the exit status and stderr.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

struct DensityCase {
  const char* value;  // null: unset
  bool touch;
};

// Runs in a child of its own, since the environment must be set before the first call that reads
// it.
int density_case(DensityCase c) {
  c.value ? ::setenv("UI_DENSITY", c.value, 1) : ::unsetenv("UI_DENSITY");
  check(density::is_touch() == c.touch, "is_touch");
  if (c.touch) {
    check(density::min_touch(1.0f) == 1.5f, "1.0 raised");
    check(density::min_touch(2.0f) == 2.0f, "2.0 kept");
    check(density::min_touch(1.5f) == 1.5f, "1.5 kept");
    // NaN compares false with everything, so a plain "less than 1.5" test would let it through; in
    // touch mode it has to end at the minimum.
    check(density::min_touch(NAN) == 1.5f, "NaN raised");
    check(density::min_touch(-4.0f) == 1.5f, "negative raised");
  } else {
    check(density::min_touch(1.0f) == 1.0f, "1.0 kept");
    // Without touch the value passes unchanged. NaN is not equal to itself, hence isnan.
    check(std::isnan(density::min_touch(NAN)), "NaN kept");
  }
  // Read once: a later change has no effect.
  c.touch ? ::unsetenv("UI_DENSITY") : ::setenv("UI_DENSITY", "touch", 1);
  check(density::is_touch() == c.touch, "is_touch unchanged");
  return failures;
}

TEST(Density, TouchOnlyForTheExactValue) {
  // This style runs the test binary anew for each death test, so values computed once start out
  // uncomputed; a mere fork would inherit them from the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const DensityCase cases[] = {
      {nullptr, false}, {"touch", true}, {"Touch", false},   {"touch ", false},
      {"", false},      {"\xff", false}, {"compact", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    // _Exit ends the child at once with the count as its status, without running destructors or
    // exit handlers. The empty pattern accepts any output on stderr.
    EXPECT_EXIT(std::_Exit(density_case(c)), ::testing::ExitedWithCode(0), "");
  }
}

std::vector<std::uint8_t> regular_face_bytes() {
  std::ifstream in(ORVEX_UI_FONT_REGULAR, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int fonts_registered_once() {
  // One slot for each thread, sized beforehand, so no two threads write the same object and the
  // captured references stay valid. They are read after the joins.
  std::vector<std::optional<std::uint16_t>> seen(4);
  std::vector<std::thread> threads;
  for (auto& s : seen) threads.emplace_back([&s] { s = ui_components::fonts::ui_font(); });
  for (auto& t : threads) t.join();
  for (const auto& s : seen) check(s == std::optional<std::uint16_t>(1), "every caller sees font 1");
  check(ui_components::fonts::ui_font() == std::optional<std::uint16_t>(1), "a later call sees font 1");
  // Five calls have been made by now, four of them from competing threads, and still each face is
  // registered once: 1 regular, 2 medium, 3 italic.
  check(gfx::font::registered_font_count() == 3, "three faces registered");
  check(gfx::font::bold_variant(1) == std::optional<gfx::font::FontId>(2), "medium is bold");
  check(gfx::font::italic_variant(1) == std::optional<gfx::font::FontId>(3), "italic");
  check(gfx::font::fallback::instance().face_count() == 2, "two fallback faces");
  check(gfx::font::face_for(U'a', 1).kind == gfx::font::FaceKind::Parsed, "Latin from the UI face");
  check(gfx::font::face_for(U'\u0915', 1).kind == gfx::font::FaceKind::Fallback,
        "Devanagari from a fallback");
  check(gfx::font::face_for(U'\u2603', 1).kind == gfx::font::FaceKind::Fallback, "a symbol from a fallback");
  check(gfx::font::text_width("Orvex", 1) > 0, "the UI face measures");
  return failures;
}

int fonts_with_full_registry() {
  const auto bytes = regular_face_bytes();
  // Takes all 16 places before the first ui_font() call, so that its own registration is the one
  // that fails.
  for (int i = 0; i < 16; ++i) check(gfx::font::register_font(bytes).has_value(), "filling the registry");
  check(!ui_components::fonts::ui_font().has_value(), "no UI font");
  // The failure has to hold on a second call as well, and must leave neither a further face nor a
  // fallback behind.
  check(!ui_components::fonts::ui_font().has_value(), "still no UI font");
  check(gfx::font::registered_font_count() == 16, "nothing more registered");
  check(gfx::font::fallback::instance().face_count() == 0, "no fallback registered");
  return failures;
}

TEST(UiFont, RegisteredOnceWithVariantsAndFallbacks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(fonts_registered_once()), ::testing::ExitedWithCode(0), "");
}

TEST(UiFont, AFullRegistryGivesNoUiFont) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(fonts_with_full_registry()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
