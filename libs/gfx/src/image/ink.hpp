#pragma once
// The blend of one colour at every coverage byte, kept per thread for the
// colours drawn last: text drawing blends glyph coverage through it, and the
// compositing layer blends single pixels at a colour's own alpha through its
// row 255.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "gfx/color.hpp"
#include "gfx/font/mono.hpp"

namespace gfx::image::draw::detail {

// Row k holds, for each destination byte d of red, green and blue, the byte
// the compositing rule gives at alpha a·k/255 (the colour's byte where that
// alpha reaches 1, d itself where it is 0 or less, and so for k = 0). Rows
// are built the first time a value is prepared, so a new colour costs only
// the values it is drawn with; the blend itself then needs no test.
class Ink {
 public:
  static constexpr size_t kRow = 768;

  Ink() : rows_(new uint8_t[256 * kRow]) {}

  void reset(const Color& c);
  bool holds(const Color& c) const { return std::memcmp(key_, &c, sizeof key_) == 0; }

  // Builds the row of k.
  void prepare(uint8_t k) {
    if (!built_[k]) [[unlikely]]
      build(k);
  }
  // Builds the rows of every value of the coverage bytes about to be blended.
  void prepare(const uint8_t* coverage, size_t n) {
    for (size_t i = 0; i < n; ++i) prepare(coverage[i]);
  }

  // The same for a whole glyph, once: the ink remembers (and holds) the
  // glyphs it has prepared.
  void prepare(const font::Coverage& glyph) {
    const auto* key = glyph.get();
    font::Coverage& slot = prepared_[(reinterpret_cast<uintptr_t>(key) >> 4) % prepared_.size()];
    if (slot.get() == key) return;
    prepare(key->data(), key->size());
    slot = glyph;
  }

  // Requires the row of k to be built.
  uint32_t blend(uint32_t p, uint8_t k) const {
    const uint8_t* t = rows_.get() + size_t{k} * kRow;
    return uint32_t{t[(p >> 16) & 0xff]} << 16 | uint32_t{t[256 + ((p >> 8) & 0xff)]} << 8 |
           uint32_t{t[512 + (p & 0xff)]};
  }

 private:
  void build(uint8_t k);

  Color color_;
  uint32_t key_[4] = {};
  std::array<uint8_t, 256> built_{};
  std::unique_ptr<uint8_t[]> rows_;  // not zeroed: rows are written before use
  std::array<font::Coverage, 61> prepared_;
};

// The calling thread's ink for a colour: a frame comes in a handful of
// colours, each drawn many times, so of sixteen kept the least recently used
// one gives way.
Ink& ink_for(const Color& c);

}  // namespace gfx::image::draw::detail
