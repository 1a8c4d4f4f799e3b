#pragma once
// Text editing in a focused TextInput. The runtime edits a copy of the
// input's value: every edit builds the complete new value, stores it in the
// dispatch call's `edited` map and in State::text_values, and hands it to
// the element's on_change callback (its message is appended to `out`).
//
// Positions count Unicode scalar values (characters), never bytes: carets,
// selection anchors and selections are character indices. Values are
// decoded with text::decode_all, so ill-formed UTF-8 reads as U+FFFD (and
// an edit writes it back as U+FFFD). Positions are clamped against the
// current length everywhere: a caret stored for a longer value acts as the
// end of the shorter one.
//
// The entries the key router calls for a focused input (typing, the named
// editing keys, the Ctrl/Alt word keys, paste, the Ctrl shortcuts, text
// replacement) all take the state, the regions of the last build, the top
// layer, the call's `edited` map and the message list. They act on the
// first region with the focus id that is live on the top layer, and only
// when it is a TextInput; otherwise they do nothing and return false.
//
// A masked input (password, secret value) never writes to the clipboard:
// Ctrl+C does nothing and Ctrl+X deletes the selection without copying.
// Clipboard failures are ignored: copy and cut still behave as described,
// a failed paste inserts nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/geom.hpp"
#include "gfx/input.hpp"
#include "ui/element/message.hpp"
#include "ui/layout/text.hpp"
#include "ui/runtime/hit.hpp"
#include "ui/runtime/state.hpp"

namespace ui::runtime {

// The values edited during one dispatch call, by widget id; empty at the
// start of the call. Edits read the current value here first, then from
// the region, so that several events of one call build on each other.
using Edited = IdMap<std::string>;

using Regions = std::span<const hit::HitRegion>;

// Encodes `chars`, stores the string in `edited` and in text_values under
// the region's id and, when the region has an on_change callback, appends
// the message it returns for the string (when it returns one).
void commit_text(State& state, const hit::HitRegion& region, std::u32string_view chars, Edited& edited,
                 std::vector<element::MsgBox>& out);

// Paste into the focused TextInput: line feeds are kept only in a
// multi-line input; every other character below 32, and 127..159, is
// dropped (carriage return and tab included). When nothing remains nothing
// happens; otherwise the text replaces the selection and the caret ends
// after it.
void insert_text(State& state, std::string_view text, Regions regions, std::uint32_t top, Edited& edited,
                 std::vector<element::MsgBox>& out);

// The word keys, used with Ctrl or Alt held: Backspace and Delete remove
// the selection, else the word before / after the caret; Left and Right
// move to the word start before / the word end after the caret (`shift`
// extends the selection). True for those four keys on a focused TextInput
// (also when nothing changed), false otherwise.
bool edit_key(State& state, gfx::input::Key key, bool shift, Regions regions, std::uint32_t top,
              Edited& edited, std::vector<element::MsgBox>& out);

}  // namespace ui::runtime

namespace ui::runtime::editing {

using layout::text::FontId;

// A selected range of characters [start, end), start < end.
struct Range {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

// Line and column of a position: line feeds before it, characters since
// the last of them.
struct LineColumn {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  friend bool operator==(const LineColumn&, const LineColumn&) = default;
};

// ---- State of one input, for a value of n characters -------------------

// The stored caret clamped to n; n when none is stored.
[[nodiscard]] std::uint64_t caret(const State& state, std::uint64_t id, std::uint64_t n);
// The range between the anchor (clamped to n) and the caret; none without
// an anchor or when both are equal.
[[nodiscard]] std::optional<Range> selection(const State& state, std::uint64_t id, std::uint64_t n);
// Removes the selected range from `chars` when there is one and returns its
// start, else returns the caret; either way the anchor is removed and the
// caret set to the returned position.
std::uint64_t delete_selection(State& state, std::uint64_t id, std::u32string& chars);

// The first region with the focus id live on the top layer when it is a
// TextInput; null otherwise (no focus, no such region, another kind).
[[nodiscard]] const hit::HitRegion* focused_input(const State& state, Regions regions, std::uint32_t top);

// ---- Entries for the key router (see the header comment) --------------

// A character typed without Ctrl or Alt. True when the focus is a
// TextInput: the event ends there, also when the character is dropped as a
// control character (below 32, or 127..159). A printable character
// replaces the selection and the caret ends after it.
bool type_char(State& state, char32_t c, Regions regions, std::uint32_t top, Edited& edited,
               std::vector<element::MsgBox>& out);

// A named key without Ctrl or Alt (Enter, Backspace, Delete, the arrows,
// Home, End); true when the input handled it. Enter inserts a line feed in
// a multi-line input when shift is held or it does not submit on Enter;
// Backspace at 0 and Delete at the end are not handled; Up and Down move
// between visual rows of a multi-line input only; Tab, Escape, PageUp,
// PageDown, Insert and function keys are never handled.
bool edit_named_key(State& state, gfx::input::Key key, bool shift, Regions regions, std::uint32_t top,
                    Edited& edited, std::vector<element::MsgBox>& out);

// Ctrl + a character on a focused TextInput, the code point compared
// exactly (lower case): "c" copies the selection, "x" copies and deletes
// it, "v" pastes the clipboard's text, "a" selects all, "w" deletes the
// selection or the word before the caret. True when the shortcut acted:
// "c" and "x" without a selection, and every other character, return false
// so that routing goes on to the Ctrl key bindings.
bool ctrl_shortcut(State& state, char32_t c, Regions regions, std::uint32_t top, Edited& edited,
                   std::vector<element::MsgBox>& out);

// The text replacement event: the focused TextInput's value becomes `text`
// (line feeds removed in a single-line input), the caret min(caret,
// length), the selection none. True when the focus was a TextInput.
bool replace_text(State& state, std::uint64_t caret, std::string_view text, Regions regions,
                  std::uint32_t top, Edited& edited, std::vector<element::MsgBox>& out);

// ---- Pointer caret placement -------------------------------------------

// A primary press at `pos` on a TextInput region: its caret goes to the
// character under the pointer and its anchor is removed.
void press_caret(State& state, const hit::HitRegion& region, gfx::Vec2 pos);
// A drag that started at `press` and is now at `pos`: the anchor is the
// character under the press, the caret the character under the pointer.
void drag_caret(State& state, const hit::HitRegion& region, gfx::Vec2 press, gfx::Vec2 pos);

// The character index under (x, y) in a TextInput region, through the text
// window lowering left in it: the text starts two columns right of the
// left edge and (multi-line) one row below the top edge; rows beyond the
// last give the value's length.
[[nodiscard]] std::uint64_t index_at_point(const hit::HitRegion& region, float x, float y);
// The caret index at x within one row whose shown characters start at
// `first` (a row scrolled to first > 0 starts with "…", which stands for
// character first). Past the last character: the length.
[[nodiscard]] std::uint64_t index_at_x(std::u32string_view chars, std::uint64_t first, float x, FontId font);

// ---- Boundaries over a character sequence (positions clamped to n) -----

// Just after the last line feed before p, or 0.
[[nodiscard]] std::uint64_t line_start(std::u32string_view chars, std::uint64_t p);
// The first line feed at or after p, or n.
[[nodiscard]] std::uint64_t line_end(std::u32string_view chars, std::uint64_t p);
[[nodiscard]] LineColumn line_and_column(std::u32string_view chars, std::uint64_t p);

// Word characters are Unicode Alphabetic or Numeric, and "_"; white space
// is White_Space; everything else is punctuation. The start of the word
// (or punctuation run) before p, after skipping white space leftwards.
[[nodiscard]] std::uint64_t word_start_before(std::u32string_view chars, std::uint64_t p);
// The end of the word (or punctuation run) after p, after skipping white
// space rightwards; p itself when p >= n.
[[nodiscard]] std::uint64_t word_end_after(std::u32string_view chars, std::uint64_t p);

// The caret one visual row up (step -1) or down (+1) in a multi-line value
// wrapped at `wrap_width`, keeping its column in the hard line as far as
// the target row allows; unchanged at the first or last row.
[[nodiscard]] std::uint64_t vertical_move(std::u32string_view chars, std::uint64_t caret, int step,
                                          float wrap_width, FontId font);

// Visual rows of a multi-line value in an input `width` cells wide: each
// hard line wrapped at max(width - 4, 1), the counts summed (at least 1).
[[nodiscard]] std::uint64_t wrapped_row_count(std::string_view value, float width, FontId font);

}  // namespace ui::runtime::editing
