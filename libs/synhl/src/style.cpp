#include "synhl/style.hpp"

#include <algorithm>
#include <atomic>
#include <queue>

namespace synhl::highlight {

namespace {

std::atomic<bool> g_dark{true};

// A palette colour: its light and its dark value.
struct Pair {
  Rgb light, dark;
  Rgb get() const noexcept { return g_dark.load(std::memory_order_relaxed) ? dark : light; }
};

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

enum Flag : std::uint8_t { kNone = 0, kBold = 1, kItalic = 2, kUnderline = 4 };

struct StyleRow {
  std::string_view name;
  const Pair* fg;
  const Pair* bg;
  std::uint8_t flags;
};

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

constexpr PriorityRow kPartPriorities[] = {
    {"string", 100},  {"comment", 100},    {"type", 90},        {"method", 90},   {"keyword", 90},
    {"function", 90}, {"constructor", 90}, {"float", 80},       {"number", 80},   {"boolean", 80},
    {"constant", 80}, {"tag", 70},         {"field", 70},       {"property", 70}, {"attribute", 70},
    {"special", 60},  {"operator", 60},    {"punctuation", 60}, {"variable", 10},
};

std::string_view first_part(std::string_view name) noexcept { return name.substr(0, name.find('.')); }

template <class Row, std::size_t N>
const Row* find(const Row (&rows)[N], std::string_view name) noexcept {
  for (const Row& row : rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Moves `at` back to the start of the character holding it.
std::uint64_t char_start(std::string_view line, std::uint64_t at) noexcept {
  while (at > 0 && at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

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

std::vector<StyledSpan> resolve_line(std::string_view line, std::span<const CandidateSpan> candidates) {
  const std::uint64_t len = line.size();
  // The kept candidates with their ends on character starts, in order.
  struct Kept {
    std::uint64_t start, end;
    std::uint8_t priority;
    std::uint32_t index;
  };
  std::vector<Kept> kept;
  kept.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const CandidateSpan& c = candidates[i];
    if (c.start >= c.end || c.end > len) continue;
    const std::uint64_t s = char_start(line, c.start), e = char_start(line, c.end);
    if (s < e) kept.push_back({s, e, c.priority, static_cast<std::uint32_t>(i)});
  }
  std::vector<std::uint64_t> cuts;
  cuts.reserve(2 * kept.size() + 2);
  cuts.push_back(0);
  cuts.push_back(len);
  for (const Kept& k : kept) {
    cuts.push_back(k.start);
    cuts.push_back(k.end);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  // Sweep: candidates enter at their start in start order; the strongest
  // still open (ending past the piece's start) covers the piece.
  std::vector<std::uint32_t> by_start(kept.size());
  for (std::uint32_t i = 0; i < by_start.size(); ++i) by_start[i] = i;
  std::sort(by_start.begin(), by_start.end(),
            [&](std::uint32_t a, std::uint32_t b) { return kept[a].start < kept[b].start; });
  auto weaker = [&](std::uint32_t a, std::uint32_t b) {
    if (kept[a].priority != kept[b].priority) return kept[a].priority < kept[b].priority;
    return kept[a].index < kept[b].index;
  };
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, decltype(weaker)> open(weaker);
  std::vector<StyledSpan> spans;
  spans.reserve(cuts.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const std::uint64_t a = cuts[i], b = cuts[i + 1];
    while (next < by_start.size() && kept[by_start[next]].start <= a) open.push(by_start[next++]);
    while (!open.empty() && kept[open.top()].end <= a) open.pop();
    TextStyle style;
    if (!open.empty()) style = candidates[kept[open.top()].index].style;
    spans.push_back({line.substr(a, b - a), style});
  }
  return spans;
}

}  // namespace synhl::highlight
