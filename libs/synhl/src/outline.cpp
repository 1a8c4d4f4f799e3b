// The outline of a syntax state: its symbols query, and the line scanners
// used when the query has nothing to say.

#include <array>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "columns.hpp"
#include "synhl/grammar/loader.hpp"
#include "synhl/syntax_state.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace synhl::highlight {

namespace {

using lang::Language;

// Leaves the view untouched when the prefix is absent, so calls can be chained with || to try one
// after another.
bool drop_prefix(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

std::string_view identifier(std::string_view s) { return s.substr(0, detail::identifier_prefix(s)); }

std::uint64_t indent_of(std::string_view line) { return text::white_space_prefix(line); }

// Drops the visibility, `async`, `unsafe`, `extern "abi"` and the `const` of
// `const fn` in front of an item.
std::string_view skip_rust_modifiers(std::string_view s) {
  // Takes off one modifier per round until none is left: "pub(crate) async unsafe fn run()"
  // becomes "async unsafe fn run()", then "unsafe fn run()", then "fn run()".
  for (;;) {
    s = text::trim_start(s);
    if (drop_prefix(s, "pub ")) continue;
    if (s.starts_with("pub(")) {
      const std::size_t close = s.find(')', 4);
      // Without a closing parenthesis followed by a space the text is returned still starting with
      // "pub(", which matches no keyword, so the line yields no symbol.
      if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ' ') return s;
      s.remove_prefix(close + 2);
      continue;
    }
    if (drop_prefix(s, "async ") || drop_prefix(s, "unsafe ")) continue;
    if (drop_prefix(s, "extern ")) {
      s = text::trim_start(s);
      if (s.starts_with('"')) {
        const std::size_t second = s.find('"', 1);
        // The ABI string is optional. If its closing quote is missing, the text stays at the
        // opening quote and the next round returns it.
        if (second != std::string_view::npos) s = text::trim_start(s.substr(second + 1));
      }
      continue;
    }
    // Dropped only in front of "fn ", because in "const MAX: u32" the word is the item's own
    // keyword and has to survive for the table in rust_symbol.
    if (s.starts_with("const ") && s.substr(6).starts_with("fn ")) {
      s.remove_prefix(6);
      continue;
    }
    return s;
  }
}

std::optional<OutlineSymbol> rust_symbol(std::string_view line, std::uint64_t index) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> keywords{{
      {"fn ", "fn"},
      {"struct ", "struct"},
      {"enum ", "enum"},
      {"trait ", "trait"},
      {"impl ", "impl"},
      {"type ", "type"},
      {"const ", "const"},
      {"static ", "static"},
      {"mod ", "mod"},
      {"macro_rules! ", "macro"},
  }};
  std::string_view s = skip_rust_modifiers(line);
  for (const auto& [prefix, kind] : keywords) {
    if (!s.starts_with(prefix)) continue;
    const std::string_view name = identifier(text::trim_start(s.substr(prefix.size())));
    // A keyword without an identifier after it ends the search, since no other prefix in the table
    // can match the same text.
    if (name.empty()) return std::nullopt;
    return OutlineSymbol{std::string(name), std::string(kind), index, indent_of(line)};
  }
  return std::nullopt;
}

std::optional<OutlineSymbol> generic_symbol(std::string_view line, std::uint64_t index) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> keywords{{
      {"fn ", "fn"},
      {"function ", "fn"},
      {"class ", "class"},
      {"struct ", "struct"},
  }};
  const std::string_view s = text::trim_start(line);
  // The shortest keyword, "fn ", already takes three bytes.
  if (s.size() < 3) return std::nullopt;
  for (const auto& [prefix, kind] : keywords) {
    if (!s.starts_with(prefix)) continue;
    const std::string_view name = identifier(s.substr(prefix.size()));
    if (name.empty()) return std::nullopt;
    return OutlineSymbol{std::string(name), std::string(kind), index, line.size() - s.size()};
  }
  return std::nullopt;
}

std::string_view trim_end_hashes(std::string_view s) {
  while (s.ends_with('#')) s.remove_suffix(1);
  return s;
}

// A "# Title" heading's title and level, or nothing.
std::optional<std::pair<std::string_view, std::size_t>> hash_heading(std::string_view s) {
  std::size_t marks = 0;
  while (marks < s.size() && s[marks] == '#') ++marks;
  // A heading has one to six marks and something after them, so "#######" and a bare "##" are
  // refused.
  if (marks < 1 || marks > 6 || marks == s.size()) return std::nullopt;
  // White space must follow the marks, which keeps "#tag" from being read as a heading.
  if (text::white_space_prefix(s.substr(marks)) == 0) return std::nullopt;
  // Trims in three steps: " Title ##" becomes "Title ##", then "Title " without the closing marks,
  // then "Title". The outer trim removes the space that stood before those marks.
  const std::string_view title = text::trim(trim_end_hashes(text::trim(s.substr(marks))));
  if (title.empty()) return std::nullopt;
  return std::pair{title, marks};
}

// Also true for an empty string, so the caller checks the length first.
bool all_of_char(std::string_view s, char c) { return s.find_first_not_of(c) == std::string_view::npos; }

std::vector<OutlineSymbol> markdown_headings(std::span<const std::string> lines) {
  std::vector<OutlineSymbol> out;
  bool fenced = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::string_view s = text::trim_start(line);
    // A fence line switches the state and is never a heading itself. Lines inside are skipped, so
    // a "# comment" in a shell sample does not enter the outline.
    if (s.starts_with("```") || s.starts_with("~~~")) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    if (auto heading = hash_heading(s)) {
      out.push_back(
          {std::string(heading->first), fmt::format("h{}", heading->second), i, line.size() - s.size()});
      continue;
    }
    if (i == 0) continue;
    const std::string_view previous = text::trim(lines[i - 1]);
    const std::string_view underline = text::trim(line);
    // The text above an underline must not be blank, so a "---" after an empty line is a plain
    // rule. Fewer than three characters are not taken as an underline.
    if (previous.empty() || underline.size() < 3) continue;
    const char* kind = all_of_char(underline, '=') ? "h1" : all_of_char(underline, '-') ? "h2" : nullptr;
    // The heading is placed on the title's line, one above the underline that revealed it.
    if (kind) out.push_back({std::string(previous), kind, i - 1, indent_of(lines[i - 1])});
  }
  return out;
}

template <class Scan>
std::vector<OutlineSymbol> scan_each(std::span<const std::string> lines, Scan scan) {
  std::vector<OutlineSymbol> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto symbol = scan(lines[i], i)) out.push_back(std::move(*symbol));
  }
  return out;
}

// A query symbol's name: the first line of its trimmed text, trailing "#"
// dropped.
std::string_view symbol_name(std::string_view text) {
  std::string_view s = text::trim(trim_end_hashes(text::trim(text)));
  // A captured node can span several lines, as a heading with its underline does: "Title\n====="
  // is cut to "Title". A carriage return before the break goes too.
  if (const std::size_t nl = s.find('\n'); nl != std::string_view::npos) {
    s = s.substr(0, nl);
    if (s.ends_with('\r')) s.remove_suffix(1);
  }
  return text::trim(s);
}

// Mixes in all four fields one after another, so symbols that differ only in line or column
// normally land apart.
struct SymbolHash {
  std::size_t operator()(const OutlineSymbol& s) const noexcept {
    std::size_t h = std::hash<std::string>{}(s.name);
    for (std::size_t v : {std::hash<std::string>{}(s.kind), std::hash<std::uint64_t>{}(s.line),
                          std::hash<std::uint64_t>{}(s.column)})
      h = h * 31 + v;
    return h;
  }
};

}  // namespace

// Prefers the symbols query and falls back to the line scanners if there is no tree or query, or
// if the query yields no usable symbol.
std::vector<OutlineSymbol> SyntaxState::symbols(std::span<const std::string> lines) const {
  std::vector<OutlineSymbol> out;
  if (tree_ && symbol_query_) {
    std::string joined;
    // Nodes hold byte offsets, so without a stored source the text is rebuilt from `lines`, which
    // must then be the text the tree was parsed from, with one '\n' between lines.
    if (source_.empty()) {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined.push_back('\n');
        joined += lines[i];
      }
    }
    const std::string_view text = source_.empty() ? std::string_view(joined) : std::string_view(source_);
    // Several patterns can capture the same node. The set drops exact repeats, while the vector
    // keeps the order in which symbols were first found.
    std::unordered_set<OutlineSymbol, SymbolHash> seen;
    ts::QueryCursor cursor;
    cursor.exec(*symbol_query_, tree_->root(), text);
    while (auto match = cursor.next_match()) {
      for (std::uint16_t i = 0; i < match->capture_count; ++i) {
        const TSQueryCapture& capture = match->captures[i];
        const std::string_view capture_name = symbol_query_->capture_name(capture.index);
        if (!capture_name.starts_with("symbol.")) continue;
        const std::string_view node_text = ts::node_text(capture.node, text);
        if (!text::valid(node_text)) continue;
        const std::string_view name = symbol_name(node_text);
        if (name.empty()) continue;
        const TSPoint at = ts::Node::of(capture.node)->start_point();
        // The 7 is the length of "symbol.", so "symbol.class" gives the kind "class".
        OutlineSymbol symbol{std::string(name), std::string(capture_name.substr(7)), at.row,
                             detail::char_column(lines, at.row, at.column)};
        if (seen.insert(symbol).second) out.push_back(std::move(symbol));
      }
    }
    if (!out.empty()) return out;
  }
  return fallback_symbols(mode_, lines);
}

// Rust and Markdown have scanners of their own, used whether or not their grammar is loaded.
std::vector<OutlineSymbol> fallback_symbols(Language language, std::span<const std::string> lines) {
  switch (language) {
    case Language::Rust:
      return scan_each(lines, rust_symbol);
    case Language::Markdown:
      return markdown_headings(lines);
    default:
      // With the grammar loaded, the generic keyword guess is skipped and the outline stays empty;
      // the scan only fills in while no grammar is available.
      if (grammar::is_loaded(language)) return {};
      return scan_each(lines, generic_symbol);
  }
}

std::optional<lang::Language> language_for_path(std::string_view path) noexcept {
  return lang::from_path(path);
}

}  // namespace synhl::highlight
