#pragma once
// The attributes of a run of text, the same in every target: the drawing
// core's text primitive, the cell target's cells, the terminal grid and the
// pixel text drawer. `size` is in rows; `font` 0 is the built-in cell font,
// 1 to 16 faces registered at run time. The flags are bytes: `bold` and
// `italic` ask for synthetic styles, the pixel drawer draws an underline for
// `underline` exactly 1, and `dim` is carried to targets that show it as an
// attribute (the drawing core folds it into the colour instead).

#include <cstdint>

namespace gfx {

struct TextStyle {
  float size = 1;
  uint16_t font = 0;
  uint8_t bold = 0;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t dim = 0;
  // Floats compare as numbers, so a NaN size always differs.
  bool operator==(const TextStyle&) const = default;
};

}  // namespace gfx
