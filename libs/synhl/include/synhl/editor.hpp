#pragma once
// What a syntax state tells an editor beyond colours: the records of its
// locals, outline, selection and bracket answers, the outline's line
// scanners, and the language of a file path. The answers themselves are
// read-only operations of `SyntaxState` (synhl/syntax_state.hpp); a state
// without tree or query gives their empty answers, never an error.
//
// Positions: lines are 0-based rows. Columns count characters (Unicode
// scalar values) of the line before a node's start, except the columns of
// scanned outline symbols, which count the bytes of the line's leading
// white space. Ranges are byte offsets into the state's text.
//
// The line scanners read the lines they are given, nothing else: a Rust
// keyword scanner (items after `pub`, `pub(...)`, `async`, `unsafe`, `extern
// "abi"` and `const fn`), a Markdown heading scanner (hash headings and
// underlined ones, fenced blocks skipped) and a generic one (`fn`,
// `function`, `class`, `struct` at the start of a line). Names are
// identifier prefixes: letters and digits in the Unicode sense (Alphabetic
// or Numeric) and "_". White space is Unicode White_Space.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "synhl/lang.hpp"

namespace synhl::highlight {

// A definition the locals query found.
struct LocalDefinition {
  std::string name;  // the node's text
  std::string kind;  // the capture name after "local.definition." (may be empty)
  std::uint64_t line = 0;
  std::uint64_t column = 0;  // characters
  bool operator==(const LocalDefinition&) const = default;
};

// One place where a name is defined or referenced.
struct LocalSite {
  // A definition's kind, or the capture name after "local.reference" (empty
  // for the plain capture).
  std::string kind;
  std::uint64_t line = 0;
  std::uint64_t column = 0;  // characters
  bool operator==(const LocalSite&) const = default;
};

// One entry of a document outline.
struct OutlineSymbol {
  std::string name;  // never empty
  // Query symbols: the capture name after "symbol."; scanned ones: "fn",
  // "class", "struct", "enum", "trait", "impl", "type", "const", "static",
  // "mod", "macro", or "h1" to "h6".
  std::string kind;
  std::uint64_t line = 0;
  std::uint64_t column = 0;  // query symbols: characters; scanned: bytes of leading white space
  bool operator==(const OutlineSymbol&) const = default;
};

// The node kinds an enclosing-node search stops at. A value other than
// Expression and Statement counts as Definition.
enum class NodeCategory : std::uint8_t { Expression = 0, Statement = 1, Definition = 2 };

// Whether a node kind belongs to the category: Expression when it contains
// "expression" or is "call", "arguments" or "argument_list"; Statement when
// it contains "statement", is one of "const_item", "declaration",
// "static_item", "let_declaration", "break_expression", "return_expression",
// "continue_expression", or is at least 12 bytes long and ends with
// "_declaration"; Definition when it contains "function", "method", "class",
// "struct", "enum", "trait" or "impl", or is "type_declaration".
bool belongs_to(std::string_view kind, NodeCategory category) noexcept;

// A pair of brackets, each one character.
struct BracketPair {
  char32_t open;
  char32_t close;
};

// A byte range [start, end) of the text.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

// The outline a state falls back to without tree, symbols query or query
// symbols: the Rust scanner for Rust, the heading scanner for Markdown, for
// any other language nothing when its grammar is loaded (it had its chance)
// and the generic scanner otherwise. In line order.
std::vector<OutlineSymbol> fallback_symbols(lang::Language language, std::span<const std::string> lines);

// The language `lang::from_path` gives for the path.
std::optional<lang::Language> language_for_path(std::string_view path) noexcept;

}  // namespace synhl::highlight
