// The graph layout's records: names, ranks, slots, box sizes, gaps and
// positions for small graphs whose drawing can be worked out by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "libdiag/graph/layout.hpp"
#include "libdiag/parse.hpp"

namespace {

using namespace libdiag;
using graph::GraphLayout;
using graph::NodeBox;
using graph::NodeInfo;
using graph::Position;
using graph::unlimited;

std::optional<GraphLayout> lay(std::string_view source, std::uint64_t max_width = unlimited,
                               std::uint64_t max_height = unlimited) {
  const auto parsed = parse(source);
  EXPECT_TRUE(parsed) << source << ": " << (parsed ? "" : parsed.error());
  if (!parsed || parsed->index() != 0) return std::nullopt;
  const auto& g = std::get<GraphDiagram>(*parsed);
  return graph::layout(g.statements, g.direction, max_width, max_height);
}

GraphLayout must_lay(std::string_view source, std::uint64_t max_width = unlimited,
                     std::uint64_t max_height = unlimited) {
  auto l = lay(source, max_width, max_height);
  EXPECT_TRUE(l) << source;
  return l ? std::move(*l) : GraphLayout{};
}

// Positions in a map ordered by name, for comparison and readable failures.
std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> positions(const GraphLayout& l) {
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> out;
  for (const auto& [name, p] : l.positions) out[name] = {p.x, p.y};
  return out;
}

using Pos = std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>;

// Each group as its members' names and its label.
struct NamedGroup {
  std::vector<std::string> members;
  std::optional<std::string> label;
  friend bool operator==(const NamedGroup&, const NamedGroup&) = default;
  friend std::ostream& operator<<(std::ostream& os, const NamedGroup& g) {
    for (const auto& m : g.members) os << m << " ";
    return os << "label " << g.label.value_or("(none)");
  }
};

std::vector<NamedGroup> named_groups(const GraphLayout& l) {
  std::vector<NamedGroup> out;
  for (const auto& g : l.groups) {
    NamedGroup& named = out.emplace_back(NamedGroup{{}, g.label});
    for (const std::size_t m : g.members) named.members.push_back(l.node_order.at(m));
  }
  return out;
}
using Cells = std::vector<std::uint64_t>;

TEST(Layout, GraphsWithoutNodesHaveNoLayout) {
  for (std::string_view s : {"", "g {\n}", "g {\n  h: \"x\" {\n  }\n}\nk {\n}"}) EXPECT_FALSE(lay(s)) << s;
}

TEST(Layout, OneNode) {
  const auto l = must_lay("a");
  EXPECT_EQ(l.node_order, std::vector<std::string>{"a"});
  EXPECT_EQ(l.col_x, Cells{0});
  EXPECT_EQ(l.row_y, Cells{0});
  EXPECT_EQ(positions(l), (Pos{{"a", {0, 0}}}));
  EXPECT_EQ(l.boxes.at("a"), (NodeBox{{"a"}, 1, 5, 3}));
  EXPECT_EQ(l.node_info.at("a"), (NodeInfo{"a", Shape::Box}));
  EXPECT_EQ(l.width, 7u);
  EXPECT_EQ(l.height, 5u);
  EXPECT_FALSE(l.horizontal);
  EXPECT_FALSE(l.reversed);
}

TEST(Layout, AnEdgeInEachDirection) {
  const struct {
    std::string_view source;
    bool horizontal, reversed;
    Pos at;
    Cells col_x, row_y;
    std::uint64_t width, height;
  } cases[] = {
      {"a -> b", false, false, {{"a", {0, 0}}, {"b", {0, 6}}}, {0}, {0, 6}, 7, 11},
      {"dir: right\na -> b", true, false, {{"a", {0, 0}}, {"b", {11, 0}}}, {0, 11}, {0}, 18, 5},
      {"dir: left\na -> b", true, true, {{"a", {11, 0}}, {"b", {0, 0}}}, {0, 11}, {0}, 18, 5},
      {"dir: up\na -> b", false, true, {{"a", {0, 6}}, {"b", {0, 0}}}, {0}, {0, 6}, 7, 11},
  };
  for (const auto& c : cases) {
    const auto l = must_lay(c.source);
    EXPECT_EQ(l.horizontal, c.horizontal) << c.source;
    EXPECT_EQ(l.reversed, c.reversed) << c.source;
    EXPECT_EQ(positions(l), c.at) << c.source;
    EXPECT_EQ(l.col_x, c.col_x) << c.source;
    EXPECT_EQ(l.row_y, c.row_y) << c.source;
    EXPECT_EQ(l.width, c.width) << c.source;
    EXPECT_EQ(l.height, c.height) << c.source;
  }
}

// Downwards with one-character labels: a node's row is its rank (y = 6 r)
// and its column its slot (x = 11 s).
TEST(Layout, RanksBreakCyclesAndFollowTheLongestPath) {
  const struct {
    std::string_view source;
    Pos at;
  } cases[] = {
      {"a <- b", {{"a", {0, 6}}, {"b", {0, 0}}}},
      // The search starts at a: a -> b stays, b -> a closes the cycle.
      {"a -> b\nb -> a", {{"a", {0, 0}}, {"b", {0, 6}}}},
      {"b -> a\na -> b", {{"a", {0, 6}}, {"b", {0, 0}}}},
      {"a -> a", {{"a", {0, 0}}}},
      {"a -> b\nb -> c\na -> c", {{"a", {0, 0}}, {"b", {0, 6}}, {"c", {0, 12}}}},
      // c -> b is dropped; when layer 1 is ordered c has no slot, so b's key is a's slot.
      {"a -> b\nb -> c\nc -> b", {{"a", {0, 0}}, {"b", {0, 6}}, {"c", {0, 12}}}},
      // A "--" edge ranks like "->", "<->" too.
      {"a -- b\nc <-> b", {{"a", {0, 0}}, {"b", {0, 6}}, {"c", {11, 0}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(positions(must_lay(c.source)), c.at) << c.source;
}

TEST(Layout, BarycentreKeysLeaveEmptySlotsAndKeepTiesInNodeOrder) {
  const struct {
    std::string_view source;
    Pos at;
    std::size_t columns;
  } cases[] = {
      // d's only predecessor c has slot 2: slots 0 and 1 of layer 1 stay empty.
      {"a\nb\nc\nc -> d", {{"a", {0, 0}}, {"b", {11, 0}}, {"c", {22, 0}}, {"d", {22, 6}}}, 3},
      // Equal keys: the earlier node gets the slot, the next one the slot after.
      {"a -> x\na -> y", {{"a", {0, 0}}, {"x", {0, 6}}, {"y", {11, 6}}}, 2},
      {"a -> y\na -> x\ny\nx", {{"a", {0, 0}}, {"x", {11, 6}}, {"y", {0, 6}}}, 2},
      // n: two edges from a (slot 0), one from b (slot 3): floor(3 / 3) = 1.
      {"a\np\nq\nb\na -> n\na -> n\nb -> n",
       {{"a", {0, 0}}, {"p", {11, 0}}, {"q", {22, 0}}, {"b", {33, 0}}, {"n", {11, 6}}},
       4},
      // Sorting by key moves a later node left of an earlier one.
      {"a\nb\nb -> x\na -> y", {{"a", {0, 0}}, {"b", {11, 0}}, {"x", {11, 6}}, {"y", {0, 6}}}, 2},
  };
  for (const auto& c : cases) {
    const auto l = must_lay(c.source);
    EXPECT_EQ(positions(l), c.at) << c.source;
    EXPECT_EQ(l.col_x.size(), c.columns) << c.source;
  }
}

TEST(Layout, LastDeclarationDecidesShapeAndLabel) {
  const struct {
    std::string_view source;
    std::vector<std::string> order;
    NodeInfo a;
  } cases[] = {
      {"a[circle]\na: x", {"a"}, {"x", Shape::Box}},
      {"a: x\na", {"a"}, {"x", Shape::Box}},
      {"a: x\na[dia]: y", {"a"}, {"y", Shape::Diamond}},
      // Declared names come first, edge-only names after, in edge order.
      {"b -> a\nc -> b\na[cyl]", {"a", "b", "c"}, {"a", Shape::Cylinder}},
      {"x.y -> a", {"x.y", "a"}, {"a", Shape::Box}},
  };
  for (const auto& c : cases) {
    const auto l = must_lay(c.source);
    EXPECT_EQ(l.node_order, c.order) << c.source;
    EXPECT_EQ(l.node_info.at("a"), c.a) << c.source;
  }
  EXPECT_EQ(must_lay("x.y -> a").node_info.at("x.y"), (NodeInfo{"y", Shape::Box}));
}

TEST(Layout, GroupsNameTheirNodesByPath) {
  const auto l = must_lay(
      "a\n"
      "g {\n"
      "x\n"
      "x -> other.y\n"
      "a -> b: lbl\n"
      "}\n");
  EXPECT_EQ(l.node_order, (std::vector<std::string>{"a", "g.x", "other.y", "g.a", "g.b"}));
  EXPECT_EQ(l.node_info.at("g.x"), (NodeInfo{"x", Shape::Box}));
  EXPECT_EQ(l.node_info.at("other.y"), (NodeInfo{"y", Shape::Box}));
  EXPECT_EQ(l.node_info.at("g.a"), (NodeInfo{"a", Shape::Box}));
  EXPECT_EQ(l.edges, (std::vector<GraphEdge>{{"g.x", "other.y", std::nullopt, Arrow::Forward},
                                             {"g.a", "g.b", "lbl", Arrow::Forward}}));
  // other.y lies outside g but an edge written in g names it.
  EXPECT_EQ(named_groups(l), (std::vector<NamedGroup>{{{"g.a", "g.b", "g.x", "other.y"}, std::nullopt}}));

  // Post-order: h before g; g's members include h's.
  const auto nested = must_lay("g: \"G\" {\nh {\nx\n}\nz\n}\nk {\nz\n}");
  EXPECT_EQ(
      named_groups(nested),
      (std::vector<NamedGroup>{{{"g.h.x"}, std::nullopt}, {{"g.h.x", "g.z"}, "G"}, {{"k.z"}, std::nullopt}}));
  // An empty group still gets its entry.
  EXPECT_EQ(named_groups(must_lay("e {\n}\na")), (std::vector<NamedGroup>{{{}, std::nullopt}}));
}

TEST(Layout, GroupMembersAreSortedByteWiseWithoutDuplicates) {
  const std::vector<GraphStmt> inner{
      GraphNode{"\xC3\xA9", std::nullopt, Shape::Box},  // é: its lead byte sorts after every ASCII byte
      GraphEdge{"z", "Z", std::nullopt, Arrow::Forward},
      GraphEdge{"ab", "a", std::nullopt, Arrow::Forward},
      GraphEdge{"_", "z", std::nullopt, Arrow::Forward},
  };
  const std::vector<GraphStmt> top{libdiag::GraphGroup{"g", inner, std::nullopt}};
  const auto l = graph::layout(top, Direction::Down, unlimited, unlimited);
  ASSERT_TRUE(l);
  EXPECT_EQ(named_groups(*l).at(0).members,
            (std::vector<std::string>{"g.Z", "g._", "g.a", "g.ab", "g.z", "g.\xC3\xA9"}));
}

TEST(Layout, GroupsNestedToTheLimitListEveryInnerNode) {
  // 256 levels, nodes at the bottom and an edge halfway up to a top-level node.
  std::string source;
  for (int i = 0; i < 256; ++i) source += "level {\n";
  for (int i = 0; i < 40; ++i) source += "x" + std::to_string(i) + "\n";
  for (int i = 0; i < 128; ++i) source += "}\n";
  source += "x0 -> top.t\n";
  for (int i = 0; i < 128; ++i) source += "}\n";
  const auto l = must_lay(source);
  ASSERT_EQ(l.groups.size(), 256u);
  ASSERT_EQ(l.node_order.size(), 42u);  // 40 declared, then the outer x0 and top.t
  const auto groups = named_groups(l);
  EXPECT_EQ(groups[0].members.size(), 40u);
  EXPECT_EQ(groups[127].members.size(), 40u);
  EXPECT_EQ(groups[128].members.size(), 42u);
  EXPECT_EQ(groups[255].members, groups[128].members);
  EXPECT_TRUE(std::is_sorted(groups[255].members.begin(), groups[255].members.end()));
  EXPECT_EQ(groups[255].members.back(), "top.t");
}

TEST(Layout, BoxesHoldDecoratedOrTrimmedLines) {
  const struct {
    std::string_view source;
    NodeBox box;
  } cases[] = {
      {"a[dia]", {{"< a >"}, 5, 9, 3}},
      {"a[circle]", {{"( a )"}, 5, 9, 3}},
      {"a[dot]", {{"* a"}, 3, 7, 3}},
      {"a[cyl]", {{"= a ="}, 5, 9, 3}},
      {"a[cloud]", {{"~ a ~"}, 5, 9, 3}},
      {"a[person]", {{"@ a"}, 3, 7, 3}},
      {"a[box]: h\xC3\xA9llo", {{"h\xC3\xA9llo"}, 5, 9, 3}},  // five characters, six bytes
      {"a: \"\"", {{""}, 1, 5, 3}},
      // Several lines: trimmed, never decorated; empty pieces count.
      {"a[dia]: \"  one \\n two\u3000\\n\"", {{"one", "two", ""}, 3, 7, 5}},
      {"a[dia]: \"x\\n y\"", {{"x", "y"}, 1, 5, 4}},
      // Indented continuation lines extend the label.
      {"a: first\n  second line", {{"first", "second line"}, 11, 15, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(must_lay(c.source).boxes.at("a"), c.box) << c.source;
}

TEST(Layout, BoxesAreCentredInTheirCells) {
  // Column 0 is 9 wide (band 13): a's box of 5 leans left by half a cell.
  const auto down = must_lay("a -> bbbbbbbbb\na -> c");
  EXPECT_EQ(positions(down), (Pos{{"a", {4, 0}}, {"bbbbbbbbb", {0, 6}}, {"c", {19, 6}}}));
  EXPECT_EQ(down.col_x, (Cells{0, 19}));
  // A row of height 5 centres a box of 3.
  const auto right = must_lay("dir: right\na: \"x\\ny\\nz\"\na -> b\nb -> c: \"\"");
  EXPECT_EQ(positions(right), (Pos{{"a", {0, 0}}, {"b", {11, 1}}, {"c", {22, 1}}}));
  EXPECT_EQ(right.height, 7u);
}

TEST(Layout, EdgeLabelsWidenGapsBetweenNeighbouringLayersWhenHorizontal) {
  const struct {
    std::string_view source;
    Cells col_x;
  } cases[] = {
      {"dir: right\na -> b: \"0123456789\"", {0, 18}},
      {"dir: right\na <- b: \"0123456789\"", {0, 18}},
      {"dir: right\na -> b: abc", {0, 11}},
      {"dir: right\na -> b: abcd", {0, 12}},
      // Two layers apart: no gap widens.
      {"dir: right\na -> b\nb -> c\na -> c: \"0123456789\"", {0, 11, 22}},
      {"dir: right\na -> b: \"0123456789\"\nb -> c", {0, 18, 29}},
      // Left: the gap list is mirrored with the columns.
      {"dir: left\na -> b: \"0123456789\"\nb -> c", {0, 11, 29}},
      // Vertical layouts never widen gaps for labels.
      {"a -> b: \"0123456789\"\na -> c", {0, 11}},
      {"dir: up\na -> b: \"0123456789\"\na -> c", {0, 11}},
  };
  for (const auto& c : cases) EXPECT_EQ(must_lay(c.source).col_x, c.col_x) << c.source;
  EXPECT_EQ(positions(must_lay("dir: left\na -> b: \"0123456789\"\nb -> c")),
            (Pos{{"a", {29, 0}}, {"b", {11, 0}}, {"c", {0, 0}}}));
}

TEST(Layout, FittingTheWidthShrinksGapsThenColumns) {
  const struct {
    std::string_view source;
    std::uint64_t max_width;
    Cells col_x;
    std::string a_line;
    std::uint64_t width;
  } cases[] = {
      // Natural: columns 10 + 4 each, W = 32, one gap of 6.
      {"dir: right\naaaaaaaaaa -> bbbbbbbbbb", 38, {0, 20}, "aaaaaaaaaa", 36},
      // A = 3: the gap becomes 6 * 3 / 6 = 3, and then everything fits.
      {"dir: right\naaaaaaaaaa -> bbbbbbbbbb", 35, {0, 17}, "aaaaaaaaaa", 33},
      // The gap stops at 2; columns are capped at (33 - (2 + 8 + 4)) / 2 = 9.
      {"dir: right\naaaaaaaaaa -> bbbbbbbbbb", 33, {0, 15}, "aaaaaaaa\u2026", 30},
      // Nothing fits: a gap of 2, columns of one character, "…" alone.
      {"dir: right\naaaaaaaaaa -> bbbbbbbbbb", 10, {0, 7}, "\u2026", 14},
      {"dir: right\naaaaaaaaaa -> bbbbbbbbbb", 0, {0, 7}, "\u2026", 14},
      // One column: no gap to shrink, the text width is capped at once.
      {"aaaa", 11, {0}, "aa\u2026", 9},
      {"aaaa", 3, {0}, "\u2026", 7},
      // A column already narrower than the cap (6) keeps its width.
      {"dir: right\naaaaaaaaaa -> bbb", 26, {0, 12}, "aaaaa\u2026", 21},
      {"a[dia]", 0, {0}, "\u2026", 7},
  };
  for (const auto& c : cases) {
    const auto l = must_lay(c.source, c.max_width);
    EXPECT_EQ(l.col_x, c.col_x) << c.source << " in " << c.max_width;
    const std::string a = l.node_order.front();
    EXPECT_EQ(l.boxes.at(a).lines, std::vector<std::string>{c.a_line}) << c.source << " in " << c.max_width;
    EXPECT_EQ(l.width, c.width) << c.source << " in " << c.max_width;
  }
  // Gaps shrink in proportion: 13 and 6 with A = 30 - 19 = 11 become 7 and 3.
  EXPECT_EQ(must_lay("dir: right\na -> b: \"0123456789\"\nb -> c", 30).col_x, (Cells{0, 12, 20}));
  // Multi-line labels truncate line by line.
  EXPECT_EQ(must_lay("a: \"abcdef\\nab\"", 11).boxes.at("a"), (NodeBox{{"ab\u2026", "ab"}, 3, 7, 4}));
}

TEST(Layout, ShortHeightTightensTheRowGapToTwo) {
  const struct {
    std::string_view source;
    std::uint64_t max_height;
    Cells row_y;
  } cases[] = {
      // R = 2, H = 6: the gap stays 3 while 3 R + H + 1 = 13 fits.
      {"a -> b", 13, {0, 6}},
      {"a -> b", 12, {0, 5}},
      {"a -> b", 0, {0, 5}},
      {"a -> b\nb -> c", 19, {0, 6, 12}},
      {"a -> b\nb -> c", 18, {0, 5, 10}},
      // One row: nothing between rows to tighten.
      {"a", 0, {0}},
      {"dir: right\na -> b\na -> c", 12, {0, 5}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(must_lay(c.source, unlimited, c.max_height).row_y, c.row_y) << c.source;
}

}  // namespace
