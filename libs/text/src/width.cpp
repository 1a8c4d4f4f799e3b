/*
 * Counts the cells that text takes up. CellWidths is fed code points in order and keeps the width
 * and traits of the current base character, so that a character joining it adds only the cells by
 * which the whole grows; str_cells sums these amounts over a string.
 */
#include "text/width.hpp"

#include <unicode/uchar.h>
#include <utf8proc.h>

#include <cstring>

#include "text/props.hpp"
#include "text/utf8.hpp"

namespace text {
namespace {

constexpr char32_t kJoiner = 0x200D;
constexpr char32_t kEmojiPresentation = 0xFE0F;

bool has(char32_t c, UProperty p) noexcept { return u_hasBinaryProperty(static_cast<UChar32>(c), p) != 0; }

}  // namespace

std::uint32_t char_cells(char32_t c) noexcept {
  if (c < 0xA0) return 1;
  if (c > 0x10FFFF) return 1;
  if (joins_previous(c)) return 0;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c)) >= 2 ? 2u : 1u;
}

CellWidths::Step CellWidths::next_beyond_ascii(char32_t c) noexcept {
  const bool started = (state_ & kStarted) != 0;
  // The second of two regional indicators tops the flag up to two cells. Resetting to kStarted
  // closes the pair, so a third indicator starts a new one.
  if (c <= 0x10FFFF && c >= 0x1F1E6 && c <= 0x1F1FF && (state_ & kOpenFlag) != 0) {
    const std::uint32_t add = base_cells_ < 2 ? 2 - base_cells_ : 0;
    base_cells_ += add;
    state_ = kStarted;
    return {true, add};
  }
  if ((state_ & kAfterJoiner) != 0 && has(c, UCHAR_EXTENDED_PICTOGRAPHIC)) {
    // kPictograph stays set, so another joiner can extend the sequence.
    state_ = static_cast<std::uint8_t>(state_ & ~kAfterJoiner);
    return {true, 0};
  }
  if (c >= 0xA0 && joins_previous(c)) {
    const bool dropped = is_format_control(c) && !(c == kJoiner && (state_ & kPictograph) != 0);
    if (!started) return {true, 0, dropped};
    std::uint32_t add = 0;
    // A one-cell emoji grows to two; base_cells_ is then 2, so a repeated selector adds nothing.
    if (c == kEmojiPresentation && base_cells_ == 1 && (state_ & kEmoji) != 0) add = 1;
    base_cells_ += add;
    // kOpenFlag is cleared as well, so a mark between two regional indicators keeps them from
    // pairing.
    state_ = static_cast<std::uint8_t>(state_ & (kStarted | kPictograph | kEmoji));
    if (c == kJoiner && (state_ & kPictograph) != 0) state_ |= kAfterJoiner;
    return {true, add, dropped};
  }
  const std::uint32_t w = char_cells(c);
  std::uint8_t s = kStarted;
  if (c >= 0xA0 && c <= 0x10FFFF) {
    if (has(c, UCHAR_EXTENDED_PICTOGRAPHIC)) s |= kPictograph;
    if (has(c, UCHAR_EMOJI)) s |= kEmoji;
    if (c >= 0x1F1E6 && c <= 0x1F1FF) s |= kOpenFlag;
  }
  state_ = s;
  base_cells_ = w;
  return {false, w};
}

std::uint64_t str_cells(std::string_view s) noexcept {
  std::uint64_t total = 0;
  CellWidths widths;
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII take a cell a byte: eight at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      // A set high bit means a non-ASCII byte, left to the single steps below.
      if (word & 0x8080808080808080ull) break;
      total += 8;
      i += 8;
      (void)widths.next(U' ');
    }
    if (i >= n) break;
    total += widths.next(next(s, i)).cells;
  }
  return total;
}

}  // namespace text
