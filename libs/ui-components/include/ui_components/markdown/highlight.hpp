#pragma once
// Fenced code blocks of the markdown view in syntax colours, and the styled
// runs that carry highlighted code into the element tree: a run made from
// one highlighted piece of a line, a line's runs wrapped into display lines
// of a fixed number of characters, a run as a run of a Spans element.
//
// `highlight_code` picks the language from the fence (a language name such
// as "python", else a file extension such as "py"), seeds the grammar home
// once per process, and while the language's grammar is not loaded asks for
// it and answers nothing: the view shows the block plain and asks again on a
// later frame. Once the grammar is loaded the whole block is highlighted in
// the dark or light palette and the result kept in a process-wide cache of
// at most 128 blocks (emptied whole when full), so redrawing does not parse
// again.
//
// Any thread may call it. Setting the highlighter's palette and highlighting
// happen under one lock, so two threads asking for different palettes never
// get (or cache) each other's colours. A cache entry keeps the code, fence and
// palette it was made from and a hit must match all three, so two blocks
// whose keys collide never show each other's code.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gfx/color.hpp"
#include "synhl/style.hpp"
#include "ui/arena.hpp"
#include "ui/element/node.hpp"

namespace ui_components::markdown::highlight {

// One styled run of a code line, owning its text: the highlighter's piece
// with its foreground as an opaque colour (none: the default text colour);
// the piece's background is dropped.
struct CodeRun {
  std::string text;
  std::optional<gfx::Color> color;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  friend bool operator==(const CodeRun&, const CodeRun&) = default;

  // The piece's text copied, its foreground (r, g, b) as (r, g, b) / 255
  // with alpha 1, and its three flags.
  static CodeRun from_piece(const synhl::highlight::StyledSpan& piece);
  // A run of a Spans element: the text copied into the frame arena, the
  // colour as foreground, no background, the three flags.
  ui::element::Span to_span(ui::FrameArena& arena) const;
};

// One list of runs per line of the code.
struct HighlightedCode {
  std::vector<std::vector<CodeRun>> lines;
};

// The highlighted block, or nothing for an empty fence, a fence naming no
// language, a language without grammar or a grammar not loaded (yet).
std::shared_ptr<const HighlightedCode> highlight_code(std::string_view code, std::string_view fence,
                                                      bool light);

// One `CodeRun::from_piece` per piece, line by line.
std::vector<std::vector<CodeRun>> run_lines(std::span<const std::vector<synhl::highlight::StyledSpan>> lines);

// The most characters among the runs' texts, at least `minimum`.
std::size_t widest_run(std::span<const CodeRun> runs, std::size_t minimum);

// A line's runs cut into display lines of at most `width` characters
// (Unicode scalar values; a width of 0 counts as 1), each piece keeping its
// run's colour and flags. A line exactly full when a run ends stays open:
// the next run first adds an empty piece to it, then breaks it. Empty runs
// add nothing; the result holds at least one (maybe empty) display line.
std::vector<std::vector<CodeRun>> wrap_runs(std::span<const CodeRun> runs, std::size_t width);

// The number of lines of `code` as a line iterator counts them: a final
// newline adds none and empty code has none.
std::size_t count_lines(std::string_view code);

// The blocks in the process-wide cache (for inspection).
std::size_t cached_blocks();

// The cache of highlighted blocks under 64-bit keys, each entry keeping what
// it was made from. Not locked: the process-wide one is used under a lock.
class BlockCache {
 public:
  using KeyFn = std::uint64_t (*)(std::string_view code, std::string_view fence, bool light);
  static constexpr std::size_t kLimit = 128;

  // The key: SipHash-1-3 with zero keys over the code, 0xFF, the fence, 0xFF
  // and one byte for the palette (1 light, 0 dark).
  static std::uint64_t sip_key(std::string_view code, std::string_view fence, bool light);

  explicit BlockCache(KeyFn key = &sip_key) : key_(key) {}

  // The entry made from exactly this code, fence and palette, or null.
  std::shared_ptr<const HighlightedCode> find(std::string_view code, std::string_view fence,
                                              bool light) const;
  // Stores `code`'s result under its key, replacing what the key held; a
  // cache of kLimit entries or more is emptied first.
  void insert(std::string_view code, std::string_view fence, bool light,
              std::shared_ptr<const HighlightedCode> result);
  std::size_t size() const noexcept;

 private:
  struct Entry {
    std::string code;
    std::string fence;
    bool light = false;
    std::shared_ptr<const HighlightedCode> result;
  };
  KeyFn key_;
  std::unordered_map<std::uint64_t, Entry> entries_;
};

}  // namespace ui_components::markdown::highlight
