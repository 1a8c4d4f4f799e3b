#pragma once
// A small pixel canvas for the compositing tests. A test that fails leaves
// its canvas behind as a PNG in the test temp folder.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/image/bands.hpp"

namespace composite_test {

// Writes 0x00RRGGBB pixels as an RGB PNG; false when it cannot.
inline bool write_png(const std::string& path, uint32_t width, uint32_t height,
                      const std::vector<uint32_t>& px) {
  std::vector<uint8_t> rgb;
  rgb.reserve(px.size() * 3);
  for (uint32_t p : px) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

struct Canvas {
  uint32_t width;
  uint32_t height;
  std::vector<uint32_t> px;

  Canvas(uint32_t w, uint32_t h, uint32_t fill = 0) : width(w), height(h), px(size_t{w} * h, fill) {}

  gfx::image::bands::BandTarget target() { return {px, width, 0, height}; }
  // The band of rows y0..y1 − 1.
  gfx::image::bands::BandTarget band(uint32_t y0, uint32_t y1) {
    return {std::span<uint32_t>(px).subspan(size_t{y0} * width, size_t{y1 - y0} * width), width, y0, y1};
  }
  uint32_t at(uint32_t c, uint32_t r) const { return px[size_t{r} * width + c]; }
  std::vector<uint32_t> row(uint32_t r) const {
    return {px.begin() + static_cast<ptrdiff_t>(r) * width,
            px.begin() + static_cast<ptrdiff_t>(r + 1) * width};
  }
};

// A fixture whose canvas is saved when the test fails.
class CanvasTest : public ::testing::Test {
 protected:
  Canvas canvas{32, 32};

  void TearDown() override {
    if (!HasFailure()) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path =
        ::testing::TempDir() + std::string(info->test_suite_name()) + "." + info->name() + ".png";
    if (write_png(path, canvas.width, canvas.height, canvas.px))
      std::cerr << "canvas left at " << path << "\n";
  }
};

}  // namespace composite_test
