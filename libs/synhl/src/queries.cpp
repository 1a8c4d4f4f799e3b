/*
 * Reads a grammar's query texts from the "queries" folder under the home directory, splices in
 * those of inherited folders, and compiles them against a language to find errors. load_queries
 * fills a set through resolve_query, which calls itself for inherited folders. Both
 * validate_queries overloads scan a set through first_failure: one stops at the first error, the
 * other drops refused texts and goes on. One index ties a set's fields to the names in
 * kQueryKinds.
 */
#include "synhl/grammar/queries.hpp"

#include <algorithm>

#include "files.hpp"
#include "loglib/record.hpp"
#include "synhl/grammar/home.hpp"

namespace synhl::grammar {

// The order here must match kQueryKinds, or texts land under the wrong kind. There is no bounds
// check: `i` must be below 6.
std::optional<std::string>& QuerySet::at(std::size_t i) {
  std::optional<std::string>* kinds[] = {&highlights, &textobjects, &symbols, &locals, &injections, &indents};
  return *kinds[i];
}

const std::optional<std::string>& QuerySet::at(std::size_t i) const {
  return const_cast<QuerySet*>(this)->at(i);
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The folder list of an inheritance line, or nothing for any other line.
std::optional<std::string_view> inherited_list(std::string_view line) {
  std::string_view rest = line;
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  if (!rest.starts_with(';')) return std::nullopt;
  // Only one semicolon is taken off: "; inherits: a,b" gives "a,b", but ";; inherits: a" counts as
  // an ordinary line.
  rest.remove_prefix(1);
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  constexpr std::string_view tag = "inherits:";
  if (!rest.starts_with(tag)) return std::nullopt;
  return trim(rest.substr(tag.size()));
}

}  // namespace

// `visited` is shared by the whole recursion, so a cycle ends and a folder reached by two routes
// adds its text once, where first met.
std::optional<std::string> resolve_query(const std::filesystem::path& queries_dir, std::string_view folder,
                                         std::string_view kind, std::vector<std::string>& visited) {
  if (std::find(visited.begin(), visited.end(), folder) != visited.end()) return std::nullopt;
  visited.emplace_back(folder);
  std::filesystem::path file = queries_dir / folder / kind;
  file += ".scm";
  auto text = detail::read_file(file);
  if (!text || !detail::valid_utf8(*text)) return std::nullopt;

  std::string out;
  out.reserve(text->size());
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // With CRLF line ends the '\r' is still on the line after the split at '\n'.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto list = inherited_list(line)) {
      std::string_view items = *list;
      while (true) {
        const std::size_t comma = items.find(',');
        const std::string_view item = trim(items.substr(0, comma));
        if (!item.empty()) {
          // An inherited folder that yields nothing is skipped; the rest of the text is still
          // returned.
          if (auto inherited = resolve_query(queries_dir, item, kind, visited)) {
            out += *inherited;
            out += '\n';
          }
        }
        if (comma == std::string_view::npos) break;
        items.remove_prefix(comma + 1);
      }
      continue;
    }
    out += line;
    // Added even when the file's last line had none. An empty file gives an empty string, not
    // nullopt.
    out += '\n';
  }
  return out;
}

QuerySet load_queries(std::string_view grammar) {
  QuerySet set;
  const auto home = home_dir();
  if (!home) return set;
  const std::filesystem::path dir = *home / "queries";
  for (std::size_t i = 0; i < kQueryKinds.size(); ++i) {
    // Fresh for each kind: a list kept from the previous kind would already hold `grammar`, and
    // resolve_query would return nothing.
    std::vector<std::string> visited;
    set.at(i) = resolve_query(dir, grammar, kQueryKinds[i], visited);
  }
  return set;
}

namespace {

// A query error of kind `i` (an index into kQueryKinds) and what it reads.
struct KindError {
  std::size_t i;
  ts::QueryError error;

  GrammarError grammar_error() const {
    return GrammarError{GrammarError::Query{error.to_string(), kQueryKinds[i]}};
  }
};

// The first present text from kind `from` on that does not compile.
std::optional<KindError> first_failure(const TSLanguage* language, const QuerySet& queries,
                                       std::size_t from) {
  for (std::size_t i = from; i < kQueryKinds.size(); ++i) {
    const auto& text = queries.at(i);
    if (!text) continue;
    auto query = ts::Query::make(language, *text);
    if (!query) return KindError{i, std::move(query.error())};
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, GrammarError> validate_queries(const TSLanguage* language, const QuerySet& queries) {
  if (const auto failure = first_failure(language, queries, 0))
    return std::unexpected(failure->grammar_error());
  return {};
}

// Refused texts are removed from `queries` and their errors added to `refused`. Any other error
// ends the scan, with earlier removals kept.
std::expected<void, GrammarError> validate_queries(const TSLanguage* language, QuerySet& queries,
                                                   std::vector<GrammarError>& refused) {
  for (std::size_t from = 0;;) {
    const auto failure = first_failure(language, queries, from);
    if (!failure) return {};
    if (failure->error.kind != ts::QueryErrorKind::Refused) return std::unexpected(failure->grammar_error());
    refused.push_back(failure->grammar_error());
    queries.at(failure->i).reset();
    // Earlier kinds compiled, were absent or were dropped, so none is compiled again: after a
    // refusal at 2 the scan resumes at 3.
    from = failure->i + 1;
  }
}

std::optional<ts::Query> compile_query(std::string_view name, const TSLanguage* language,
                                       std::string_view text) {
  auto query = ts::Query::make(language, text);
  if (!query) {
    const ts::QueryError& error = query.error();
    LOGLIB_WARN("synhl::grammar", "invalid syntax query", name, error.to_string());
    return std::nullopt;
  }
  return std::move(*query);
}

}  // namespace synhl::grammar
