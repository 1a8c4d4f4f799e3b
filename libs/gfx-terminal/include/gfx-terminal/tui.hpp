#pragma once
// The pieces of the terminal loop that do not touch the terminal: change
// flags between two cell grids, terminal colours, the quit key, translation
// of terminal events into input events, and the bytes that bring the
// terminal from one grid to the next.

#include <cstdint>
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
// DEL, C1) and characters the terminal would draw zero columns wide become
// a space, values that are not Unicode scalar values U+FFFD. Text from the
// server can thus never move the cursor or change the terminal's state.
char32_t printable(char32_t ch);

// Appends the bytes that write the dirty cells of a grid of `columns`
// columns: attributes reset, then for every run of dirty cells within a row
// one cursor move, attribute and 24-bit colour commands only where they
// change, and the characters. `dirty` holds one flag per cell. Appends
// nothing when no cell is dirty.
void write_cells(std::string& out, std::span<const Cell> cells, std::span<const uint8_t> dirty,
                 uint32_t columns);

}  // namespace gfx::tui
