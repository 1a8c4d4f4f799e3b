#pragma once
// The pieces of the terminal loop that do not touch the terminal: change
// flags between two cell grids, terminal colours, the quit key, translation
// of terminal events into input events, and the bytes that bring the
// terminal from one grid to the next.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfx-terminal/events.hpp"
#include "gfx/cells.hpp"
#include "gfx/input.hpp"

namespace gfx::tui {

using cells::Cell;

// One flag per index of [start, end) of two grids: 1 when the cells differ
// in any field (floats compare as numbers, so a NaN always differs).
std::vector<uint8_t> collect_rows(std::span<const Cell> previous, std::span<const Cell> next, size_t start,
                                  size_t end);

// Change flags for the shorter of two grids, widened so that a double-width
// character and its right half (the following cell, holding 0) are always
// written together. Only the new grid's characters decide the widening.
std::vector<uint8_t> diff_rows(std::span<const Cell> previous, std::span<const Cell> next);

// The same for grids of equal width and size; what the loop calls.
inline std::vector<uint8_t> diff_cells(std::span<const Cell> previous, std::span<const Cell> next) {
  return diff_rows(previous, next);
}

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  constexpr bool operator==(const Rgb&) const = default;
};

// Each channel trunc(clamp(c, 0, 1) × 255), NaN giving 0; alpha ignored.
Rgb terminal_color(const Color& c);

// Control with 'c', pressed or repeated (not released).
bool is_quit_key(const KeyEvent& key);

// The most characters a paste hands on; longer ones are cut.
inline constexpr size_t max_paste_chars = size_t{1} << 20;

// Appends the input events of one terminal event (none for releases, keys
// without a meaning here, other mouse buttons, focus and resize).
void translate_event(const TermEvent& event, std::vector<input::InputEvent>& out);

// The character the terminal is given for a cell: control characters (C0,
// DEL, C1) and characters that take no cell of their own become a space, values that are not Unicode scalar
// values U+FFFD. Text from the server can thus never move the cursor or change the terminal's state.
char32_t printable(char32_t ch);

// How a cell reaches the terminal: the printed character (`printable`,
// with only the marks that join its cluster by text/width.hpp, never ending
// in a zero-width joiner), colours snapped to their 8-bit
// channels, and only the attributes a terminal shows (bold, italic,
// underline). A space without underline keeps only its background: its
// foreground is marked as free (alpha 0) and its other attributes dropped.
// Cells of equal form look the same on the terminal.
Cell written_form(const Cell& cell);

// What the terminal was last told: the attributes and colours in effect and
// where the cursor is, kept from one frame to the next so that a frame
// repeats none of it. A new writer knows nothing and starts with SGR 0.
class Writer {
 public:
  // Appends the bytes that write the dirty cells of a grid of `columns`
  // columns: for every run of dirty cells the cursor is moved (unless it is
  // there already), attribute and 24-bit colour commands come only where
  // they change, then the characters and their marks. A gap of a few plain
  // cells within a row is printed again instead of moved over. A cell of 0 after a
  // double-width character is its right half and prints nothing; a free
  // foreground (alpha 0) is never set. Terminals differ on the columns some
  // clusters take (ZWJ sequences, flags, emoji presentation), so the cursor
  // is placed anew after one, and a double-width one blanks its right half
  // before it is printed. `dirty` holds one flag per cell.
  // Appends nothing when no cell is dirty.
  void write(std::string& out, std::span<const Cell> cells, std::span<const uint8_t> dirty, uint32_t columns);
  // After a sequence that moves the cursor by itself.
  void forget_cursor() { cursor_known_ = false; }

 private:
  // Prints the clean cells from the cursor up to `to` of its row again when
  // that is cheaper than moving over them (a few plain characters in the
  // attributes and colours in effect).
  bool reprint_gap(std::span<const Cell> cells, size_t to, std::string& out);

  bool known_ = false;  // false until the first SGR 0
  TextStyle style_;
  bool fg_set_ = false, bg_set_ = false;
  Rgb fg_, bg_;
  bool cursor_known_ = false;
  size_t cursor_ = 0;  // cell index
};

// The same with a new writer: SGR 0 first, then the dirty cells.
void write_cells(std::string& out, std::span<const Cell> cells, std::span<const uint8_t> dirty,
                 uint32_t columns);

// Rows [top, bottom] of a grid whose content moved up by `by` rows (down
// when negative): the terminal scrolls them itself (a scroll region and
// scroll up or down) and only the rows that came in are written.
struct Scroll {
  uint32_t top = 0;
  uint32_t bottom = 0;
  int32_t by = 0;
  constexpr bool operator==(const Scroll&) const = default;
};

// The scroll of one band that most reduces the cells to write between two
// grids of equal size and width (written forms), when it saves more than
// the sequence costs.
std::optional<Scroll> find_scroll(std::span<const Cell> previous, std::span<const Cell> next,
                                  uint32_t columns);

// Appends the scroll sequence (scroll region, scroll, whole screen again).
void write_scroll(std::string& out, const Scroll& scroll);

// `previous` as the terminal shows it after the scroll: moved rows taken
// from where they were, the rows that came in marked as unknown (they
// equal no cell, so they are written whole).
void apply_scroll(std::vector<Cell>& previous, const Scroll& scroll, uint32_t columns);

}  // namespace gfx::tui
