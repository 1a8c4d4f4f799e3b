// Any bytes as a line of text with its style and position: drawing must stay
// inside its band, and the screen-text walk and the damage bounds must cope.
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
#include "gfx/image/text.hpp"
#include "gfx/scene/resolve.hpp"
#include "gfx/window/damage.hpp"

namespace {

// The font file is read and registered on the first call only, and later inputs reuse the stored
// id. If registration fails the id is 0, so the first two entries of the font table are then the
// same.
gfx::font::FontId sans() {
  static const gfx::font::FontId id = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto r = gfx::font::register_font(bytes);
    return r ? *r : gfx::font::FontId{0};
  }();
  return id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bytes 0 to 7 pick the parameters and the text starts at byte 8, so an input of exactly eight
  // bytes draws an empty string.
  if (size < 8) return 0;
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Ordinary sizes stand beside zero, negative, NaN, infinite and huge ones. The index below is
  // taken modulo 12, so that number must follow the length of this table.
  const float sizes[] = {1, 0.5f, 1.5f, 0.999f, 0.25f, 3, 9, 0, -1, nan, inf, 1e20f};
  const uint16_t fonts[] = {0, sans(), 99};
  const uint32_t zoom = 1 + data[0] % 4;
  // Byte 2 is split into bits: 0 bold, 1 italic, 2 and 3 underline, 4 the translucent colour, 5
  // the last flag of the scene item. For example 0x2d gives bold, no italic, underline 3, an
  // opaque colour and that flag set.
  gfx::image::draw::TextStyle style{
      sizes[data[3] % 12], fonts[data[1] % 3], static_cast<uint8_t>(data[2] & 1),
      static_cast<uint8_t>((data[2] >> 1) & 1), static_cast<uint8_t>((data[2] >> 2) & 3)};
  // The signed byte in quarter steps gives -32 to 31.75, so text can also start at negative
  // positions: 0xfe becomes -0.5.
  const float x = static_cast<float>(static_cast<int8_t>(data[4])) / 4;
  const float y = static_cast<float>(static_cast<int8_t>(data[5])) / 4;
  const gfx::Rect clip{static_cast<float>(data[6] % 16), static_cast<float>(data[7] % 16), 40, 30};
  const gfx::Color color{0.9f, 0.5f, 0.1f, (data[2] & 0x10) ? 0.6f : 1.0f};
  // The text: each further byte picks a piece, so that broken and unusual
  // sequences mix freely while the set of characters stays small (every new
  // character without a glyph costs a fallback search).
  static const char* const pieces[] = {"a",
                                       "W",
                                       "y",
                                       "g",
                                       " ",
                                       "\t",
                                       "\n",
                                       "\x01",
                                       "\x7f",
                                       "\xc2\x85",
                                       "\xc3\xa9",
                                       "\xe4\xb8\xad",
                                       "e\xcc\x81",
                                       "\xff",
                                       "\xe4\xb8",
                                       "\xc3",
                                       "\xed\xa0\x80",
                                       "\xf0\x9f\x98\x80",
                                       "\xe2\x94\x82",
                                       "|"};
  std::string owned;
  // At most 32 pieces of up to 4 bytes each keep the text within 128 bytes.
  for (size_t i = 8; i < size && i < 40; ++i) owned += pieces[data[i] % std::size(pieces)];
  const std::string_view text = owned;

  constexpr uint32_t kW = 48, kH = 40, kBg = 0x101010;
  std::vector<uint32_t> px(size_t{kW} * kH, kBg);
  // The band covers rows 8 to 31 of a 40-row image; the rows around it are guards that keep the
  // background.
  gfx::image::bands::BandTarget band{std::span<uint32_t>(px).subspan(8 * kW, 24 * kW), kW, 8, 32};
  gfx::image::draw::draw_text(band, x, y, text, clip, color, zoom, style, nullptr);
  // A write running past the end of row 31 lands in row 32 and aborts here.
  for (uint32_t r = 0; r < kH; ++r) {
    if (r >= 8 && r < 32) continue;
    for (uint32_t c = 0; c < kW; ++c) {
      if (px[size_t{r} * kW + c] != kBg) std::abort();
    }
  }

  gfx::scene::Scene scene;
  // The item takes underline as a yes or no, so styles 2 and 3 count as none here.
  scene.items.push_back(gfx::scene::Item::Text{text,
                                               {x, y},
                                               color,
                                               style.size,
                                               style.font,
                                               style.bold != 0,
                                               style.italic != 0,
                                               style.underline == 1,
                                               (data[2] & 0x20) != 0});
  (void)scene.items.back().bounds();
  gfx::scene::resolve::ClipMaskCache cache;
  std::vector<gfx::scene::resolve::ScreenChar> chars;
  std::vector<gfx::scene::resolve::Occluder> occluders;
  uint64_t ops = 0;
  gfx::scene::resolve::resolve_scene(scene, {0, 0, 80, 24}, 0.2f,
                                     gfx::scene::resolve::screen_text_sink(24, cache, chars, ops, occluders));
  // The single item must count as one operation even when its text is empty, and the walk may not
  // yield more characters than the text has bytes.
  if (ops != 1 || chars.size() > text.size()) std::abort();
  return 0;
}
