// What the parser builds for each kind of diagram.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "graph_edge.hpp"
#include "libdiag/parse.hpp"

namespace {

using namespace libdiag;

// Feeds small sources to parse and compares the resulting model, field by field, with one built by
// hand. parse_as checks that parsing succeeded and gave the wanted kind of diagram, then moves
// that diagram out of the result. On failure it records the source and returns an empty T, because
// the fatal gtest assertions cannot be used in a function that returns a value. Tests about errors
// or header words call parse directly. Expected values come from node, msg and tree_node below and
// edge from graph_edge.hpp, so equality also covers the parts a source leaves out.
template <class T>
T parse_as(std::string_view source) {
  auto r = parse(source);
  EXPECT_TRUE(r.has_value()) << source << ": " << (r ? "" : r.error());
  if (!r || !std::holds_alternative<T>(*r)) {
    ADD_FAILURE() << "wrong kind for " << source;
    return T{};
  }
  return std::get<T>(std::move(*r));
}

// A missing label and an empty one are different values: "a" gives nullopt, while "a:" gives an
// empty string. The defaults describe a bare name on a line: no label, box shape.
GraphNode node(std::string name, std::optional<std::string> label = std::nullopt, Shape shape = Shape::Box) {
  return GraphNode{std::move(name), std::move(label), shape};
}

// --- header and graphs ---

TEST(ParseGraph, EmptyAndBlankSourcesAreEmptyGraphs) {
  // Blank lines and both comment styles may stand where a header could be, and a source without
  // any header is still a graph. Down is the direction when no dir line sets one.
  for (std::string_view s : {"", "\n\n", "  # only a comment\n// another\r\n\t\n", "graph\n"}) {
    const auto g = parse_as<GraphDiagram>(s);
    EXPECT_TRUE(g.statements.empty()) << s;
    EXPECT_EQ(g.direction, Direction::Down) << s;
  }
}

TEST(ParseGraph, HeaderWordsAreExactAndCaseSensitive) {
  // The numbers are positions in the variant that parse returns, so reordering its alternatives
  // breaks these lines.
  EXPECT_EQ(parse("seq")->index(), 1u);
  EXPECT_EQ(parse("\n  tree  # outline\n")->index(), 2u);
  EXPECT_EQ(parse("erd")->index(), 3u);
  // "Graph" is no header: it is the first graph line, a node.
  EXPECT_EQ(parse_as<GraphDiagram>("Graph").statements, std::vector<GraphStmt>{node("Graph")});
  // With no header word the first line is already content, so the edge must not be lost.
  EXPECT_EQ(parse_as<GraphDiagram>("a -> b").statements, std::vector<GraphStmt>{edge("a", "b")});
}

TEST(ParseGraph, OnlyTheFirstDirLineSetsTheDirection) {
  const struct {
    std::string_view source;
    Direction dir;
  } cases[] = {{"dir: right", Direction::Right},
               {"graph\n\ndir:left\n", Direction::Left},
               {"dir: up", Direction::Up},
               {"graph\ndir:   down  ", Direction::Down}};
  // The dir line may come first or after the header and blank lines, with or without spaces around
  // its value.
  for (const auto& k : cases) EXPECT_EQ(parse_as<GraphDiagram>(k.source).direction, k.dir) << k.source;

  const auto later = parse_as<GraphDiagram>("a\nb\ndir: right\n");
  EXPECT_EQ(later.direction, Direction::Down);
  // Once a statement has been read, "dir: right" is an ordinary line: a node named dir with the
  // label "right".
  EXPECT_EQ(later.statements, (std::vector<GraphStmt>{node("a"), node("b"), node("dir", "right")}));
}

// A chain becomes one edge per arrow, and a label after the chain belongs to the last edge alone.
// Errors give a zero-based byte offset into the whole source: in "x\na . -> b" the x, the line
// feed, the a and a space take bytes 0 to 3, so the stray dot is at 4.
TEST(ParseGraph, EdgeChainsArrowsAndReferences) {
  EXPECT_EQ(parse_as<GraphDiagram>("a -> b -> c : x").statements,
            (std::vector<GraphStmt>{edge("a", "b"), edge("b", "c", Arrow::Forward, "x")}));
  // A backward arrow keeps its endpoints in written order: "b <- c" stays b, c with
  // Arrow::Backward and is not turned into c -> b.
  EXPECT_EQ(parse_as<GraphDiagram>("a <-> b <- c -- d").statements,
            (std::vector<GraphStmt>{edge("a", "b", Arrow::Both), edge("b", "c", Arrow::Backward),
                                    edge("c", "d", Arrow::Undirected)}));
  // Dotted references stay whole; spaces around the dots are dropped.
  EXPECT_EQ(parse_as<GraphDiagram>("a.b -> c . d").statements, std::vector<GraphStmt>{edge("a.b", "c.d")});
  // A dot without a name after it is not part of the reference.
  EXPECT_EQ(parse("x\na . -> b").error(), "expected edge statement, found . -> b at byte 4");
}

// Comment marks end a bare label but are plain text inside quotes, and backslash-n becomes a line
// feed only inside quotes. Just the outer quotes are removed, so quotes within the label survive.
// Shapes may have spaces around them and have short and long words, such as dia and diamond.
TEST(ParseGraph, LabelsQuotesEscapesAndComments) {
  const struct {
    std::string_view source;
    GraphStmt stmt;
  } cases[] = {
      {"a: one // two", node("a", "one")},
      {"a: \"one // two\"", node("a", "one // two")},
      {"a: one # two", node("a", "one")},
      {"a: \"two\\nlines\"", node("a", "two\nlines")},
      {"a: two\\nchars", node("a", "two\\nchars")},
      {"a: \"say \"hi\"\"", node("a", "say \"hi\"")},
      {"a:", node("a", "")},
      {"a[ circle ]", node("a", std::nullopt, Shape::Circle)},
      {"a [dia]: x", node("a", "x", Shape::Diamond)},
      {"a[diamond]", node("a", std::nullopt, Shape::Diamond)},
      {"a[person]", node("a", std::nullopt, Shape::Person)},
      {"a[cyl]", node("a", std::nullopt, Shape::Cylinder)},
      {"a -> b: \"x: y\"", edge("a", "b", Arrow::Forward, "x: y")},
  };
  for (const auto& k : cases) {
    const auto g = parse_as<GraphDiagram>(k.source);
    // Fatal, because the next line indexes the first statement and an empty list would be read out
    // of bounds.
    ASSERT_EQ(g.statements.size(), 1u) << k.source;
    EXPECT_EQ(g.statements[0], k.stmt) << k.source;
  }
}

TEST(ParseGraph, GroupsNestWithLabels) {
  // The blank line after api matters as much as the one after store: without it the indented "db
  // {" would be read as more of api's label.
  const auto g = parse_as<GraphDiagram>(
      "backend: \"Back end\" {\n"
      "  api\n"
      "\n"
      "  db {\n"
      "    store[cyl]\n"
      "\n"  // without it the indented } would extend store's label
      "  }\n"
      "}\n"
      "backend.api -> backend.db.store\n");
  // Members keep the short name they were written with, here "store"; the edge below keeps its
  // full dotted path as text, and the parser does not resolve one against the other.
  const GraphGroup db{"db", {node("store", std::nullopt, Shape::Cylinder)}, std::nullopt};
  const std::vector<GraphStmt> want{GraphGroup{"backend", {node("api"), db}, "Back end"},
                                    edge("backend.api", "backend.db.store")};
  EXPECT_EQ(g.statements, want);
}

TEST(ParseGraph, IndentedLinesAfterANodeExtendItsLabel) {
  // Inside a group the members are indented, so they become label lines.
  EXPECT_EQ(parse_as<GraphDiagram>("g {\n  a\n  b\n}\n").statements,
            (std::vector<GraphStmt>{GraphGroup{"g", {node("a", "a\nb")}, std::nullopt}}));
  // A tab indents as well as spaces do. Indentation and the trailing comment are removed from each
  // label line, and the unindented b starts a new node.
  EXPECT_EQ(parse_as<GraphDiagram>("a: head\n\tone # c\n  two\nb").statements,
            (std::vector<GraphStmt>{node("a", "head\none\ntwo"), node("b")}));
  // An empty label gives way to the name; a blank line ends the run.
  EXPECT_EQ(parse_as<GraphDiagram>("a:\n  x\n\n  y").statements,
            (std::vector<GraphStmt>{node("a", "a\nx"), node("y")}));
  // A comment-only indented line stays unread and ends the run.
  EXPECT_EQ(parse_as<GraphDiagram>("a\n  # c\n  x").statements,
            (std::vector<GraphStmt>{node("a"), node("x")}));
}

TEST(ParseGraph, LineTerminators) {
  // CR LF is one terminator; a lone CR ends a line too.
  EXPECT_EQ(parse_as<GraphDiagram>("a\r\nb\rc -> d").statements,
            (std::vector<GraphStmt>{node("a"), node("b"), edge("c", "d")}));
  // The lone CR at byte 1 ends the first line, so the brace starts a statement of its own at byte
  // 2, where no group is open to close.
  EXPECT_EQ(parse("a\r}").error(), "expected graph statement, found } at byte 2");
}

// --- sequence diagrams ---

SeqMessage msg(std::string from, std::string to, std::string label, bool dashed = false) {
  return SeqMessage{std::move(from), std::move(to), std::move(label), dashed};
}

// Actors keep the order of their line, not the order in which messages mention them. A name may
// end in dashes: in "B-- --> A:" the sender is "B--" and the separate "-->" makes the message
// dashed.
TEST(ParseSeq, ActorsLinesAndMessages) {
  const auto s = parse_as<SeqDiagram>("seq\nactors: B, A\nA -> B: hi\nB-- --> A:\n");
  EXPECT_EQ(s.actors, (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(s.items, (std::vector<SeqItem>{msg("A", "B", "hi"), msg("B--", "A", "", true)}));

  // A later actors line replaces the earlier one, and empty entries between or after commas are
  // dropped.
  EXPECT_EQ(parse_as<SeqDiagram>("seq\nactors: A\nactors: C, , D,\n").actors,
            (std::vector<std::string>{"C", "D"}));
  // An actors line with no names gives an empty list, while a source without such a line gives
  // nullopt, so the two can be told apart.
  EXPECT_EQ(parse_as<SeqDiagram>("seq\nactors:\n").actors, std::vector<std::string>{});
  EXPECT_EQ(parse_as<SeqDiagram>("seq\nA -> B: x").actors, std::nullopt);
  // Quoted labels turn backslash-n into line breaks; bare ones keep it.
  EXPECT_EQ(parse_as<SeqDiagram>("seq\nA -> B: \"a\\nb\"\nA -> B: a\\nb").items,
            (std::vector<SeqItem>{msg("A", "B", "a\nb"), msg("A", "B", "a\\nb")}));
}

TEST(ParseSeq, Notes) {
  // A trailing comma adds no target. "over" has no special meaning, so "over A" is a single
  // target, and a tab after the keyword serves as well as a space.
  EXPECT_EQ(
      parse_as<SeqDiagram>("seq\nnote A, B, : hi\nnote over A: \"x\\ny\"\nnote\tC:").items,
      (std::vector<SeqItem>{SeqNote{{"A", "B"}, "hi"}, SeqNote{{"over A"}, "x\ny"}, SeqNote{{"C"}, ""}}));
  // "notes" is no keyword: it is the sending actor of a message.
  EXPECT_EQ(parse_as<SeqDiagram>("seq\nnotes -> A: x").items, std::vector<SeqItem>{msg("notes", "A", "x")});
}

// An else part joins the block just before it, even across a blank line, and is stored inside that
// block instead of as an item of its own. In the error case the header takes bytes 0 to 3, the
// loop and its brace 4 to 12, and the first else part 13 to 23, so the second else line is
// reported at 24.
TEST(ParseSeq, BlocksWithElseParts) {
  const auto s = parse_as<SeqDiagram>(
      "seq\n"
      "loop every 5s {\n"
      "  A -> B: ping\n"
      "}\n"
      "\n"
      "else {\n"
      "  B -> A: pong\n"
      "}\n"
      "alt {\n"
      "  group \"g\" {\n"
      "  }\n"
      "}\n"
      "elsewhere -> A: not an else line\n");
  // A block without words after its keyword has an empty label, and a quoted label loses its
  // quotes.
  const std::vector<SeqItem> want{
      SeqBlock{"every 5s", {msg("A", "B", "ping")}, ElseBranch{"", {msg("B", "A", "pong")}}, BlockKind::Loop},
      SeqBlock{"", {SeqBlock{"g", {}, std::nullopt, BlockKind::Group}}, std::nullopt, BlockKind::Alt},
      msg("elsewhere", "A", "not an else line"),
  };
  EXPECT_EQ(s.items, want);

  // One else part at most: a second else line is an ordinary statement.
  EXPECT_EQ(parse("seq\nloop {\n}\nelse x {\n}\nelse {\n}").error(),
            "expected message label, found else { at byte 24");
}

// --- trees ---

TreeNode tree_node(std::string id, std::vector<TreeNode> children = {},
                   std::optional<std::string> label = std::nullopt) {
  return TreeNode{std::move(id), std::move(children), std::move(label)};
}

TEST(ParseTree, IndentationNestsNodes) {
  // A line that goes back to a smaller indentation joins the matching ancestor: d at two spaces is
  // a sibling of b, although c was deeper.
  EXPECT_EQ(parse_as<TreeDiagram>("tree\na\n  b\n    c\n  d\ne\n").roots,
            (std::vector<TreeNode>{tree_node("a", {tree_node("b", {tree_node("c")}), tree_node("d")}),
                                   tree_node("e")}));
  // An even first step sets the unit to 2, so 4-space outlines may use steps of 2 or 6.
  EXPECT_EQ(parse_as<TreeDiagram>("tree\na\n    b\n      c\nd\n      e").roots,
            (std::vector<TreeNode>{tree_node("a", {tree_node("b", {tree_node("c")})}),
                                   tree_node("d", {tree_node("e")})}));
  // An odd first step is the unit; tabs do not count as indentation.
  EXPECT_EQ(parse_as<TreeDiagram>("tree\n   a\n      b\n\tc").roots,
            (std::vector<TreeNode>{tree_node("a", {tree_node("b")}), tree_node("c")}));
  // The first step of 3 sets the unit and 4 is not a multiple of it. The offset is that of the
  // line's start, 5 + 5 = 10, so the indentation is part of the text shown.
  EXPECT_EQ(parse("tree\n   a\n    b").error(), "expected consistent indentation, found     b at byte 10");
}

// Text with a space and no separating colon becomes the label, and the id is a slug of it: each
// run of other characters turns into one dash, and dashes at the ends are dropped. So "Hello,
// World!" gives Hello-World. Letters outside ASCII count as other characters, and a slug with
// nothing left becomes "node". A colon inside quotes does not split the line.
TEST(ParseTree, IdsLabelsAndSlugs) {
  const struct {
    std::string_view line;
    std::string id;
    std::optional<std::string> label;
  } cases[] = {
      {"Hello, World!", "Hello-World", "Hello, World!"},
      {"?? ??", "node", "?? ??"},
      {"key: \"Quoted \\n label\"", "key", "Quoted \n label"},
      {": only label", "", "only label"},
      {"- item", "item", "- item"},
      {"caf\u00e9 au_lait 2-go", "caf-au_lait-2-go", "caf\u00e9 au_lait 2-go"},
      {"a \u3000 b", "a-b", "a \u3000 b"},
      {"plain", "plain", std::nullopt},
      {"a\tb", "a\tb", std::nullopt},  // no space: the id is the text
      {"\"q: x\" y", "q-x-y", "\"q: x\" y"},
  };
  for (const auto& k : cases) {
    // The string_view is made a string first, since the two cannot be joined with + directly.
    const auto t = parse_as<TreeDiagram>("tree\n" + std::string(k.line));
    ASSERT_EQ(t.roots.size(), 1u) << k.line;
    EXPECT_EQ(t.roots[0].id, k.id) << k.line;
    EXPECT_EQ(t.roots[0].label, k.label) << k.line;
  }
}

// --- entity-relation diagrams ---

TEST(ParseErd, TablesFieldsAndRelations) {
  // Spacing around the colon, the dots and the opening brace is free, and a blank line inside a
  // table is skipped.
  const auto e = parse_as<ErdDiagram>(
      "erd\n"
      "table users {\n"
      "  id: int PK PK\n"
      "  name :varchar(255) NN UK FK # comment\n"
      "\n"
      "}\n"
      "table\torders{\n"
      "}\n"
      "users.id -< orders.user_id\n"
      "users . id -> orders.user_id\n"
      "a.b >-< c.d\n"
      "a.b -- c.d");
  // Constraints keep their written order and repeats, so PK PK stays two entries.
  const std::vector<Table> tables{
      {"users",
       {{"id", "int", {Constraint::PK, Constraint::PK}},
        {"name", "varchar(255)", {Constraint::NN, Constraint::UK, Constraint::FK}}}},
      {"orders", {}},
  };
  // Both "-<" and "->" mean one to many. Relations may name tables that no table block declares,
  // as a and c do here.
  const std::vector<Relation> relations{
      {"users", "id", "orders", "user_id", Cardinality::OneToMany},
      {"users", "id", "orders", "user_id", Cardinality::OneToMany},
      {"a", "b", "c", "d", Cardinality::ManyToMany},
      {"a", "b", "c", "d", Cardinality::OneToOne},
  };
  EXPECT_EQ(e.tables, tables);
  EXPECT_EQ(e.relations, relations);
}

}  // namespace
