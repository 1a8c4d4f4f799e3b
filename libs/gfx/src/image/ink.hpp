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
#include "image/blend_run.hpp"

namespace gfx::image::draw::detail {

// The rows of a coverage buffer `width` bytes wide that hold any coverage:
// bit i for row i of the first 64; rows from 64 on always count as inked.
// Blank rows (about half of a cell glyph's) can be skipped whole.
uint64_t inked_rows(const uint8_t* coverage, uint32_t width, size_t size);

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
  // The colour, prepared for blending whole rows without the tables.
  const Tint& tint() const { return tint_; }

  // Builds the row of k.
  void prepare(uint8_t k) {
    if (!built_[k]) [[unlikely]]
      build(k);
  }
  // Builds the rows of every value of the coverage bytes about to be blended.
  void prepare(const uint8_t* coverage, size_t n) {
    for (size_t i = 0; i < n; ++i) prepare(coverage[i]);
  }

  // The same for a whole glyph `width` pixels wide, once: the ink remembers
  // (and holds) the glyphs it has prepared, with their row masks (see
  // inked_rows), which it returns.
  uint64_t prepare(const font::Coverage& glyph, uint32_t width) {
    const auto* key = glyph.get();
    // Fibonacci hashing of the address: the glyphs of a line (up to a
    // hundred or so) rarely share a slot.
    const uint64_t hash = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15u;
    Prepared& slot = prepared_[hash >> (64 - kPreparedBits)];
    if (slot.glyph.get() == key && slot.width == width) return slot.rows;
    prepare(key->data(), key->size());
    slot = {glyph, width, inked_rows(key->data(), width, key->size())};
    return slot.rows;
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
  Tint tint_;
  uint32_t key_[4] = {};
  std::array<uint8_t, 256> built_{};
  std::unique_ptr<uint8_t[]> rows_;  // not zeroed: rows are written before use
  struct Prepared {
    font::Coverage glyph;
    uint32_t width = 0;
    uint64_t rows = 0;
  };
  static constexpr int kPreparedBits = 8;
  std::array<Prepared, size_t{1} << kPreparedBits> prepared_;
};

// The calling thread's ink for a colour: a frame comes in a handful of
// colours, each drawn many times, so of sixteen kept the least recently used
// one gives way.
Ink& ink_for(const Color& c);

}  // namespace gfx::image::draw::detail
