#pragma once
// Font files and helpers shared by the font tests.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/font/font.hpp"

namespace font_test {

inline const std::string dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string dejavu_mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

inline std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// DejaVu Sans registered once per process.
inline gfx::font::FontId sans_id() {
  static const gfx::font::FontId id = [] {
    auto r = gfx::font::register_font(read_file(dejavu_sans));
    return r ? *r : gfx::font::FontId{0};
  }();
  return id;
}

}  // namespace font_test
