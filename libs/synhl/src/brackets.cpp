// Brackets, indentation, strings and comments, and top-level line ranges of
// a syntax state.

#include <algorithm>

#include "loglib/record.hpp"
#include "synhl/syntax_state.hpp"
#include "text/case.hpp"
#include "text/utf8.hpp"

namespace synhl::highlight {

namespace {

using ts::Node;

// How many siblings one bracket scan looks at.
constexpr int kBracketScan = 16;

// The character of a node one byte long that starts a character of the
// text; nothing for any other node.
std::optional<char32_t> one_byte_char(Node node, std::string_view text) {
  // The bounds check comes before the decode, so a node at or past the end of the text gives
  // nothing instead of a read outside it.
  const std::uint32_t start = node.start_byte();
  if (node.end_byte() != start + 1 || start >= text.size()) return std::nullopt;
  const text::Decoded d = text::decode(text, start);
  if (!d.ok) return std::nullopt;
  return d.cp;
}

const BracketPair* pair_closed_by(std::span<const BracketPair> pairs, char32_t c) {
  auto it = std::find_if(pairs.begin(), pairs.end(), [&](const BracketPair& p) { return p.close == c; });
  return it == pairs.end() ? nullptr : &*it;
}

const BracketPair* pair_opened_by(std::span<const BracketPair> pairs, char32_t c) {
  auto it = std::find_if(pairs.begin(), pairs.end(), [&](const BracketPair& p) { return p.open == c; });
  return it == pairs.end() ? nullptr : &*it;
}

// Walks up to 16 siblings of `from` (backward or forward) while they are
// one-byte nodes, for `target` at depth 0; `self` (the character of `from`)
// nests one level deeper.
std::optional<std::uint64_t> scan_siblings(Node from, bool backward, char32_t target, char32_t self,
                                           std::string_view text) {
  // Depth counts the brackets of the same kind as `from` that still need a partner. Backward from
  // the last bracket of "(())": the inner ")" raises depth to 1, the inner "(" lowers it to 0, and
  // the outer "(" is met at depth 0 and returned. The target is tested before `self`, so when a
  // pair opens and closes with the same character the nearest one matches.
  int depth = 0;
  std::optional<Node> sibling = from;
  for (int i = 0; i < kBracketScan; ++i) {
    sibling = backward ? sibling->prev_sibling() : sibling->next_sibling();
    if (!sibling) return std::nullopt;
    const std::optional<char32_t> c = one_byte_char(*sibling, text);
    if (!c) return std::nullopt;
    if (*c == target) {
      if (depth == 0) return sibling->start_byte();
      --depth;
    } else if (*c == self) {
      ++depth;
    }
  }
  return std::nullopt;
}

// Whether `kind`, in ASCII lower case, names a string, comment or character
// literal.
bool is_string_or_comment(std::string_view kind) {
  // The parts are searched anywhere in the kind, so names such as "raw_string_literal",
  // "string_content" and "line_comment" all count.
  std::string lower(kind);
  std::transform(lower.begin(), lower.end(), lower.begin(), text::ascii_lower);
  for (std::string_view part : {"string", "comment", "char_literal", "character_literal"}) {
    if (lower.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::optional<std::uint64_t> SyntaxState::matching_bracket(std::uint64_t position,
                                                           std::span<const BracketPair> pairs,
                                                           bool enclosing) const {
  if (!tree_) return std::nullopt;
  const std::string_view text = source_;
  // Climbs from the smallest node at the position towards the root. Each step first tries the
  // node's own first and last child as a pair, then, if the node is itself a bracket, its
  // siblings. The second way serves trees where brackets lie loose among their siblings, without a
  // node around them.
  for (std::optional<Node> n = tree_->root().descendant_for_byte_range(position, position); n;
       n = n->parent()) {
    // A node between brackets of its own.
    if (n->is_named() && n->child_count() >= 2) {
      const Node first = *n->child(0), last = *n->child(n->child_count() - 1);
      const std::optional<char32_t> open = one_byte_char(first, text), close = one_byte_char(last, text);
      const bool paired = open && close && std::any_of(pairs.begin(), pairs.end(), [&](const BracketPair& p) {
                            return p.open == *open && p.close == *close;
                          });
      // For a node over "(ab)" at bytes 1 to 5 the brackets start at 1 and 4. Position 4 gives 1,
      // and position 1 gives 4. Position 2 gives 4 only when `enclosing` is set; otherwise the
      // search goes on below.
      if (paired && first.start_byte() <= position && position <= last.start_byte()) {
        if (position == last.start_byte()) return first.start_byte();
        if (enclosing || position == first.start_byte()) return last.start_byte();
      }
    }
    const std::optional<char32_t> c = one_byte_char(*n, text);
    if (c) {
      if (const BracketPair* p = pair_closed_by(pairs, *c)) {
        if (auto found = scan_siblings(*n, true, p->open, *c, text)) return found;
      }
      if (const BracketPair* p = pair_opened_by(pairs, *c)) {
        if (auto found = scan_siblings(*n, false, p->close, *c, text)) return found;
      }
    }
    if (enclosing) {
      std::optional<Node> sibling = n;
      // Looks ahead for a closing bracket and accepts it only if a backward scan from it finds an
      // opener. Siblings longer than one byte are skipped here, whereas scan_siblings gives up at
      // the first one.
      for (int i = 0; i < kBracketScan; ++i) {
        sibling = sibling->next_sibling();
        if (!sibling) break;
        const std::optional<char32_t> x = one_byte_char(*sibling, text);
        if (!x) continue;
        const BracketPair* p = pair_closed_by(pairs, *x);
        if (p && scan_siblings(*sibling, true, p->open, *x, text)) return sibling->start_byte();
      }
    } else if (n->is_named()) {
      // Without `enclosing` the first named node ends the climb, so a position inside an
      // identifier does not pick up brackets further out.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> SyntaxState::indent_level(std::uint64_t position) const {
  if (!indent_query_ || !tree_) return std::nullopt;
  if (source_.empty()) return 0;
  const std::optional<std::uint32_t> indent = indent_query_->capture_index("indent");
  if (!indent) return std::nullopt;
  const std::uint64_t p = std::min<std::uint64_t>(position, source_.size());
  ts::QueryCursor cursor;
  // The range only picks matches that touch byte p; a match can still hold captures that lie
  // elsewhere, hence the test on each node below. That test is half open: a node over bytes 10 to
  // 20 counts for 10 but not for 20. Each capture adds one level, so a node captured by two
  // patterns counts twice.
  cursor.set_byte_range(p, p + 1);
  cursor.exec(*indent_query_, tree_->root(), source_);
  std::uint64_t level = 0;
  while (auto match = cursor.next_match()) {
    for (std::uint16_t i = 0; i < match->capture_count; ++i) {
      const TSQueryCapture& capture = match->captures[i];
      if (capture.index != *indent) continue;
      const Node node = *Node::of(capture.node);
      if (node.start_byte() <= p && p < node.end_byte()) ++level;
    }
  }
  return level;
}

bool SyntaxState::in_string_or_comment(std::uint64_t position) const {
  if (!tree_) return false;
  const std::uint64_t end = std::min<std::uint64_t>(position + 1, source_.size());
  // The smallest node may be only a part of the literal, such as a quote or an escape, so its
  // ancestors are checked too.
  for (std::optional<Node> n = tree_->root().descendant_for_byte_range(position, end); n; n = n->parent()) {
    if (is_string_or_comment(n->kind())) return true;
  }
  return false;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> SyntaxState::top_level_node_line_ranges(
    std::string_view kind) const {
  const loglib::PerfSpan span(loglib::LogLevel::Trace, "top_level_node_line_ranges", "synhl::highlight",
                              "top_level_node_line_ranges", "libs/synhl/src/highlight", 666);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  if (!tree_) return out;
  ts::TreeCursor cursor(tree_->root());
  if (!cursor.goto_first_child()) return out;
  do {
    const Node child = cursor.node();
    // `continue` in a do-while loop still runs the condition, so the cursor moves on to the next
    // sibling.
    if (child.kind() != kind) continue;
    const std::uint64_t first = child.start_point().row, last = child.end_point().row;
    // Rows count from 0, and a node that starts and ends on the same row is left out.
    if (first < last) out.emplace_back(first, last);
  } while (cursor.goto_next_sibling());
  return out;
}

}  // namespace synhl::highlight
