#pragma once
// Widths of text in terminal cells: the one width rule of the program. The
// cell grid places characters by it and text layout measures by it, so a
// string takes on screen exactly the cells that layout gave it.
//
// A character either starts a cluster, which takes one or two cells, or
// joins the cluster before it and is drawn in that cluster's cells:
//  - combining marks and zero-width characters (joins_previous: U+200B to
//    U+200D, U+2060, U+FEFF, the variation selectors, ...) join and take
//    no cell; at the very start of a text they have nothing to join and
//    take no cell either;
//  - after a zero-width joiner that follows a pictographic cluster, the
//    next pictograph joins too, so a ZWJ sequence (a family emoji) is the
//    two cells of its first pictograph;
//  - a second regional indicator joins the first: a flag takes two cells;
//  - U+FE0F (VS16, emoji presentation) after a one-cell emoji character
//    widens its cluster to two cells.
// Every other character starts a cluster of char_cells(c) cells: 1 below
// U+00A0 (controls included), otherwise 2 for East Asian Wide and
// Fullwidth characters and 1 for the rest. Nothing fails: a surrogate or a
// value above U+10FFFF takes one cell.
//
// A format control that joins (text/props.hpp: the bidirectional controls,
// U+200B, U+FEFF, the tag characters, a joiner between letters, ...) shows
// nothing and may change how a terminal shows its neighbours: where text is
// drawn in cells it is dropped, not kept with its cluster. A zero-width
// joiner inside an emoji cluster stays, as do marks and variation
// selectors. Dropping it changes no width: it takes no cell either way.

#include <cstdint>
#include <string_view>

namespace text {

// The cells a character takes on its own: 0 when it joins the character
// before it (joins_previous), else 1 or 2.
[[nodiscard]] std::uint32_t char_cells(char32_t c) noexcept;

// The rule over a sequence: feed the characters of one text in order.
class CellWidths {
 public:
  struct Step {
    bool joins = false;       // drawn in the cells of the cluster before it
    std::uint32_t cells = 0;  // the cells this character adds to the text
    bool dropped = false;     // a format control that joins: left out where drawn
  };

  Step next(char32_t c) noexcept {
    if (c < 0x80) {  // ASCII starts a one-cell cluster that nothing special follows
      state_ = kStarted;
      base_cells_ = 1;
      return {false, 1};
    }
    return next_beyond_ascii(c);
  }

 private:
  Step next_beyond_ascii(char32_t c) noexcept;

  enum : std::uint8_t {
    kPictograph = 1,   // the cluster began with an Extended_Pictographic character
    kEmoji = 2,        // ... with an Emoji character
    kOpenFlag = 4,     // the cluster is one regional indicator awaiting its pair
    kAfterJoiner = 8,  // a zero-width joiner ended a pictographic cluster
    kStarted = 16,     // a cluster exists to join
  };
  std::uint8_t state_ = 0;
  std::uint32_t base_cells_ = 0;  // the cells of the current cluster
};

// The cells of a UTF-8 text (each ill-formed sequence one U+FFFD).
[[nodiscard]] std::uint64_t str_cells(std::string_view s) noexcept;

}  // namespace text
