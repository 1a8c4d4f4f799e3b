#pragma once
// Query files: reading a grammar's queries/<grammar>/<kind>.scm from the
// grammar home with their "; inherits:" lines resolved, checking them
// against a grammar, and compiling one for a syntax state.
//
// A line whose first non-blank character is ";" and whose text after it
// (blanks skipped) begins with "inherits:" (exactly so) names folders under
// queries/, separated by commas; each one's file of the same kind takes the
// line's place, followed by one extra line feed. A folder is included at
// most once per kind and resolution (so cycles end and a diamond includes
// its base once); a folder without the file adds nothing. Lines come out
// ending in a line feed, also those that ended in CR LF. A file that cannot
// be read or is not UTF-8 is absent; an empty file is present and empty.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "synhl/grammar/error.hpp"
#include "synhl/ts.hpp"

namespace synhl::grammar {

// The six query kinds, in the order they are always handled.
inline constexpr std::array<std::string_view, 6> kQueryKinds = {"highlights", "textobjects", "symbols",
                                                                "locals",     "injections",  "indents"};

// The query texts of one grammar, one optional text per kind.
struct QuerySet {
  std::optional<std::string> highlights, textobjects, symbols, locals, injections, indents;

  // The text of kind `i` (an index into kQueryKinds).
  std::optional<std::string>& at(std::size_t i);
  const std::optional<std::string>& at(std::size_t i) const;

  friend bool operator==(const QuerySet&, const QuerySet&) = default;
};

// Resolves queries/<folder>/<kind>.scm under `queries_dir`, skipping folders
// already in `visited` and adding the ones it reads; nothing when `folder`
// was visited or its file cannot be read.
std::optional<std::string> resolve_query(const std::filesystem::path& queries_dir, std::string_view folder,
                                         std::string_view kind, std::vector<std::string>& visited);

// The grammar's six query texts from the grammar home; never fails (all
// absent without a grammar home).
QuerySet load_queries(std::string_view grammar);

// Compiles every present text against `language`, in kind order; the first
// that does not compile gives GrammarError::Query with its kind and the query
// error's text. Nothing is logged.
std::expected<void, GrammarError> validate_queries(const TSLanguage* language, const QuerySet& queries);

// The same check, except that a text the compiler refuses (too long, too
// many captures, or it failed its trial compile in a child: see ts.hpp) does
// not end it: the kind is taken out of `queries`, its Query error is added
// to `refused`, and the check goes on with the next kind.
std::expected<void, GrammarError> validate_queries(const TSLanguage* language, QuerySet& queries,
                                                   std::vector<GrammarError>& refused);

// Compiles `text`; when it does not compile, logs the warn record "invalid
// syntax query" with the language `name` and the error text and returns
// nothing.
std::optional<ts::Query> compile_query(std::string_view name, const TSLanguage* language,
                                       std::string_view text);

}  // namespace synhl::grammar
