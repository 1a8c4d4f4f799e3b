#pragma once
// The syntax state of one text: the text, where each of its lines starts, the
// parser and syntax tree of its language, the six compiled queries of that
// language's grammar and the parsers of languages injected into the text.
// Highlighting and the editor queries (locals, symbols, text objects,
// brackets, indentation) read the tree and the queries through it.
//
// Lines: entry 0 of the line table is 0, and after every line feed at offset
// i the table holds i + 1, so n line feeds make n + 1 lines, the empty text is
// the one line [0] and a text ending in a line feed ends with an empty line.
// A line never holds its line feed; a carriage return before it stays.
//
// Grammars load in the background. A state made before its language's
// grammar is loaded asks for the load and has no parser: it keeps its text
// and lines, and highlighting gives plain lines, until `try_install_grammar`
// finds the grammar. A grammar-less language (JsonLines, Csv, Tsv, Log,
// Plain) never gets a parser and keeps no text at all. A query that is
// missing or does not compile is absent alone (the compiler logs it). A tree
// with syntax errors is kept and used; `parse_error` says so.
//
// Highlighting a range of lines: the highlights query over the tree gives
// candidate spans per line (a capture over several lines gives one on each);
// in Markdown every line is also parsed alone with the inline markdown
// grammar; each line is then resolved (synhl/style.hpp). Regions the
// injections query marks as another language (one level deep; a template
// string's substitutions as JavaScript) are highlighted in that language,
// shorter regions over longer ones, and their captures win inside the
// region while uncovered bytes keep the host's spans. In Markdown the lines
// between code fences are highlighted in the opening fence's language and
// lose the host's spans. Without tree or highlights query every line is one
// unstyled span. An injected or fenced language whose grammar is not loaded
// keeps the host's spans and asks for the load on every call. A call stops
// matching 250 ms after it began (a query can make tree-sitter's cursor slow):
// what it has not reached keeps the spans it had before that pass, unstyled
// in the host pass. A call of 10 ms or more is logged.
//
// A state is used by one thread at a time; it may move between threads.
// Nothing here fails: what cannot be done leaves the state as it was.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "synhl/editor.hpp"
#include "synhl/lang.hpp"
#include "synhl/style.hpp"
#include "synhl/ts.hpp"

namespace synhl::highlight {

// The parser and highlights query of one injected language.
struct InjectionLayer {
  ts::Parser parser;
  ts::Query highlight_query;
};

class SyntaxState {
 public:
  // A state for `language` (Plain when absent). A language with a grammar
  // installs it when it is loaded and otherwise requests its load.
  explicit SyntaxState(std::optional<lang::Language> language = std::nullopt);

  SyntaxState(SyntaxState&&) noexcept = default;
  SyntaxState& operator=(SyntaxState&&) noexcept = default;

  // Replaces the text and parses it from scratch (a grammar-less state keeps
  // nothing). A parse of 100 ms or more is logged.
  void set_text(std::string_view text);

  // Replaces the bytes [edit.start_byte, edit.old_end_byte) by `replacement`
  // and reparses incrementally. Does nothing on a grammar-less state and on a
  // state that has neither text nor tree. An edit range outside the text or
  // not on character boundaries is clamped to the text and moved back to
  // character starts; its points are then taken as given.
  void apply_edit(const TSInputEdit& edit, std::string_view replacement);

  // Forgets the text and the tree; the parser, queries and layers stay.
  void clear();

  // Installs the grammar of a state that has no parser once it is loaded;
  // true when this call installed a parser. Requests no load and does not
  // parse: the tree comes with the next `set_text`.
  bool try_install_grammar();

  // Styled pieces of the lines [first, first + count) that exist, one list
  // per line; the spans view `source()` and stay valid while the text does.
  std::vector<std::vector<StyledSpan>> highlight_lines(std::uint64_t first, std::uint64_t count) const;

  // Editor queries (synhl/editor.hpp). All read the state only; without the
  // tree or the query they need they give an empty list or nothing.

  // Definitions of the locals query ("local.definition.<kind>" captures;
  // "local.definition.import" left out), in match order, a definition at the
  // same position as the one before it dropped. Nothing for an empty text.
  std::vector<LocalDefinition> local_definitions() const;
  // The definitions whose text is exactly `name`.
  std::vector<LocalSite> definitions_of(std::string_view name) const;
  // The "local.reference<kind>" captures whose text is exactly `name`.
  std::vector<LocalSite> references_of(std::string_view name) const;
  // The last variable definition of `name` (kind "variable" or
  // "variable.<...>") at or before the line and column (characters); on equal
  // positions the later one.
  std::optional<LocalSite> variable_definition_at(std::string_view name, std::uint64_t line,
                                                  std::uint64_t column) const;

  // The outline: the symbols query's "symbol.<kind>" captures (named after
  // the first line of their trimmed text, trailing "#" dropped; repeats
  // dropped), or when it yields none `fallback_symbols` over `lines`. The
  // query reads the state's text, or `lines` joined with line feeds when the
  // state has none; columns count characters of `lines`.
  std::vector<OutlineSymbol> symbols(std::span<const std::string> lines) const;

  // The smallest capture of the textobjects query named in `captures` whose
  // range holds `position` (both ends count); the earliest of equal length.
  // The query's text predicates read `text`.
  std::optional<ByteRange> textobject_range(std::string_view text, std::uint64_t position,
                                            std::span<const std::string_view> captures) const;
  // The next larger named node around the selection [start, end].
  std::optional<ByteRange> expand_selection(std::uint64_t start, std::uint64_t end) const;
  // The named child inside the selection that holds `cursor`, else the last
  // one that ends at or before it.
  std::optional<ByteRange> shrink_selection(std::uint64_t start, std::uint64_t end,
                                            std::uint64_t cursor) const;
  // The next (or previous) named sibling of the selected node or of its
  // nearest ancestor that has one; backward without a previous sibling, the
  // nearest ancestor with a different range.
  std::optional<ByteRange> select_sibling(std::uint64_t start, std::uint64_t end, bool forward) const;
  // The nearest node at or around `position` (or the position before it, when
  // no named node is there) whose kind belongs to `category`.
  std::optional<ByteRange> enclosing_node(std::uint64_t position, NodeCategory category) const;
  // The node to move (the selected node, or from a bare cursor the nearest
  // swap unit with a named sibling, else the outermost node with one) and
  // the named sibling to exchange it with.
  std::optional<std::pair<ByteRange, ByteRange>> swap_target(std::uint64_t start, std::uint64_t end,
                                                             bool forward) const;
  // The partner of the bracket at `position`, or with `enclosing` the
  // closing bracket around it, for the first fitting pair of `pairs`. Scans
  // of siblings stop after 16.
  std::optional<std::uint64_t> matching_bracket(std::uint64_t position, std::span<const BracketPair> pairs,
                                                bool enclosing) const;
  // The number of "indent" captures of the indents query whose node holds
  // `position` (clamped to the text; a node's end byte is outside it); 0 for
  // an empty text; nothing without an "indent" capture.
  std::optional<std::uint64_t> indent_level(std::uint64_t position) const;
  // Whether a node at `position` or one of its ancestors is a string, a
  // comment or a character literal (kinds compared in ASCII lower case).
  bool in_string_or_comment(std::uint64_t position) const;
  // The first and last rows of the root's children of kind `kind` that span
  // more than one line, in order. Timed by a trace "perf span".
  std::vector<std::pair<std::uint64_t, std::uint64_t>> top_level_node_line_ranges(
      std::string_view kind) const;

  lang::Language mode() const noexcept { return mode_; }
  bool has_parser() const noexcept { return parser_.has_value(); }
  const ts::Tree* tree() const noexcept { return tree_ ? &*tree_ : nullptr; }
  const ts::Query* highlight_query() const noexcept { return query(highlight_query_); }
  const ts::Query* textobject_query() const noexcept { return query(textobject_query_); }
  const ts::Query* symbol_query() const noexcept { return query(symbol_query_); }
  const ts::Query* locals_query() const noexcept { return query(locals_query_); }
  const ts::Query* injection_query() const noexcept { return query(injection_query_); }
  const ts::Query* indent_query() const noexcept { return query(indent_query_); }
  std::string_view source() const noexcept { return source_; }
  std::span<const std::uint64_t> line_starts() const noexcept { return line_starts_; }
  // "syntax tree contains errors" when the tree's root contains an error.
  const std::optional<std::string>& parse_error() const noexcept { return parse_error_; }

  // The number of lines (at least 1).
  std::uint64_t line_count() const noexcept { return line_starts_.size(); }
  // Line `line`'s text without its line feed; empty past the last line.
  std::string_view line_text(std::uint64_t line) const noexcept;
  // The line holding byte `offset`: the last line starting at or before it.
  std::uint64_t line_of(std::uint64_t offset) const noexcept;

  // "SyntaxState { mode: Rust, has_parser: true, ..., source_len: 12,
  // parse_error: None }" (the line table, tree and layers are not shown).
  std::string debug_string() const;

 private:
  static const ts::Query* query(const std::optional<ts::Query>& q) noexcept { return q ? &*q : nullptr; }
  void install_grammar();
  void update_parse_error();

  // The layers of injected languages, taken by one user at a time.
  class Layers {
   public:
    // Marks the layers as taken; a second take before `release` stops the
    // program.
    std::unordered_map<lang::Language, InjectionLayer>& borrow();
    void release() noexcept { borrowed_ = false; }

   private:
    std::unordered_map<lang::Language, InjectionLayer> map_;
    bool borrowed_ = false;
  };

  // Highlighting (highlight.cpp).
  friend class Highlighter;

  lang::Language mode_;
  std::optional<ts::Parser> parser_;
  std::optional<ts::Tree> tree_;
  std::optional<ts::Query> highlight_query_;
  std::optional<ts::Query> textobject_query_;
  std::optional<ts::Query> symbol_query_;
  std::optional<ts::Query> locals_query_;
  std::optional<ts::Query> injection_query_;
  std::optional<ts::Query> indent_query_;
  std::string source_;
  std::vector<std::uint64_t> line_starts_{0};
  std::optional<std::string> parse_error_;
  mutable Layers injection_layers_;
};

// The line table of `text` (see above); `reserve` entries are reserved.
std::vector<std::uint64_t> line_starts(std::string_view text, std::size_t reserve = 0);

// Logs "slow syntax parse" (warn) when `elapsed` is 100 ms or more.
void log_slow_parse(lang::Language mode, std::uint64_t bytes, std::uint64_t lines,
                    std::chrono::nanoseconds elapsed, bool parsed_tree);

// Logs "slow syntax highlight" (warn) when `elapsed` is 10 ms or more;
// `tree_sitter` tells whether the tree-sitter passes ran.
void log_slow_highlight(lang::Language mode, std::uint64_t first, std::uint64_t count,
                        std::chrono::nanoseconds elapsed, bool tree_sitter);

// The language a code fence at the start of `line` names: after leading
// white space, three backticks or tildes, then the first word trimmed of
// everything but ASCII letters, digits, "-" and "_" and looked up in small
// letters among the fence words ("py", "js", "sh", "jsonl", ...).
std::optional<lang::Language> language_from_fence(std::string_view line);

// The clock that parses and highlighting are timed with, and that ends a
// highlighting call's matching; tests replace it.
using Clock = ts::Clock;
// Installs `clock` (the steady clock when null) and returns the one before.
Clock set_clock(Clock clock) noexcept;

}  // namespace synhl::highlight
