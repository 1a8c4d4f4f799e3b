// Graph statements: direction, groups, edges and node declarations.

#include <array>
#include <utility>
#include <vector>

#include "lines.hpp"

namespace libdiag::detail {

namespace {

using parser::Cursor;

constexpr std::array<std::pair<std::string_view, Shape>, 8> shapes{{
    {"box", Shape::Box},
    {"dia", Shape::Diamond},
    {"diamond", Shape::Diamond},
    {"circle", Shape::Circle},
    {"dot", Shape::Dot},
    {"cyl", Shape::Cylinder},
    {"cloud", Shape::Cloud},
    {"person", Shape::Person},
}};

// parse_edges takes the first entry that matches, so "<->" must stay before "<-", which would
// otherwise match its first two characters and leave a stray ">".
constexpr std::array<std::pair<std::string_view, Arrow>, 4> arrows{{
    {"<->", Arrow::Both},
    {"->", Arrow::Forward},
    {"<-", Arrow::Backward},
    {"--", Arrow::Undirected},
}};

// Both parts are views into the statement, valid as long as the source text is.
struct Split {
  std::string_view head;                 // before the first `:` outside quotes, trimmed
  std::optional<std::string_view> tail;  // after it
};

// No colon gives no tail, while "a:" gives an empty one, so callers can tell a missing label from
// an empty label. The tail is not trimmed here.
Split split_label(std::string_view stmt) {
  const auto colon = colon_outside_quotes(stmt);
  if (!colon) return {parser::trim(stmt), std::nullopt};
  return {parser::trim(stmt.substr(0, *colon)), stmt.substr(*colon + 1)};
}

Result<std::vector<GraphStmt>> parse_body(Source& src, std::size_t depth);

// Parses the header, then recurses through parse_body for the children, which also consumes the
// closing brace. The group is added to out after its children have parsed.
Result<void> parse_group(Source& src, const Line& line, std::string_view stmt, std::size_t depth,
                         std::vector<GraphStmt>& out) {
  // parse_body calls this for statements that end in "{", so there is a last character to cut off.
  const std::string_view header = parser::trim_end(stmt.substr(0, stmt.size() - 1));
  std::string_view name_part = header;
  std::optional<std::string> label;
  if (const auto colon = colon_outside_quotes(header)) {
    label = label_text(header.substr(*colon + 1));
    name_part = header.substr(0, *colon);
  }
  Cursor c = Cursor::subslice(line.text, line.start, parser::trim(name_part));
  const auto name = read_identifier(c);
  if (!name) return fail(line.start, "group name", stmt);
  c.skip_spaces();
  if (!c.rest_is_blank()) return fail(c.offset(), "end of group header", c.rest());
  // Tested before the recursion, so the input cannot drive parse_body deeper than max_nesting.
  if (depth + 1 > max_nesting) return fail(line.start, too_deep, stmt);
  // Must come before parse_body, which would otherwise read this header again and recurse on it.
  src.consume(line);
  auto children = parse_body(src, depth + 1);
  if (!children) return std::unexpected(children.error());
  out.emplace_back(GraphGroup{std::string(*name), std::move(*children), std::move(label)});
  return {};
}

// Turns a chain into one edge per arrow: "a -> b -> c" gives a to b and b to c. The edges are
// collected locally and reach out after the whole line has been accepted.
Result<void> parse_edges(Source& src, const Line& line, std::string_view stmt, std::vector<GraphStmt>& out) {
  const Split parts = split_label(stmt);
  Cursor c(parts.head, line.start);
  auto current = read_reference(c);
  if (!current) return fail(line.start, "edge source", stmt);
  std::vector<GraphEdge> edges;
  for (;;) {
    c.skip_spaces();
    std::optional<Arrow> arrow;
    for (const auto& [text, a] : arrows) {
      if (c.eat(text)) {
        arrow = a;
        break;
      }
    }
    if (!arrow) break;
    c.skip_spaces();
    auto next = read_reference(c);
    if (!next) return fail(c.offset(), "edge target", c.rest());
    edges.push_back(GraphEdge{*current, *next, std::nullopt, *arrow});
    // The target of this edge is the source of the next one in the chain.
    current = std::move(next);
  }
  c.skip_spaces();
  if (edges.empty() || !c.rest_is_blank()) return fail(c.offset(), "edge statement", c.rest());
  // A label belongs to the last edge of a chain: in "a -> b -> c: x" it goes to the edge from b to
  // c.
  if (parts.tail) edges.back().label = label_text(*parts.tail);
  src.consume(line);
  for (auto& e : edges) out.emplace_back(std::move(e));
  return {};
}

// Indented lines directly after a node declaration extend its label.
Result<void> read_continuations(Source& src, GraphNode& node) {
  std::vector<std::string_view> kept;
  while (!src.at_end()) {
    auto line = next_line(src);
    if (!line) return std::unexpected(line.error());
    // A line that is not indented ends the label. It is left unconsumed, so parse_body reads it as
    // the next statement.
    if (line->text.empty() || (line->text[0] != ' ' && line->text[0] != '\t')) break;
    const std::string_view text = statement_text(line->text);
    if (text.empty()) break;
    kept.push_back(text);
    src.consume(*line);
  }
  if (kept.empty()) return {};
  // Without a label of its own the node's name becomes the first line: "a" followed by an indented
  // "more" gives "a", a newline and "more".
  std::string label = node.label && !node.label->empty() ? *node.label : node.name;
  for (const std::string_view k : kept) {
    label += '\n';
    label += k;
  }
  node.label = std::move(label);
  return {};
}

// Accepts a name, an optional shape in brackets and an optional label after the colon; without
// brackets the shape is Box.
Result<void> parse_node(Source& src, const Line& line, std::string_view stmt, std::vector<GraphStmt>& out) {
  const Split parts = split_label(stmt);
  Cursor c(parts.head, line.start);
  const auto name = read_identifier(c);
  if (!name) return fail(line.start, "node name", stmt);
  GraphNode node{std::string(*name), std::nullopt, Shape::Box};
  c.skip_spaces();
  if (c.eat("[")) {
    const std::size_t open = c.pos();
    while (c.peek() != parser::end_marker && c.peek() != U']') c.bump();
    const std::string_view word = parser::trim(c.slice(open, c.pos()));
    bool known = false;
    for (const auto& [text, shape] : shapes) {
      if (word == text) {
        node.shape = shape;
        known = true;
      }
    }
    // The word is checked before the closing bracket, so "[blob" reports the unknown shape and
    // "[box" the missing "]".
    if (!known) return fail(line.start + open, "graph shape", word);
    if (!c.eat("]")) return fail(c.offset(), "]", c.rest());
    c.skip_spaces();
  }
  if (!c.rest_is_blank()) return fail(c.offset(), "end of node declaration", c.rest());
  if (parts.tail) node.label = label_text(*parts.tail);
  // read_continuations starts at the next unread line, so the declaration has to be consumed
  // first.
  src.consume(line);
  if (auto r = read_continuations(src, node); !r) return std::unexpected(r.error());
  out.emplace_back(std::move(node));
  return {};
}

// Reads statements until the end of input at depth 0, or until the matching "}" inside a group.
// Either end in the wrong place is an error. parse_group and this function call each other, one
// depth step per group.
Result<std::vector<GraphStmt>> parse_body(Source& src, std::size_t depth) {
  const bool in_group = depth > 0;
  std::vector<GraphStmt> out;
  for (;;) {
    if (auto r = skip_blank_lines(src); !r) return std::unexpected(r.error());
    if (src.at_end()) {
      if (in_group) return fail(src.bytes.size(), "}", "end of input");
      return out;
    }
    auto line = next_line(src);
    if (!line) return std::unexpected(line.error());
    const std::string_view stmt = statement_text(line->text);
    Result<void> r;
    // The order of the tests decides the kind: the closing brace, then a trailing "{", then an
    // arrow anywhere in the statement, and a node for what is left. A line such as "a -> b {"
    // therefore goes to parse_group.
    if (stmt == "}") {
      if (!in_group) return fail(line->start, "graph statement", "}");
      src.consume(*line);
      return out;
    } else if (stmt.ends_with('{')) {
      r = parse_group(src, *line, stmt, depth, out);
    } else if (stmt.find("->") != std::string_view::npos || stmt.find("<-") != std::string_view::npos ||
               stmt.find("--") != std::string_view::npos) {
      r = parse_edges(src, *line, stmt, out);
    } else {
      r = parse_node(src, *line, stmt, out);
    }
    if (!r) return std::unexpected(r.error());
  }
}

// An unknown word gives nullopt, and parse_graph reports it as an error.
std::optional<Direction> direction_word(std::string_view w) {
  if (w == "down") return Direction::Down;
  if (w == "right") return Direction::Right;
  if (w == "left") return Direction::Left;
  if (w == "up") return Direction::Up;
  return std::nullopt;
}

}  // namespace

// The direction line counts just as the first statement that is not blank; the rest goes to
// parse_body at depth 0.
Result<Diagram> parse_graph(Source& src) {
  GraphDiagram g;
  if (auto r = skip_blank_lines(src); !r) return std::unexpected(r.error());
  if (!src.at_end()) {
    auto line = next_line(src);
    if (!line) return std::unexpected(line.error());
    const std::string_view stmt = statement_text(line->text);
    if (stmt.starts_with("dir:")) {
      const auto dir = direction_word(parser::trim(stmt.substr(4)));
      if (!dir) return fail(line->start, "graph direction", stmt);
      g.direction = *dir;
      // Consumed just when it was a direction; any other first line stays in the source for
      // parse_body to read.
      src.consume(*line);
    }
  }
  auto body = parse_body(src, 0);
  if (!body) return std::unexpected(body.error());
  g.statements = std::move(*body);
  return Diagram{std::move(g)};
}

}  // namespace libdiag::detail
