/*
 * Keeps one document's text, line index and syntax tree in step for a single language. The
 * constructor either installs the parser and queries of a loaded grammar or requests a load, after
 * which try_install_grammar has to be called to pick it up. Text enters whole through set_text or
 * as a splice through apply_edit; both rebuild the line index and, once a parser exists, the tree
 * and the error flag. The line lookups read that index, so it must be rebuilt whenever the source
 * changes. Time is read through a process-wide replaceable clock.
 */
#include "synhl/syntax_state.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "highlight_clock.hpp"
#include "json/text.hpp"
#include "log.hpp"
#include "synhl/grammar/load.hpp"
#include "synhl/grammar/loader.hpp"
#include "synhl/grammar/queries.hpp"

namespace synhl::highlight {

namespace {

std::chrono::steady_clock::time_point steady_now() noexcept { return std::chrono::steady_clock::now(); }

std::atomic<Clock> g_clock{&steady_now};

constexpr std::string_view kParseError = "syntax tree contains errors";

// The start of the character holding byte `at` of `text` (at most its size).
std::size_t char_start(std::string_view text, std::size_t at) noexcept {
  // An offset equal to the size is returned unchanged, since no byte there can be tested. In a
  // text starting with a two-byte character, offset 1 moves back to 0.
  at = std::min(at, text.size());
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

// Returns the clock that was in force, so a caller can put it back; null selects the steady clock,
// which keeps g_clock callable.
Clock set_clock(Clock clock) noexcept { return g_clock.exchange(clock ? clock : &steady_now); }

std::chrono::steady_clock::time_point now() noexcept { return g_clock.load()(); }

// The result is never empty: "" gives {0}, and "a\n" gives {0, 2}, the last entry being an empty
// line.
std::vector<std::uint64_t> line_starts(std::string_view text, std::size_t reserve) {
  std::vector<std::uint64_t> starts;
  starts.reserve(std::max<std::size_t>(reserve, 1));
  starts.push_back(0);
  for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
    starts.push_back(i + 1);
  }
  return starts;
}

void log_slow_parse(lang::Language mode, std::uint64_t bytes, std::uint64_t lines,
                    std::chrono::nanoseconds elapsed, bool parsed_tree) {
  // Exactly 100 ms is logged; the logged figure drops fractions, so 100.9 ms reads "100ms".
  if (elapsed < std::chrono::milliseconds(100)) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  synhl::detail::log_record_in("synhl::highlight", loglib::LogLevel::Warn, "log_slow_parse",
                               "slow syntax parse",
                               loglib::Object{{"mode.name", std::string(lang::name(mode))},
                                              {"bytes", fmt::format("{}", bytes)},
                                              {"lines", fmt::format("{}", lines)},
                                              {"elapsed", fmt::format("{}ms", ms)},
                                              {"parsed_tree", parsed_tree ? "true" : "false"}});
}

// Hands out a reference to the one shared map, so a second call while borrowed_ is set aborts
// rather than let two users change it together.
std::unordered_map<lang::Language, InjectionLayer>& SyntaxState::Layers::borrow() {
  if (borrowed_) {
    std::fputs("synhl: injection layers borrowed twice\n", stderr);
    std::abort();
  }
  borrowed_ = true;
  return map_;
}

SyntaxState::SyntaxState(std::optional<lang::Language> language)
    : mode_(language.value_or(lang::Language::Plain)) {
  if (!lang::has_grammar(mode_)) return;
  if (!grammar::loaded_grammar(mode_)) {
    grammar::request_load(mode_);
    return;
  }
  install_grammar();
}

void SyntaxState::install_grammar() {
  auto ready = grammar::loaded_grammar(mode_);
  if (!ready) return;
  const std::string_view name = lang::name(mode_);
  auto parser = grammar::make_parser(name, ready->language);
  if (!parser) return;
  parser_ = std::move(parser);
  // The order here must match grammar::kQueryKinds, because the loop pairs field, kind and query
  // text by index alone.
  std::optional<ts::Query>* fields[] = {&highlight_query_, &textobject_query_, &symbol_query_,
                                        &locals_query_,    &injection_query_,  &indent_query_};
  for (std::size_t i = 0; i < grammar::kQueryKinds.size(); ++i) {
    const auto& text = ready->queries.at(i);
    fields[i]->reset();
    if (text) *fields[i] = grammar::compile_query(name, ready->language, *text);
  }
}

void SyntaxState::update_parse_error() {
  if (tree_ && ts_node_has_error(tree_->root_node())) {
    parse_error_ = std::string(kParseError);
  } else {
    parse_error_.reset();
  }
}

// Parses from scratch, without the old tree. A language without a grammar keeps no text at all,
// while one still waiting for its parser keeps text and line index.
void SyntaxState::set_text(std::string_view text) {
  const auto start = now();
  if (!lang::has_grammar(mode_)) {
    clear();
    return;
  }
  source_.assign(text);
  line_starts_ = highlight::line_starts(source_);
  if (parser_) {
    tree_.reset();
    tree_ = parser_->parse(source_);
    update_parse_error();
  }
  log_slow_parse(mode_, source_.size(), line_starts_.size(), now() - start, parser_.has_value());
}

void SyntaxState::apply_edit(const TSInputEdit& edit, std::string_view replacement) {
  if (!lang::has_grammar(mode_)) return;
  if (source_.empty() && !tree_) return;
  const std::size_t from = char_start(source_, edit.start_byte);
  // The max keeps `to - from` from wrapping below zero when the edit's old end lies before its
  // start.
  const std::size_t to = std::max(from, char_start(source_, edit.old_end_byte));
  source_.replace(from, to - from, replacement);
  line_starts_ = highlight::line_starts(source_);
  if (!parser_) return;
  std::optional<ts::Tree> old = std::move(tree_);
  // A moved-from optional still holds a value, so it is emptied explicitly.
  tree_.reset();
  if (old) {
    TSInputEdit e = edit;
    e.start_byte = static_cast<std::uint32_t>(from);
    e.old_end_byte = static_cast<std::uint32_t>(to);
    // Recomputed because `from` may have moved back to a character start; the old tree must
    // describe the splice actually made before the parser reuses it.
    e.new_end_byte = static_cast<std::uint32_t>(from + replacement.size());
    old->edit(e);
  }
  tree_ = parser_->parse(source_, old ? &*old : nullptr);
  update_parse_error();
}

void SyntaxState::clear() {
  tree_.reset();
  source_.clear();
  // Empty text still counts as one line, starting at 0. Parser and queries stay installed.
  line_starts_.assign(1, 0);
  parse_error_.reset();
}

// True only when this call installed the parser. Text already held is not parsed here; the next
// set_text or apply_edit builds the tree.
bool SyntaxState::try_install_grammar() {
  if (parser_ || !lang::has_grammar(mode_)) return false;
  install_grammar();
  return parser_.has_value();
}

std::string_view SyntaxState::line_text(std::uint64_t line) const noexcept {
  if (line >= line_starts_.size()) return {};
  const std::uint64_t start = line_starts_[line];
  const std::uint64_t end = line + 1 < line_starts_.size() ? line_starts_[line + 1] - 1 : source_.size();
  return std::string_view(source_).substr(start, end - start);
}

std::uint64_t SyntaxState::line_of(std::uint64_t offset) const noexcept {
  const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  return static_cast<std::uint64_t>(it - line_starts_.begin()) - 1;
}

std::string SyntaxState::debug_string() const {
  auto flag = [](bool b) { return b ? "true" : "false"; };
  std::string error = "None";
  if (parse_error_) {
    error = "Some(";
    json::append_quoted(error, *parse_error_);
    error += ")";
  }
  return fmt::format(
      "SyntaxState {{ mode: {}, has_parser: {}, has_tree: {}, has_highlight_query: {}, has_textobject_query: "
      "{}, "
      "has_symbol_query: {}, has_locals_query: {}, has_injection_query: {}, has_indent_query: {}, "
      "source_len: {}, "
      "parse_error: {} }}",
      lang::debug_name(mode_), flag(parser_.has_value()), flag(tree_.has_value()),
      flag(highlight_query_.has_value()), flag(textobject_query_.has_value()),
      flag(symbol_query_.has_value()), flag(locals_query_.has_value()), flag(injection_query_.has_value()),
      flag(indent_query_.has_value()), source_.size(), error);
}

}  // namespace synhl::highlight
