// Text objects and structural selection over the tree of a syntax state.

#include <algorithm>
#include <array>
#include <unordered_set>

#include "synhl/syntax_state.hpp"

namespace synhl::highlight {

namespace {

using ts::Node;

bool contains_any(std::string_view kind, std::span<const std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](std::string_view p) { return kind.find(p) != kind.npos; });
}

bool is_one_of(std::string_view kind, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), kind) != names.end();
}

ByteRange range_of(Node node) { return {node.start_byte(), node.end_byte()}; }

// Nothing for an empty range: the selection answers never select nothing.
std::optional<ByteRange> selection(std::optional<Node> node) {
  if (!node || node->start_byte() == node->end_byte()) return std::nullopt;
  return range_of(*node);
}

// The smallest named node at `position`, or at the byte before it when no
// named node is there.
std::optional<Node> named_node_at(Node root, std::uint64_t position) {
  if (auto node = root.named_descendant_for_byte_range(position, position)) return node;
  // The guard keeps the unsigned subtraction from wrapping around at position 0.
  if (position > 0) return root.named_descendant_for_byte_range(position - 1, position - 1);
  return std::nullopt;
}

// The smallest named node around [a, b], widened to an ancestor that holds
// the whole selection.
std::optional<Node> covering_node(Node root, std::uint64_t a, std::uint64_t b) {
  // The lookup takes the last byte inside the selection, not its end, so that a node starting
  // right at `b` is not drawn in: 4 to 9 asks for 4 to 8. An empty selection at 4 asks for 4 to 4,
  // and one at 0 stays at 0.
  const std::uint64_t last = std::max(a, b == 0 ? 0 : b - 1);
  for (std::optional<Node> node = root.named_descendant_for_byte_range(a, last); node;
       node = node->parent()) {
    if (node->start_byte() <= a && node->end_byte() >= b) return node;
  }
  return std::nullopt;
}

// Kinds worth swapping as a whole. The list adds those that neither the two categories nor the
// "expression" test catches, such as arguments and pairs.
bool is_swap_unit(std::string_view kind) {
  static constexpr std::array<std::string_view, 8> units{
      "call",         "pair",          "arguments",        "match_arm",
      "pair_pattern", "argument_list", "field_definition", "field_declaration"};
  return belongs_to(kind, NodeCategory::Statement) || belongs_to(kind, NodeCategory::Definition) ||
         kind.find("expression") != kind.npos || is_one_of(kind, units);
}

}  // namespace

// Judges by the name of the kind alone, so it works across grammars. The categories overlap:
// return_expression is both an expression and a statement, and function_declaration both a
// statement and a definition.
bool belongs_to(std::string_view kind, NodeCategory category) noexcept {
  static constexpr std::array<std::string_view, 3> expressions{"call", "arguments", "argument_list"};
  static constexpr std::array<std::string_view, 7> statements{
      "const_item",       "declaration",       "static_item",        "let_declaration",
      "break_expression", "return_expression", "continue_expression"};
  static constexpr std::array<std::string_view, 7> definition_parts{"function", "method", "class", "struct",
                                                                    "enum",     "trait",  "impl"};
  switch (category) {
    case NodeCategory::Expression:
      return kind.find("expression") != kind.npos || is_one_of(kind, expressions);
    case NodeCategory::Statement:
      return kind.find("statement") != kind.npos || is_one_of(kind, statements) ||
             (kind.size() >= 12 && kind.ends_with("_declaration"));
    // Any part of the name may match, so class_body counts as well as class_definition.
    default:
      return contains_any(kind, definition_parts) || kind == "type_declaration";
  }
}

// Picks the shortest wanted capture around the position; on a tie the first one found stays. With
// captures at 10 to 80 and 20 to 30, position 25 gives 20 to 30.
std::optional<ByteRange> SyntaxState::textobject_range(std::string_view text, std::uint64_t position,
                                                       std::span<const std::string_view> captures) const {
  if (!tree_ || !textobject_query_ || captures.empty()) return std::nullopt;
  const std::unordered_set<std::string_view> wanted(captures.begin(), captures.end());
  std::optional<ByteRange> best;
  ts::QueryCursor cursor;
  cursor.exec(*textobject_query_, tree_->root(), text);
  while (auto match = cursor.next_match()) {
    for (std::uint16_t i = 0; i < match->capture_count; ++i) {
      const TSQueryCapture& capture = match->captures[i];
      if (!wanted.contains(textobject_query_->capture_name(capture.index))) continue;
      const ByteRange r = range_of(*Node::of(capture.node));
      // Both ends are inclusive, so a cursor just behind an object still belongs to it.
      if (r.start > position || r.end < position) continue;
      if (!best || r.end - r.start < best->end - best->start) best = r;
    }
  }
  return best;
}

std::optional<ByteRange> SyntaxState::expand_selection(std::uint64_t start, std::uint64_t end) const {
  if (!tree_) return std::nullopt;
  // Nested nodes can span the same bytes. The loop below climbs past all that equal the selection,
  // since returning one of them would not grow it; past the root nothing is left and the answer is
  // empty.
  std::optional<Node> node = covering_node(tree_->root(), start, end);
  while (node && node->start_byte() == start && node->end_byte() == end) node = node->parent();
  return selection(node);
}

// Steps down one level, to the child of the covering node that touches the cursor, otherwise to
// the last child that ends before it. With children at 0 to 3 and 6 to 9, cursor 4 gives 0 to 3.
std::optional<ByteRange> SyntaxState::shrink_selection(std::uint64_t start, std::uint64_t end,
                                                       std::uint64_t cursor) const {
  if (!tree_) return std::nullopt;
  const std::optional<Node> node = covering_node(tree_->root(), start, end);
  if (!node) return std::nullopt;
  std::optional<Node> before;
  for (std::uint32_t i = 0; i < node->named_child_count(); ++i) {
    const Node child = *node->named_child(i);
    if (child.start_byte() < start || child.end_byte() > end) continue;
    if (child.start_byte() <= cursor && cursor <= child.end_byte()) return selection(child);
    // Children come in text order, so the last one stored is the nearest before the cursor.
    if (child.end_byte() <= cursor) before = child;
  }
  return selection(before);
}

std::optional<ByteRange> SyntaxState::select_sibling(std::uint64_t start, std::uint64_t end,
                                                     bool forward) const {
  if (!tree_) return std::nullopt;
  const std::optional<Node> node = covering_node(tree_->root(), start, end);
  if (!node) return std::nullopt;
  if (forward) {
    // Forward, a last child passes the search on to its parent, so the selection can leave the
    // enclosing node.
    for (std::optional<Node> n = node; n; n = n->parent()) {
      if (auto next = n->next_named_sibling()) return selection(next);
    }
    return std::nullopt;
  }
  if (auto previous = node->prev_named_sibling()) return selection(previous);
  // Backward differs: a first child selects the nearest ancestor with another range, not an
  // ancestor's previous sibling. Ancestors of equal range are skipped because choosing one would
  // leave the selection where it was.
  for (std::optional<Node> n = node->parent(); n; n = n->parent()) {
    if (range_of(*n) != range_of(*node)) return selection(n);
  }
  return std::nullopt;
}

std::optional<ByteRange> SyntaxState::enclosing_node(std::uint64_t position, NodeCategory category) const {
  if (!tree_) return std::nullopt;
  // The search starts with the node at the position itself, so the innermost match wins.
  for (std::optional<Node> n = named_node_at(tree_->root(), position); n; n = n->parent()) {
    if (belongs_to(n->kind(), category)) return selection(n);
  }
  return std::nullopt;
}

// The first range is the node to move and the second its neighbour, whatever their order in the
// text: backward, the second lies before the first.
std::optional<std::pair<ByteRange, ByteRange>> SyntaxState::swap_target(std::uint64_t start,
                                                                        std::uint64_t end,
                                                                        bool forward) const {
  if (!tree_) return std::nullopt;
  std::optional<Node> moved;
  if (start < end) {
    moved = covering_node(tree_->root(), start, end);
  } else {
    std::optional<Node> fallback;
    for (std::optional<Node> n = named_node_at(tree_->root(), start); n; n = n->parent()) {
      // The root and nodes without named siblings have nothing to swap with.
      if (!n->parent() || !(n->next_named_sibling() || n->prev_named_sibling())) continue;
      // Overwritten on the way up: if no swap unit turns up, the outermost node that has a sibling
      // is moved.
      fallback = n;
      if (is_swap_unit(n->kind())) break;
    }
    moved = fallback;
  }
  if (!moved) return std::nullopt;
  const std::optional<Node> neighbour = forward ? moved->next_named_sibling() : moved->prev_named_sibling();
  const std::optional<ByteRange> a = selection(moved), b = selection(neighbour);
  // Also covers a missing neighbour: the node was accepted for having a sibling on either side,
  // not necessarily on the requested one.
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

}  // namespace synhl::highlight
