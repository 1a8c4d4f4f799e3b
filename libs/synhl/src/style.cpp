/*
 * Maps capture names to text styles and priorities, and cuts a line into styled spans. Both
 * lookups try the full name first, then the part before the first dot, and then fall back to a
 * default. Colours are stored as light and dark pairs, and one shared flag, set by set_dark, picks
 * the value at the moment of the lookup. Styles already handed out keep their colours, so they
 * must be looked up again after a switch.
 */
#include "synhl/style.hpp"

#include <atomic>

#include "sweep.hpp"

namespace synhl::highlight {

namespace {

// Dark until set_dark says otherwise. Relaxed access is enough because the flag does not guard any
// other data.
std::atomic<bool> g_dark{true};

// A palette colour: its light and its dark value.
struct Pair {
  Rgb light, dark;
  Rgb get() const noexcept { return g_dark.load(std::memory_order_relaxed) ? dark : light; }
};

// Takes 0xRRGGBB; the casts keep the low eight bits of each shift, so 0x2e7de9 becomes 0x2e, 0x7d
// and 0xe9.
constexpr Rgb hex(std::uint32_t v) {
  return Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
             static_cast<std::uint8_t>(v)};
}

constexpr Pair kPlain{hex(0x343b58), hex(0xc0caf5)};
constexpr Pair kRed{hex(0xf52a65), hex(0xf7768e)};
constexpr Pair kBlue{hex(0x2e7de9), hex(0x7aa2f7)};
constexpr Pair kCyan{hex(0x007197), hex(0x7dcfff)};
constexpr Pair kOrange{hex(0xb15c00), hex(0xff9e64)};
constexpr Pair kGreen{hex(0x587539), hex(0x9ece6a)};
constexpr Pair kGrey{hex(0x9699a3), hex(0x4a5270)};
constexpr Pair kPurple{hex(0x9854f1), hex(0xbb9af7)};
constexpr Pair kYellow{hex(0x8c6c3e), hex(0xe0af68)};
constexpr Pair kBlockBg{hex(0xe1e2e7), hex(0x0b0e16)};
constexpr Pair kInlineBg{hex(0xe1e2e7), hex(0x10131d)};

// Separate bits, so one row can combine several flags.
enum Flag : std::uint8_t { kNone = 0, kBold = 1, kItalic = 2, kUnderline = 4 };

struct StyleRow {
  std::string_view name;
  // Points to the pair and not to a finished colour, which leaves the choice of light or dark to
  // capture_style. Null leaves that colour of the style unset.
  const Pair* fg;
  const Pair* bg;
  std::uint8_t flags;
};

// These names match only in full. text.title.x misses here, and its first part, text, has no row
// below, so it gets the default style.
constexpr StyleRow kFullStyles[] = {
    {"text.uri", &kBlue, nullptr, kUnderline},      {"diff.plus", &kGreen, nullptr, kNone},
    {"diff.minus", &kRed, nullptr, kNone},          {"text.title", &kYellow, nullptr, kBold},
    {"text.strong", nullptr, nullptr, kBold},       {"text.literal", &kOrange, nullptr, kNone},
    {"text.emphasis", nullptr, nullptr, kItalic},   {"text.reference", &kBlue, nullptr, kNone},
    {"markup.raw.block", &kCyan, &kBlockBg, kNone}, {"markup.raw.inline", &kOrange, &kInlineBg, kNone},
};

constexpr StyleRow kPartStyles[] = {
    {"tag", &kRed, nullptr, kNone},          {"type", &kYellow, nullptr, kNone},
    {"attribute", &kYellow, nullptr, kNone}, {"float", &kOrange, nullptr, kNone},
    {"number", &kOrange, nullptr, kNone},    {"boolean", &kOrange, nullptr, kNone},
    {"constant", &kOrange, nullptr, kNone},  {"label", &kPurple, nullptr, kNone},
    {"keyword", &kPurple, nullptr, kNone},   {"field", &kCyan, nullptr, kNone},
    {"operator", &kCyan, nullptr, kNone},    {"property", &kCyan, nullptr, kNone},
    {"constructor", &kCyan, nullptr, kNone}, {"method", &kBlue, nullptr, kNone},
    {"module", &kBlue, nullptr, kNone},      {"special", &kBlue, nullptr, kNone},
    {"function", &kBlue, nullptr, kNone},    {"namespace", &kBlue, nullptr, kNone},
    {"string", &kGreen, nullptr, kNone},     {"variable", &kPlain, nullptr, kNone},
    {"comment", &kGrey, nullptr, kItalic},   {"punctuation", &kGrey, nullptr, kNone},
};

struct PriorityRow {
  std::string_view name;
  std::uint8_t priority;
};

constexpr PriorityRow kFullPriorities[] = {
    {"none", 0},           {"diff.plus", 95},        {"diff.minus", 95},
    {"text.title", 90},    {"markup.raw.block", 85}, {"markup.raw.inline", 85},
    {"text.uri", 80},      {"text.strong", 80},      {"text.literal", 80},
    {"text.emphasis", 80}, {"text.reference", 80},
};

// Names with a style but no row here, such as label or namespace, get the default priority.
constexpr PriorityRow kPartPriorities[] = {
    {"string", 100},  {"comment", 100},    {"type", 90},        {"method", 90},   {"keyword", 90},
    {"function", 90}, {"constructor", 90}, {"float", 80},       {"number", 80},   {"boolean", 80},
    {"constant", 80}, {"tag", 70},         {"field", 70},       {"property", 70}, {"attribute", 70},
    {"special", 60},  {"operator", 60},    {"punctuation", 60}, {"variable", 10},
};

// Without a dot, find returns npos and the whole name is kept.
std::string_view first_part(std::string_view name) noexcept { return name.substr(0, name.find('.')); }

template <class Row, std::size_t N>
const Row* find(const Row (&rows)[N], std::string_view name) noexcept {
  for (const Row& row : rows) {
    // The first match wins, so a name repeated further down a table would have no effect.
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace

// function.macro is not among the full names and takes the style of function. An unknown name
// gives a style with nothing set.
TextStyle capture_style(std::string_view name) noexcept {
  const StyleRow* row = find(kFullStyles, name);
  if (!row) row = find(kPartStyles, first_part(name));
  if (!row) return {};
  TextStyle style;
  if (row->fg) style.fg = row->fg->get();
  if (row->bg) style.bg = row->bg->get();
  style.bold = (row->flags & kBold) != 0;
  style.italic = (row->flags & kItalic) != 0;
  style.underline = (row->flags & kUnderline) != 0;
  return style;
}

std::uint8_t capture_priority(std::string_view name) noexcept {
  const PriorityRow* row = find(kFullPriorities, name);
  if (!row) row = find(kPartPriorities, first_part(name));
  // The default of 20 ranks unknown names above variable (10) and none (0), but below the other
  // rows.
  return row ? row->priority : 20;
}

void set_dark(bool dark) noexcept { g_dark.store(dark, std::memory_order_relaxed); }
bool is_dark() noexcept { return g_dark.load(std::memory_order_relaxed); }

Rgb plain_fg() noexcept { return kPlain.get(); }
Rgb red() noexcept { return kRed.get(); }
Rgb blue() noexcept { return kBlue.get(); }
Rgb cyan() noexcept { return kCyan.get(); }
Rgb orange() noexcept { return kOrange.get(); }
Rgb green() noexcept { return kGreen.get(); }
Rgb grey() noexcept { return kGrey.get(); }
Rgb purple() noexcept { return kPurple.get(); }
Rgb yellow() noexcept { return kYellow.get(); }
Rgb block_bg() noexcept { return kBlockBg.get(); }
Rgb inline_bg() noexcept { return kInlineBg.get(); }

// The sweep reports pieces as offsets into the line: a piece from 3 to 7 becomes the four bytes at
// 3. A piece without a winning candidate is kept with the default style, so its text is not lost.
std::vector<StyledSpan> resolve_line(std::string_view line, std::span<const CandidateSpan> candidates) {
  std::vector<StyledSpan> spans;
  detail::sweep(
      line, candidates, [&](std::size_t n) { spans.reserve(n); },
      [&](std::uint64_t a, std::uint64_t b, const CandidateSpan* winner) {
        spans.push_back({line.substr(a, b - a), winner ? winner->style : TextStyle{}});
      });
  return spans;
}

}  // namespace synhl::highlight
