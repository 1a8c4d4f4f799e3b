#pragma once
// What a TextInput draws (the TextInput branch of lowering): its box, the
// focus outlines, the placeholder, the visible part of the text (one line
// scrolled sideways so that the caret stays in view, or wrapped rows
// scrolled so that the caret row stays in view), the selection highlight,
// the caret, and, for a single unmasked line, the colours of its
// highlighter. It keeps State::text_values in step with the element: a
// value that differs from the one last seen (a change made outside the
// input) puts the caret at its end and drops the selection; the value of
// an edit was stored there by the edit, so the application's echo moves
// nothing. The comparison is with the element's value, so a masked input
// behaves like any other; only the drawing shows the mask, one mask
// character per character of the value. The text window (first visible
// character, first visible row) goes into the input's hit region, so that
// a click maps to the character under it (ui/runtime/editing.hpp).
//
// Widths come from ui/layout/text.hpp: whole cells for the cell font and in
// the terminal, the font's advances otherwise. Ill-formed UTF-8 in a value
// draws as U+FFFD.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/layout/text.hpp"

namespace ui::runtime::lower::widgets {

// The x offset of every caret position of a line: entry 0 is 0, entry
// i + 1 adds the width of character i (count + 1 entries).
[[nodiscard]] std::vector<float> caret_offsets(std::u32string_view chars, layout::text::FontId font);

// The window [first, end) of a single line of n characters (offsets xs)
// shown in `width` cells with the caret c in view: it starts as far left
// as the caret allows with room for a trailing "…", and extends right while
// the characters fit.
[[nodiscard]] std::pair<std::uint64_t, std::uint64_t> fit_window(std::span<const float> xs, std::uint64_t c,
                                                                 std::uint64_t n, float width,
                                                                 layout::text::FontId font);

// Characters [first, end) as text, the one at first shown as "…" when
// first > 0 and the one at end - 1 shown as "…" when end < count.
[[nodiscard]] std::string window_text(std::u32string_view chars, std::uint64_t first, std::uint64_t end,
                                      std::uint64_t count);

}  // namespace ui::runtime::lower::widgets
