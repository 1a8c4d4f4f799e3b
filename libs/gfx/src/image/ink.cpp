/*
 * Fills the per-colour blend tables and keeps sixteen of them per thread. ink_for finds or
 * recycles an ink, reset ties it to a colour, and build computes one coverage row when prepare
 * first asks for it.
 */
#include "image/ink.hpp"

#include <algorithm>

#include "gfx/num.hpp"

namespace gfx::image::draw::detail {

uint64_t inked_rows(const uint8_t* coverage, uint32_t width, size_t size) {
  // Bits start set and only blank rows clear theirs, so rows past the buffer's end count as inked.
  uint64_t mask = ~uint64_t{0};
  if (width == 0) return mask;
  const size_t rows = std::min<size_t>(size / width, 64);
  for (size_t i = 0; i < rows; ++i) {
    const uint8_t* row = coverage + i * width;
    if (std::all_of(row, row + width, [](uint8_t k) { return k == 0; })) mask &= ~(uint64_t{1} << i);
  }
  return mask;
}

void Ink::reset(const Color& c) {
  color_ = c;
  tint_ = Tint::of(c);
  std::memcpy(key_, &c, sizeof key_);
  built_.fill(0);
  build(0);
  // A remembered glyph makes prepare return early, so keeping it would leave the new colour's rows
  // unbuilt.
  for (auto& g : prepared_) g = {};
}

[[gnu::noinline]] void Ink::build(uint8_t k) {
  uint8_t* t = rows_.get() + size_t{k} * kRow;
  // At colour alpha 0.5, k = 255 gives 0.5 and k = 51 gives 0.1.
  const float a = color_.a * (static_cast<float>(k) / 255.0f);
  const float ch[3] = {color_.r, color_.g, color_.b};
  for (int c = 0; c < 3; ++c) {
    uint8_t* out = t + c * 256;
    if (a >= 1) {
      std::fill(out, out + 256, num::unit_to_byte(ch[c]));
    } else if (a > 0) {
      for (uint32_t d = 0; d < 256; ++d)
        out[d] = num::unit_to_byte(static_cast<float>(d) / 255.0f * (1.0f - a) + ch[c] * a);
    } else {
      for (uint32_t d = 0; d < 256; ++d) out[d] = static_cast<uint8_t>(d);
    }
  }
  built_[k] = 1;
}

Ink& ink_for(const Color& c) {
  constexpr size_t kInks = 16;
  struct Slot {
    std::unique_ptr<Ink> ink;
    uint64_t used = 0;
  };
  thread_local std::array<Slot, kInks> slots;
  thread_local uint64_t clock = 0;
  ++clock;
  Slot* oldest = &slots[0];
  for (Slot& slot : slots) {
    if (slot.ink && slot.ink->holds(c)) {
      slot.used = clock;
      return *slot.ink;
    }
    // Unused slots hold 0, below any clock value, so they fill before an ink is evicted.
    if (slot.used < oldest->used) oldest = &slot;
  }
  if (!oldest->ink) oldest->ink = std::make_unique<Ink>();
  oldest->ink->reset(c);
  oldest->used = clock;
  return *oldest->ink;
}

}  // namespace gfx::image::draw::detail
