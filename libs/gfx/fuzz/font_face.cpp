// Font files and text from outside never crash the font layer. An input is
// either a font file of its own (first byte even) or a list of byte patches
// to the embedded face (first byte odd: 4 bytes each, a 24-bit offset and a
// value), so that near-valid files reach deep into the parser. The face is
// measured and rasterised as both kinds of face, and the input is also
// measured as text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "font/face.hpp"
#include "gfx/font/font.hpp"
#include "gfx/font/mono.hpp"
#include "gfx/font/prop.hpp"

namespace font = gfx::font;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)font::str_cell_width(text);
  (void)font::char_offsets(text, 0);
  if (size == 0) return 0;

  // Patches go into one copy of the embedded face and are undone afterwards.
  static std::vector<std::uint8_t> patched = [] {
    const auto base = font::embedded_mono_bytes();
    return std::vector<std::uint8_t>(base.begin(), base.end());
  }();
  std::span<const std::uint8_t> file(data + 1, size - 1);
  std::vector<std::pair<size_t, std::uint8_t>> undo;
  if (data[0] % 2 == 1) {
    for (size_t i = 1; i + 4 <= size; i += 4) {
      const size_t at = (size_t{data[i]} << 16 | size_t{data[i + 1]} << 8 | data[i + 2]) % patched.size();
      undo.emplace_back(at, patched[at]);
      patched[at] = data[i + 3];
    }
    file = patched;
  }

  if (auto loaded = font::FaceData::load(font::FontBytes{file.data(), file.size(), nullptr})) {
    // Both kinds of face: em-sized and line-height-sized pixel sizes.
    for (auto kind : {font::FaceKind::Parsed, font::FaceKind::Fallback}) {
      const font::Face face{loaded->get(), kind};
      for (char32_t c : {U'A', U'g', U' ', char32_t{0x4E00}, char32_t{0xFFFD}}) {
        (void)font::face_advance(face, c, 100);
        for (float px : {1.0f, 16.0f, 61.5f}) {
          const auto m = font::line_metrics(face, px);
          const auto r = font::rasterize_glyph(face, c, px);
          (void)font::place_in_cells(r, m, 2, 4);
          (void)font::prop::shape_glyph(r, m, 16, 3, 2);
        }
      }
    }
  }
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) patched[it->first] = it->second;
  return 0;
}
