#pragma once
// The byte reader of the UI library's fuzz programs: past the end of the
// input every read answers 0 (or an empty text), so a program never runs
// out of input in the middle of a step.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace ui_fuzz {

struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  bool empty() const { return n == 0; }
  // Up to 23 raw bytes, the count read first.
  std::string bytes() {
    std::string s;
    for (std::uint8_t k = byte() % 24; k > 0 && !empty(); --k) s.push_back(static_cast<char>(byte()));
    return s;
  }
  // A size in cells, now and then NaN, infinite, negative or huge.
  float size() {
    const std::uint8_t b = byte();
    switch (b) {
      case 0xFF:
        return std::numeric_limits<float>::quiet_NaN();
      case 0xFE:
        return std::numeric_limits<float>::infinity();
      case 0xFD:
        return -std::numeric_limits<float>::infinity();
      case 0xFC:
        return -3.0f;
      case 0xFB:
        return 1e30f;
      default:
        return static_cast<float>(b) / 8.0f;
    }
  }
};

}  // namespace ui_fuzz
