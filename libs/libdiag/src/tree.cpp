// Tree outlines: one node per line, nesting by indentation.

#include <utility>
#include <vector>

#include "lines.hpp"

namespace libdiag::detail {

namespace {

// An entry on the path from a root to the latest node. Indents strictly increase along the path,
// since parse_tree closes entries at the same or a deeper indent before adding one.
struct Open {
  TreeNode node;
  std::size_t indent;
};

// Letters, digits, `_` and `-` kept; a run of White_Space becomes one `-`;
// everything else dropped; no `-` at either end; "node" when empty.
std::string slug(std::string_view text) {
  std::string out;
  parser::Cursor c(text);
  for (char32_t ch = c.bump(); ch != parser::end_marker; ch = c.bump()) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
        ch == '-') {
      out += static_cast<char>(ch);
    } else if (parser::is_white_space(ch) && !(!out.empty() && out.back() == '-')) {
      out += '-';
    }
  }
  const std::size_t first = out.find_first_not_of('-');
  if (first == std::string::npos) return "node";
  return out.substr(first, out.find_last_not_of('-') + 1 - first);
}

// Three forms: `id: label` splits at the first colon outside quotes; `Big box` has a space, so it
// keeps its text as label and gets the id "Big-box"; `box` is an id without a label.
TreeNode make_node(std::string_view c) {
  if (const auto colon = colon_outside_quotes(c))
    return TreeNode{std::string(parser::trim(c.substr(0, *colon))), {}, label_text(c.substr(*colon + 1))};
  if (c.find(' ') != std::string_view::npos) return TreeNode{slug(c), {}, std::string(c)};
  return TreeNode{std::string(c), {}, std::nullopt};
}

// Takes the last open entry off and hands it to its parent or the roots.
void close_last(std::vector<Open>& open, std::vector<TreeNode>& roots) {
  // The node is moved out before the pop destroys its entry; after the pop, the back of the list
  // is its parent.
  TreeNode node = std::move(open.back().node);
  open.pop_back();
  if (open.empty())
    roots.push_back(std::move(node));
  else
    open.back().node.children.push_back(std::move(node));
}

// An odd first step is the unit itself, an even one means 2. A first step of 4 thus still allows
// later steps of 2 or 6, while a first step of 3 demands multiples of 3.
std::size_t first_unit(std::size_t step) { return step % 2 == 1 ? step : 2; }

}  // namespace

Result<Diagram> parse_tree(Source& src) {
  std::vector<TreeNode> roots;
  std::vector<Open> open;
  std::optional<std::size_t> unit;
  for (;;) {
    if (auto r = skip_blank_lines(src); !r) return std::unexpected(r.error());
    if (src.at_end()) break;
    auto line = next_line(src);
    if (!line) return std::unexpected(line.error());
    const std::string_view t = parser::trim_end(strip_comment(line->text));
    // Counts leading spaces only; a tab ends the count.
    const std::size_t indent = std::min(t.find_first_not_of(' '), t.size());
    const std::string_view c = parser::trim(t);

    const auto inconsistent = [&] { return fail(line->start, "consistent indentation", t); };
    if (unit && indent % *unit != 0) return inconsistent();
    // An indented first line already fixes the unit. Otherwise the first line that goes deeper
    // than the one before it does so below.
    if (open.empty() && indent > 0 && !unit) unit = first_unit(indent);
    if (!open.empty() && indent > open.back().indent) {
      const std::size_t d = indent - open.back().indent;
      if (!unit)
        unit = first_unit(d);
      else if (d % *unit != 0)
        return inconsistent();
    }

    while (!open.empty() && open.back().indent >= indent) close_last(open, roots);
    // Tested after siblings and deeper entries are closed, so the size is the number of ancestors
    // of the new node and long flat lists do not count as nesting.
    if (open.size() >= max_nesting) return fail(line->start, too_deep, c);
    open.push_back(Open{make_node(c), indent});
    src.consume(*line);
  }
  while (!open.empty()) close_last(open, roots);
  return Diagram{TreeDiagram{std::move(roots)}};
}

}  // namespace libdiag::detail
