#pragma once
// Shared by the formula tests: running a check with the math face present
// and with it absent (on a fresh thread, whose caches are empty), and saving
// drawn polygons as a PNG when a check fails.

#include <png.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ui_components/math/draw.hpp"
#include "ui_components/math/font.hpp"

namespace math_fixture {

// Runs `check(with_font)` once with the face and once on a thread without it.
inline void with_and_without_font(const std::function<void(bool)>& check) {
  {
    SCOPED_TRACE("with the math face");
    ASSERT_NE(ui_components::math::font::math_face(), nullptr);
    check(true);
  }
  SCOPED_TRACE("without the math face");
  std::thread([&] {
    ui_components::math::font::disable_on_this_thread();
    check(false);
  }).join();
}

inline void on_thread_without_font(const std::function<void()>& f) {
  std::thread([&] {
    ui_components::math::font::disable_on_this_thread();
    f();
  }).join();
}

// The polygons filled by the non-zero rule at 64 pixels per em, written to
// `name`.png in the working directory (the test's build folder).
inline void save_png(const ui_components::math::draw::Polygons& polys, const std::string& name) {
  float max_x = 1, max_y = 1;
  for (const auto& p : polys)
    for (const auto q : p) {
      if (std::isfinite(q.x)) max_x = std::max(max_x, q.x);
      if (std::isfinite(q.y)) max_y = std::max(max_y, q.y);
    }
  constexpr float ppem = 64;
  const int w = std::min(4096, static_cast<int>(max_x * ppem) + 8);
  const int h = std::min(4096, static_cast<int>(max_y * ppem) + 8);
  std::vector<png_byte> pixels(static_cast<std::size_t>(w) * h, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float px = (static_cast<float>(x) + 0.5f) / ppem, py = (static_cast<float>(y) + 0.5f) / ppem;
      int winding = 0;
      for (const auto& p : polys)
        for (std::size_t i = 0; i < p.size(); ++i) {
          const auto a = p[i], b = p[(i + 1) % p.size()];
          if ((a.y <= py) != (b.y <= py)) {
            const float cx = a.x + (py - a.y) / (b.y - a.y) * (b.x - a.x);
            if (cx > px) winding += b.y > a.y ? 1 : -1;
          }
        }
      if (winding != 0) pixels[static_cast<std::size_t>(y) * w + x] = 0;
    }
  FILE* f = std::fopen((name + ".png").c_str(), "wb");
  if (f == nullptr) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, pixels.data() + static_cast<std::size_t>(y) * w);
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Saves the polygons when the current test has failed.
inline void save_png_on_failure(const ui_components::math::draw::Polygons& polys, const std::string& name) {
  if (::testing::Test::HasFailure()) save_png(polys, name);
}

}  // namespace math_fixture
