#pragma once
// Text measuring for the UI toolkit: widths of strings and characters, the
// size of multi-line texts, the longest prefix that fits, word wrapping of
// plain text and of character sequences, the two fitting operations that
// cut text at a clip edge or end it with an ellipsis, and the one that keeps
// a text's end in a number of wrapped rows. All widths are in cells
// at text size 1; callers multiply by the element's font scale.
//
// Font 0 (the monospace cell font) is measured in whole cells, and so is
// every font once set_terminal_mode() has been called, and on a thread
// inside a CellMeasuring scope (a frame drawn into terminal cells, see
// ui/terminal_mode.hpp). Registered faces
// (ids 1 to 16) are measured through the drawing core's advances; because
// the view measures the same texts frame after frame, those results are
// kept in five per-thread caches keyed by a 64-bit hash of the input.
// Cells follow the one width rule of text/width.hpp that the terminal's cell
// grid places characters by (marks and zero-width characters join the
// cluster before them, ZWJ sequences and flags are one cluster), so a text
// measured here takes exactly those cells on screen; char_width gives a
// character's cells on its own. Advances come from gfx::font; nothing here
// has widths of its own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/geom.hpp"
#include "ui/rc.hpp"
#include "ui/terminal_mode.hpp"

namespace ui::layout::text {

using FontId = std::uint16_t;

// The caches prune once they hold more than this many entries ...
inline constexpr std::size_t text_cache_limit = 4095;
// ... dropping whatever was not used in this many most recent lookups.
inline constexpr std::uint64_t text_cache_window = 2048;
// Each cache also holds at most this many bytes: a new entry that would
// pass it first drops the least recently used ones, and a value larger than
// this alone (the prefix widths of a text of millions of characters) is
// computed for its caller and not kept.
inline constexpr std::size_t text_cache_bytes = std::size_t{16} << 20;

// One entry of prefix_widths: the byte offset after a character and the
// width of the text up to there.
struct PrefixWidth {
  std::uint32_t byte_end = 0;
  float width = 0;
  friend bool operator==(const PrefixWidth&, const PrefixWidth&) = default;
};

// A line of wrap_chars: character indices [start, end).
struct CharRange {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const CharRange&, const CharRange&) = default;
};

using Lines = Rc<std::vector<std::string>>;
using PrefixWidths = Rc<std::vector<PrefixWidth>>;
using CharRanges = Rc<std::vector<CharRange>>;

// A font id with the flag that asks the drawing to embolden or slant.
struct ResolvedFont {
  FontId font = 0;
  bool synthetic = false;
  friend bool operator==(const ResolvedFont&, const ResolvedFont&) = default;
};

// Width and number of lines of a text.
struct TextSize {
  float width = 0;
  std::size_t lines = 1;
  friend bool operator==(const TextSize&, const TextSize&) = default;
};

// A visible piece of a text run and where it starts.
struct ClippedRun {
  std::string_view text;
  float x = 0;
};

// Cache keys: SipHash-1-3 (zero key) over the text, 0xFF, the size (f32) and
// the font (u16); over the count (u64), each character (u32), the width and
// the font.
[[nodiscard]] std::uint64_t text_key(std::string_view text, float size, FontId font) noexcept;
[[nodiscard]] std::uint64_t chars_key(std::span<const char32_t> chars, float width, FontId font) noexcept;

// True when `font` is measured in whole cells.
[[nodiscard]] bool cell_measuring(FontId font) noexcept;

[[nodiscard]] float text_width(std::string_view text, FontId font);
[[nodiscard]] float char_width(char32_t c, FontId font);

// No limit on the rows a text is drawn on.
inline constexpr std::size_t all_rows = static_cast<std::size_t>(-1);

// The rows an unwrapped text shows its lines on in a rect `height` rows
// high: each line feed starts a row while the rect holds that row, and the
// last row holds the rest of the text, its line feeds drawn in place (the
// cell grid shows them as pictures). At least 1; 1 for NaN.
[[nodiscard]] std::size_t rows_in(float height) noexcept;

// (scale x the widest line, the number of lines); lines are split at line
// feeds and there is always at least one. The line count is not scaled.
// Drawn on at most `rows` rows (at least 1), the text is split at its first
// rows - 1 line feeds only and the last line, the rest of the text with its
// line feeds, is measured as it is drawn on one row: each control character
// as one character of its own width.
[[nodiscard]] TextSize measure(std::string_view text, FontId font, float scale, std::size_t rows = all_rows);

// Byte length of the longest prefix of `text` that fits `width`, always on a
// character boundary.
[[nodiscard]] std::size_t fit_prefix(std::string_view text, float width, FontId font);

// One entry per character: its byte end and the running width.
[[nodiscard]] PrefixWidths prefix_widths(std::string_view text, FontId font);

// Word wrap of a text to `width` (at least 1). Every line feed starts a new
// line; leading spaces of a paragraph are kept as its indent; words wider
// than the line are broken; lines keep the spaces they end with. Each word
// is measured once, so time and memory are linear in the text however long
// its words are.
[[nodiscard]] Lines wrap(std::string_view text, float width, FontId font);

// Word wrap of a character sequence (text inputs): the line ranges, end
// exclusive. The space at which a line breaks belongs to neither line. An
// empty sequence gives the one range (0, 0).
[[nodiscard]] CharRanges wrap_chars(std::span<const char32_t> chars, float width, FontId font);

// The face for bold / italic text: the registered variant, else the font
// itself drawn synthetically. Resolve bold first, then italic on its result.
[[nodiscard]] ResolvedFont bold_font(FontId font, bool bold);
[[nodiscard]] ResolvedFont italic_font(FontId font, bool italic);

// The part of a run at x (scaled by `scale`) that lies between the left and
// right edges, and its new x. Characters the left edge cuts are dropped.
[[nodiscard]] ClippedRun clip_run(std::string_view text, float x, float left, float right, FontId font,
                                  float scale);

// The text, or its longest prefix ending in "…", that fits the overlap of
// the text rect and the clip rect.
[[nodiscard]] std::string ellipsize(std::string_view text, gfx::Rect text_rect, gfx::Rect clip_rect,
                                    FontId font, float scale);

// The text when it wraps (as wrap does) in at most `rows` rows of `width`
// (a row at least), else "…" and as much of the text's end as wraps there
// with it, the cut made where a cluster starts and not on white space; just
// "…" when no character of the end fits. Where the end of a text says most,
// as in an error's cause, this keeps it.
[[nodiscard]] std::string keep_end(std::string_view text, float width, std::size_t rows, FontId font);

// Entries now held by this thread's caches.
struct CacheSizes {
  std::size_t text_widths = 0;
  std::size_t char_widths = 0;
  std::size_t prefix_widths = 0;
  std::size_t wrapped_chars = 0;
  std::size_t wrapped_texts = 0;
};
[[nodiscard]] CacheSizes cache_sizes();
// Bytes now held by this thread's caches, per cache (about: slots and the
// lists' heap blocks).
[[nodiscard]] CacheSizes cache_bytes();

// Whether this thread's text-width cache holds `key`; for tests and tools.
[[nodiscard]] bool text_width_cached(std::uint64_t key);

}  // namespace ui::layout::text
