// Any bytes as text to measure, wrap, fit, clip and ellipsize, in cells and
// (when DejaVu Sans is installed) in a proportional face: nothing may crash
// or hang, lines are pieces of the text in order, ranges and prefixes stay
// within it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/font/font.hpp"
#include "text/utf8.hpp"
#include "ui/layout/text.hpp"

namespace {

namespace text = ui::layout::text;

std::uint16_t sans() {
  static const std::uint16_t id = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto r = gfx::font::register_font(bytes);
    return r ? *r : std::uint16_t{0};
  }();
  return id;
}

float width_of(std::uint8_t b) {
  switch (b) {
    case 0xFF:
      return std::numeric_limits<float>::quiet_NaN();
    case 0xFE:
      return std::numeric_limits<float>::infinity();
    case 0xFD:
      return -3.0f;
    default:
      return static_cast<float>(b) / 8.0f;
  }
}

bool on_boundary(std::string_view s, std::size_t at) {
  std::size_t i = 0;
  while (i < at) ::text::next(s, i);
  return i == at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace text = ui::layout::text;  // the layout's, not the text library
  if (size < 3) return 0;
  const float width = width_of(data[0]);
  const float scale = width_of(data[1]);
  const std::uint16_t font = (data[2] & 1) ? sans() : 0;
  // The face sees ASCII only: other characters would send every input
  // through the system's fallback-font search.
  std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  if (font != 0) {
    for (char& c : bytes) c = static_cast<char>(c & 0x7F);
  }
  const std::string_view s(bytes);

  std::size_t pos = 0;
  for (const std::string& line : *text::wrap(s, width, font)) {
    const std::size_t at = s.find(line, pos);
    if (at == std::string_view::npos) std::abort();
    pos = at + line.size();
  }
  std::size_t paragraphs = 1;
  for (char c : s) paragraphs += c == '\n';
  if (text::wrap(s, width, font)->size() < paragraphs) std::abort();
  if (text::measure(s, font, 1).lines != paragraphs) std::abort();

  std::u32string chars;
  ::text::for_each(s, [&](char32_t c) { chars += c; });
  std::size_t last_start = 0;
  for (const auto& r : *text::wrap_chars(chars, width, font)) {
    if (r.start > r.end || r.end > chars.size() || r.start < last_start) std::abort();
    last_start = r.start;
  }

  const std::size_t p = text::fit_prefix(s, width, font);
  if (p > s.size() || !on_boundary(s, p)) std::abort();

  const auto run = text::clip_run(s, 1.5f, width_of(data[2]) - 4, width, font, scale);
  if (!run.text.empty() &&
      (run.text.data() < s.data() || run.text.data() + run.text.size() > s.data() + s.size())) {
    std::abort();
  }
  const std::string e = text::ellipsize(s, {0, 0, 100, 1}, {2, 0, width, 1}, font, scale);
  if (e.size() > s.size() + 3) std::abort();
  return 0;
}
