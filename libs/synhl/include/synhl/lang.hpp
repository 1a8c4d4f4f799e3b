#pragma once
// The language table: the fixed catalogue of languages the syntax
// highlighter knows. Every language parsed with a grammar has one static
// `LangSpec` record (its name, the file extensions and file names that select
// it, its grammar and its comment tokens). Five languages have no grammar
// (JsonLines, Csv, Tsv, Log and Plain): they have a name but no record, and
// are shown as text without a syntax tree. Wit is a value without record or
// name that no lookup ever yields.
//
// Everything here is constant data: the functions are pure, never allocate
// and may be called from any thread. Asking for the record or the grammar of
// a language that has none is a programming error that stops the program
// (callers test `has_grammar` first, or use `name`, which covers them all).
// Lookups that find nothing give an absent result.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace synhl::lang {

enum class Language : std::uint8_t {
  Rust = 0,
  Python = 1,
  Zig = 2,
  JavaScript = 3,
  TypeScript = 4,
  Json = 5,
  JsonLines = 6,
  Csv = 7,
  Tsv = 8,
  Log = 9,
  Toml = 10,
  Markdown = 11,
  MarkdownInline = 12,
  Wit = 13,
  Css = 14,
  Html = 15,
  Xml = 16,
  Shell = 17,
  Nushell = 18,
  C = 19,
  Lua = 20,
  Sql = 21,
  Hcl = 22,
  Go = 23,
  Yaml = 24,
  Dockerfile = 25,
  Just = 26,
  Diff = 27,
  Zorp = 28,
  RustFormatArgs = 29,
  Plain = 30,
};

// The static record of one language with a grammar.
struct LangSpec {
  std::string_view name;                         // unique in the table
  std::span<const std::string_view> extensions;  // without the dot, case-sensitive
  std::span<const std::string_view> file_names;  // whole file names, case-sensitive
  std::string_view grammar;                      // manifest entry, library and entry symbol
  std::optional<std::string_view> line_comment;
  std::optional<std::pair<std::string_view, std::string_view>> block_comment;
  Language language;
};

// The 25 records, in table order (Rust first, RustFormatArgs last).
std::span<const LangSpec> table() noexcept;

// Whether the language has a record and a grammar: false for JsonLines, Csv,
// Tsv, Log and Plain (and for Wit, which has no record either).
bool has_grammar(Language language) noexcept;

// The value's variant name ("Rust", "MarkdownInline"), for debug output.
std::string_view debug_name(Language language) noexcept;

// The record. Stops the program, with a one-line message, for Plain (plain
// text has no grammar record) and for the other values without a record.
const LangSpec& spec(Language language) noexcept;

// "jsonl", "csv", "tsv", "log" and "plain" for the grammar-less values, the
// record's name for the others (Wit stops the program as `spec` does).
std::string_view name(Language language) noexcept;

// The record's grammar; for a grammar-less value the program stops with
// "<name> has no tree-sitter grammar".
std::string_view grammar_name(Language language) noexcept;

// Each grammar the table names, once, in the order of its first record.
std::span<const std::string_view> distinct_grammars() noexcept;

// The comment tokens; absent for the grammar-less values.
std::optional<std::string_view> line_comment(Language language) noexcept;
std::optional<std::pair<std::string_view, std::string_view>> block_comment(Language language) noexcept;

// The language whose record name is exactly `name`; never a grammar-less
// value or Wit, never a grammar name ("bash") or an extension ("rs").
std::optional<Language> from_name(std::string_view name) noexcept;

// The language a file path selects: its file name matched against the
// records' file names, else its extension (the text after the last "." of
// the file name; a name whose only "." leads has none): jsonl and ndjson give
// JsonLines, csv Csv, tsv Tsv, log Log, any other the record listing it.
// Nothing for a path without file name, an extension no record lists, or a
// name or extension that is not UTF-8.
std::optional<Language> from_path(std::string_view path) noexcept;

// Whether both languages have grammars and their records name the same one
// (only JavaScript and TypeScript share one).
bool same_grammar(Language a, Language b) noexcept;

// Whether `path` selects a language with a grammar that `language` shares.
bool same_grammar_as_path(std::string_view path, Language language) noexcept;

}  // namespace synhl::lang
