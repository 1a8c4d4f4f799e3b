/*
 * Highlights fenced code blocks and caches the results for the whole process. highlight_code finds
 * the language, asks for its grammar if that isn't loaded, then answers from the cache or runs the
 * highlighter and stores what it returns. The library's spans are copied into CodeRun values that
 * own their text, so cached results don't depend on the highlighter's state. The remaining
 * functions measure and wrap those runs and turn them into UI spans.
 */
#include "ui_components/markdown/highlight.hpp"

#include <algorithm>
#include <mutex>

#include <chan/channel.hpp>

#include "synhl/grammar/loader.hpp"
#include "synhl/grammar/seed.hpp"
#include "synhl/lang.hpp"
#include "synhl/syntax_state.hpp"
#include "text/utf8.hpp"
#include "ui/hash.hpp"

namespace ui_components::markdown::highlight {

namespace {

// One lock guards the cache and the other the highlighter's global palette. They are never held
// together, so there is no lock order to keep.
struct Shared {
  std::mutex cache_mutex;
  BlockCache cache;
  // Held across setting the highlighter's palette and highlighting with it.
  std::mutex palette_mutex;
};

// Made on first use and never destroyed (callers may run while the program
// ends).
Shared& shared() {
  static auto* s = new Shared();
  return *s;
}

std::optional<synhl::lang::Language> fence_language(std::string_view fence) {
  // The fence is tried as a language name first and then as a file extension, so "rs" is looked up
  // as "x.rs".
  if (auto l = synhl::lang::from_name(fence)) return l;
  return synhl::lang::from_path("x." + std::string(fence));
}

}  // namespace

std::uint64_t BlockCache::sip_key(std::string_view code, std::string_view fence, bool light) {
  ui::hash::SipHasher13 h;
  h.write_str(code);
  h.write_str(fence);
  h.write_u8(light ? 1 : 0);
  return h.finish();
}

std::shared_ptr<const HighlightedCode> BlockCache::find(std::string_view code, std::string_view fence,
                                                        bool light) const {
  const auto it = entries_.find(key_(code, fence, light));
  if (it == entries_.end()) return nullptr;
  const Entry& e = it->second;
  // Different blocks can share a hash, so the stored inputs are compared in full; otherwise a
  // collision would return another block's colours.
  if (e.light != light || e.code != code || e.fence != fence) return nullptr;
  return e.result;
}

void BlockCache::insert(std::string_view code, std::string_view fence, bool light,
                        std::shared_ptr<const HighlightedCode> result) {
  // A full cache is emptied at once instead of entry by entry. Results that callers still hold
  // stay alive through their shared_ptr.
  if (entries_.size() >= kLimit) entries_.clear();
  entries_.insert_or_assign(key_(code, fence, light),
                            Entry{std::string(code), std::string(fence), light, std::move(result)});
}

std::size_t BlockCache::size() const noexcept { return entries_.size(); }

std::shared_ptr<const HighlightedCode> highlight_code(std::string_view code, std::string_view fence,
                                                      bool light) {
  // A null result means there is nothing highlighted to show: no fence, an unknown language, or a
  // grammar that isn't loaded yet. In the last case a later call can succeed.
  if (fence.empty()) return nullptr;
  const auto language = fence_language(fence);
  if (!language) return nullptr;
  // The grammar system must be initialised before the is_loaded and request_load calls below, and
  // only once. The receiver ends with the lambda, so progress is seen by asking is_loaded again.
  static std::once_flag seeded;
  std::call_once(seeded, [] {
    auto [tx, rx] = chan::unbounded<synhl::grammar::GrammarStatus>();
    synhl::grammar::init(std::move(tx));
  });
  if (!synhl::grammar::is_loaded(*language)) {
    synhl::grammar::request_load(*language);
    return nullptr;
  }
  Shared& s = shared();
  {
    std::lock_guard palette(s.palette_mutex);
    synhl::highlight::set_dark(!light);
  }
  {
    std::lock_guard lock(s.cache_mutex);
    if (auto hit = s.cache.find(code, fence, light)) return hit;
  }
  auto result = std::make_shared<HighlightedCode>();
  {
    // The palette is set again because another thread may have switched it since the first time.
    // The lock stays held until the lines are coloured, so one block can't mix two themes.
    std::lock_guard palette(s.palette_mutex);
    synhl::highlight::set_dark(!light);
    synhl::highlight::SyntaxState state(*language);
    state.set_text(code);
    result->lines = run_lines(state.highlight_lines(0, count_lines(code)));
  }
  // The cache isn't locked while highlighting runs. Two threads can therefore miss on the same
  // block and both do the work; the later insert replaces the earlier one.
  std::lock_guard lock(s.cache_mutex);
  s.cache.insert(code, fence, light, result);
  return result;
}

CodeRun CodeRun::from_piece(const synhl::highlight::StyledSpan& piece) {
  CodeRun run{std::string(piece.text), std::nullopt, piece.style.bold, piece.style.italic,
              piece.style.underline};
  if (const auto& fg = piece.style.fg) {
    run.color = gfx::Color::rgb(fg->r / 255.0f, fg->g / 255.0f, fg->b / 255.0f);
  }
  return run;
}

ui::element::Span CodeRun::to_span(ui::FrameArena& arena) const {
  ui::element::Span span;
  span.text = arena.copy(text);
  span.fg = color;
  span.bold = bold;
  span.italic = italic;
  span.underline = underline;
  return span;
}

std::vector<std::vector<CodeRun>> run_lines(
    std::span<const std::vector<synhl::highlight::StyledSpan>> lines) {
  std::vector<std::vector<CodeRun>> out;
  out.reserve(lines.size());
  for (const auto& line : lines) {
    auto& runs = out.emplace_back();
    runs.reserve(line.size());
    for (const auto& piece : line) runs.push_back(CodeRun::from_piece(piece));
  }
  return out;
}

std::size_t widest_run(std::span<const CodeRun> runs, std::size_t minimum) {
  std::size_t widest = minimum;
  for (const CodeRun& r : runs) widest = std::max(widest, text::scalar_count(r.text));
  return widest;
}

std::vector<std::vector<CodeRun>> wrap_runs(std::span<const CodeRun> runs, std::size_t width) {
  // used never exceeds w, so w - used can't wrap around, and a width of at least 1 means each new
  // line takes some text.
  const std::size_t w = std::max<std::size_t>(width, 1);
  std::vector<std::vector<CodeRun>> lines(1);
  std::size_t used = 0;
  for (const CodeRun& run : runs) {
    std::string_view rest = run.text;
    while (!rest.empty()) {
      const std::size_t bytes = text::scalar_prefix(rest, w - used);
      const std::string_view piece = rest.substr(0, bytes);
      used += text::scalar_count(piece);
      rest.remove_prefix(bytes);
      lines.back().push_back({std::string(piece), run.color, run.bold, run.italic, run.underline});
      // A new line opens only when text remains, so text that ends exactly at the width leaves no
      // blank line behind. If another run follows a full line, its first piece is empty and the
      // rest starts the next line.
      if (used >= w && !rest.empty()) {
        lines.emplace_back();
        used = 0;
      }
    }
  }
  return lines;
}

std::size_t count_lines(std::string_view code) {
  const auto newlines = static_cast<std::size_t>(std::count(code.begin(), code.end(), '\n'));
  // A last line without a newline still counts: "a\nb" is 2, "a\n" is 1 and empty code is 0.
  return newlines + (!code.empty() && code.back() != '\n' ? 1 : 0);
}

std::size_t cached_blocks() {
  Shared& s = shared();
  std::lock_guard lock(s.cache_mutex);
  return s.cache.size();
}

}  // namespace ui_components::markdown::highlight
