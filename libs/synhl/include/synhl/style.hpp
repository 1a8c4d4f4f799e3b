#pragma once
// Capture styles: the colour and face of the text a highlight capture name
// ("keyword", "string.special", "markup.raw.block") covers, the priority that
// decides between overlapping captures, and the last step of highlighting a
// line, which cuts the line into a gap-free row of styled pieces.
//
// Names are looked up whole first, then by their first dotted part (the
// bytes before the first "."; empty for ".x"), byte for byte and
// case-sensitive. A name neither lookup knows is unstyled with priority 20.
//
// The theme is one process-wide flag, dark at start, read afresh by every
// `capture_style`: a style already computed keeps the colours it got.
//
// `resolve_line` drops candidates that are empty or end past the line (whole,
// not clipped), cuts the line at 0, its length and every candidate's ends,
// and gives each piece the style of the covering candidate of highest
// priority, the later one among equals; an uncovered piece is unstyled. A cut
// inside a multi-byte character (only a faulty grammar makes one) moves to
// that character's start. An empty line gives no piece.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace synhl::highlight {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

struct TextStyle {
  std::optional<Rgb> fg;
  std::optional<Rgb> bg;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  friend constexpr bool operator==(const TextStyle&, const TextStyle&) = default;
};

// One capture's claim on the bytes [start, end) of a line.
struct CandidateSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint8_t priority = 0;
  TextStyle style;
};

// One styled piece of a line; `text` views the highlighted text.
struct StyledSpan {
  std::string_view text;
  TextStyle style;
};

// The style of a capture name in the current theme.
TextStyle capture_style(std::string_view name) noexcept;
// The priority of a capture name, 0 to 100.
std::uint8_t capture_priority(std::string_view name) noexcept;

// Selects the dark (true) or light (false) theme for every later lookup.
void set_dark(bool dark) noexcept;
// The same setting under its other name.
inline void set_dark_palette(bool dark) noexcept { set_dark(dark); }
bool is_dark() noexcept;

// The eleven palette colours in the current theme.
Rgb plain_fg() noexcept;
Rgb red() noexcept;
Rgb blue() noexcept;
Rgb cyan() noexcept;
Rgb orange() noexcept;
Rgb green() noexcept;
Rgb grey() noexcept;
Rgb purple() noexcept;
Rgb yellow() noexcept;
Rgb block_bg() noexcept;
Rgb inline_bg() noexcept;

// The pieces of `line` under `candidates` (in the order they were found).
std::vector<StyledSpan> resolve_line(std::string_view line, std::span<const CandidateSpan> candidates);

}  // namespace synhl::highlight
