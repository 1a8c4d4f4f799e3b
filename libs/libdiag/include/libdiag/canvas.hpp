#pragma once
// The fixed-size grid of character cells the text renderers draw on: one
// flat row-major vector of 32-bit scalar values, every cell a space at
// first. Coordinates are unsigned cells, x the column and y the row from the
// top-left.
//
// Nothing here fails and the grid never grows: every write outside it is
// dropped cell by cell, and runs are clipped to the grid before they loop,
// so a run that starts far outside or is absurdly long costs nothing beyond
// the cells it really writes. A cell holds one scalar value whatever its
// display width, control characters included: a line feed written into a
// cell breaks the produced line there. Lines and boxes overwrite what they
// cross; only `put_corner` merges a corner with a straight line (never a
// crossing: there is no ┼).
//
// The renderers make their grid through `make`, which refuses more than
// `max_cells` cells: a few kilobytes of diagram source can ask for a drawing
// of gigabytes (a sequence drawing is as wide as its widest label times its
// actors and as high as its messages), and such a drawing is an error, not
// an allocation that ends the program.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace libdiag::canvas {

inline constexpr char32_t h_line = U'\u2500';        // ─
inline constexpr char32_t v_line = U'\u2502';        // │
inline constexpr char32_t top_left = U'\u250C';      // ┌
inline constexpr char32_t top_right = U'\u2510';     // ┐
inline constexpr char32_t bottom_left = U'\u2514';   // └
inline constexpr char32_t bottom_right = U'\u2518';  // ┘
inline constexpr char32_t tee_right = U'\u251C';     // ├
inline constexpr char32_t tee_left = U'\u2524';      // ┤
inline constexpr char32_t tee_down = U'\u252C';      // ┬
inline constexpr char32_t tee_up = U'\u2534';        // ┴

// The most cells a drawing may have: 16,777,216 (a square of 4,096).
inline constexpr std::uint64_t max_cells = std::uint64_t{1} << 24;

class Canvas {
 public:
  // `height` rows of `width` spaces; either may be 0. A grid whose cell
  // count does not fit in memory's address range ends the program.
  Canvas(std::uint64_t width, std::uint64_t height);

  // The same grid when it has at most `max_cells` cells; otherwise the
  // display text of the error that refuses it: "expected a drawing of at
  // most 16777216 cells, found {width} by {height} cells at byte 0" (the
  // drawing as a whole, which starts at the first byte of its source).
  static std::expected<Canvas, std::string> make(std::uint64_t width, std::uint64_t height);

  std::uint64_t width() const { return width_; }
  std::uint64_t height() const { return height_; }
  bool inside(std::uint64_t x, std::uint64_t y) const { return x < width_ && y < height_; }
  // The cell at (x, y); a space outside the grid.
  char32_t at(std::uint64_t x, std::uint64_t y) const;

  void put(std::uint64_t x, std::uint64_t y, char32_t ch);
  // `len` cells from (x, y) to the right, or downwards.
  void hline(std::uint64_t x, std::uint64_t y, std::uint64_t len, char32_t ch);
  void vline(std::uint64_t x, std::uint64_t y, std::uint64_t len, char32_t ch);
  // Columns x0 .. x1 of row y, or rows y0 .. y1 of column x, both ends
  // included; nothing when the first end is past the second.
  void hspan(std::uint64_t x0, std::uint64_t x1, std::uint64_t y, char32_t ch);
  void vspan(std::uint64_t x, std::uint64_t y0, std::uint64_t y1, char32_t ch);
  // The scalar values of `text` (well-formed UTF-8 as the parser gives it;
  // an ill-formed step writes U+FFFD) from (x, y) rightwards.
  void put_str(std::uint64_t x, std::uint64_t y, std::string_view text);

  // A box over columns x .. x + w - 1 and rows y .. y + h - 1 with corners
  // ┌ ┐ └ ┘ and edges ─ │ (solid) or - : (dashed); nothing when w or h is
  // below 2. The inside is left as it is.
  void draw_box(std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h);
  void draw_dashed_box(std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h);

  // A corner (┌ ┐ └ ┘) that lands on │ becomes ├ or ┤, on ─ becomes ┬ or
  // ┴; anything else is a plain `put`.
  void put_corner(std::uint64_t x, std::uint64_t y, char32_t ch);

  // Each row in UTF-8 without its trailing U+0020 (only that character),
  // blank rows at the bottom dropped, rows joined by "\n" with none after
  // the last. An empty or all-space grid gives "".
  std::string to_text() const;

 private:
  void outline(std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h, char32_t across,
               char32_t down);

  std::uint64_t width_;
  std::uint64_t height_;
  std::vector<char32_t> cells_;
};

}  // namespace libdiag::canvas
