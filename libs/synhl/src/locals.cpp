// Locals and definitions of a syntax state, from its locals query.

#include <string>
#include <tuple>

#include "columns.hpp"
#include "synhl/syntax_state.hpp"
#include "text/utf8.hpp"

namespace synhl::highlight {

namespace {

// The trailing dot makes a kind mandatory: "local.definition.variable.parameter" has the kind
// "variable.parameter", while a bare "local.definition" is passed over.
constexpr std::string_view kDefinition = "local.definition.";
constexpr std::string_view kImport = "local.definition.import";
// Has no trailing dot, so a bare "local.reference" matches too and gets an empty kind.
constexpr std::string_view kReference = "local.reference";

// Calls f(capture name, node) for every capture of every match of `query`
// over the whole tree, in the cursor's order.
template <class F>
void for_each_capture(const ts::Tree& tree, const ts::Query& query, std::string_view text, F&& f) {
  ts::QueryCursor cursor;
  cursor.exec(query, tree.root(), text);
  while (auto match = cursor.next_match()) {
    for (std::uint16_t i = 0; i < match->capture_count; ++i) {
      const TSQueryCapture& capture = match->captures[i];
      f(query.capture_name(capture.index), *ts::Node::of(capture.node));
    }
  }
}

// Drops each record at the same line and column as the one before it.
template <class T>
void drop_repeated_positions(std::vector<T>& records) {
  // Compacts in place: `kept` counts the records retained so far, and each new one is compared
  // with the last of them. Only neighbours are compared, so the first of a run wins and a repeat
  // further away stays.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (kept > 0 && records[kept - 1].line == records[i].line &&
        records[kept - 1].column == records[i].column)
      continue;
    // Skips moving a record onto itself, which could empty its strings.
    if (kept != i) records[kept] = std::move(records[i]);
    ++kept;
  }
  records.resize(kept);
}

// The dot in the second test keeps a kind such as "variables" from counting as a variable.
bool is_variable_kind(std::string_view kind) { return kind == "variable" || kind.starts_with("variable."); }

}  // namespace

std::vector<LocalDefinition> SyntaxState::local_definitions() const {
  std::vector<LocalDefinition> out;
  // A state without a tree, a locals query or source text has no definitions; that is an ordinary
  // result, not an error.
  if (!tree_ || !locals_query_ || source_.empty()) return out;
  for_each_capture(*tree_, *locals_query_, source_, [&](std::string_view name, ts::Node node) {
    // Only the exact import capture is left out; a longer name that starts with it would pass.
    if (!name.starts_with(kDefinition) || name == kImport) return;
    const std::string_view text = ts::node_text(node, source_);
    if (text.empty() || !text::valid(text)) return;
    const TSPoint at = node.start_point();
    // Tree-sitter counts columns in bytes, so the column goes through char_column together with
    // the text of its row.
    out.push_back({std::string(text), std::string(name.substr(kDefinition.size())), at.row,
                   detail::char_column(line_text(at.row), at.column)});
  });
  drop_repeated_positions(out);
  return out;
}

// Runs the whole locals query on each call and then filters by name, so looking up many names
// costs one pass over the tree for each.
std::vector<LocalSite> SyntaxState::definitions_of(std::string_view name) const {
  std::vector<LocalSite> out;
  for (LocalDefinition& d : local_definitions()) {
    if (d.name == name) out.push_back({std::move(d.kind), d.line, d.column});
  }
  return out;
}

// Matches by text alone, so equal names in unrelated scopes are all returned.
std::vector<LocalSite> SyntaxState::references_of(std::string_view name) const {
  std::vector<LocalSite> out;
  if (!tree_ || !locals_query_ || source_.empty()) return out;
  for_each_capture(*tree_, *locals_query_, source_, [&](std::string_view capture, ts::Node node) {
    if (!capture.starts_with(kReference)) return;
    const std::string_view text = ts::node_text(node, source_);
    if (text != name || !text::valid(text)) return;
    const TSPoint at = node.start_point();
    out.push_back({std::string(capture.substr(kReference.size())), at.row,
                   detail::char_column(line_text(at.row), at.column)});
  });
  drop_repeated_positions(out);
  return out;
}

std::optional<LocalSite> SyntaxState::variable_definition_at(std::string_view name, std::uint64_t line,
                                                             std::uint64_t column) const {
  std::optional<LocalSite> best;
  for (LocalSite& d : definitions_of(name)) {
    if (!is_variable_kind(d.kind)) continue;
    // The tuples compare lines first and columns only on equal lines. A definition exactly at the
    // position is kept.
    if (std::tie(d.line, d.column) > std::tie(line, column)) continue;
    // Keeps the greatest position seen, so the result does not rely on the order of the captures;
    // on a tie the later one wins.
    if (!best || std::tie(d.line, d.column) >= std::tie(best->line, best->column)) best = std::move(d);
  }
  return best;
}

}  // namespace synhl::highlight
