// The edge router on hand-placed boxes: one table of cases per layout axis,
// each drawing the boxes, then the edges, and comparing the whole text. The
// cases cover every route shape, heads at either end, corners merging into
// tees on earlier lines, crossings, cut labels and self-edges.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graph_edge.hpp"
#include "libdiag/canvas.hpp"
#include "libdiag/graph/edges.hpp"
#include "libdiag/graph/layout.hpp"

namespace {

using namespace libdiag;
using u64 = std::uint64_t;

// Checks where the edge router puts lines, heads and labels by comparing whole drawings with
// pictures in the source. A test hands run a direction and a table of cases; draw fills a
// GraphLayout by hand for each case, paints the boxes, lets draw_edges work over them and returns
// the text. No layout pass runs, so the coordinates and bands of a case must agree with each
// other. The last test skips the canvas and checks the searches for a free row and column
// directly.
struct Node {
  std::string name;
  u64 x, y, w = 5, h = 3;
};

struct Case {
  const char* what;
  std::vector<Node> nodes;
  std::vector<u64> bands;  // col_x of a horizontal layout, row_y of a vertical one
  // Order matters: where two lines cross the later one stays visible, and a later corner that
  // falls on a straight line becomes a tee.
  std::vector<GraphEdge> edges;
  const char* text;  // a raw string that starts on the line after its opening quote
};

// Each box with its name one cell in, then the edges.
std::string draw(Direction direction, const Case& k) {
  graph::GraphLayout g;
  // Both flags must match what graph::layout sets for the same direction: Left is horizontal and
  // reversed, Up is reversed only. This one also decides which axis receives the bands; the other
  // gets a single band at 0.
  g.horizontal = direction == Direction::Right || direction == Direction::Left;
  g.reversed = direction == Direction::Left || direction == Direction::Up;
  (g.horizontal ? g.col_x : g.row_y) = k.bands;
  (g.horizontal ? g.row_y : g.col_x) = {0};
  g.edges = k.edges;
  canvas::Canvas c(40, 20);
  for (const Node& n : k.nodes) {
    g.node_order.push_back(n.name);
    // The name is the key that joins an edge to its ends. No node is called zz, so edges naming it
    // find no position and draw nothing.
    g.positions[n.name] = {n.x, n.y};
    g.boxes[n.name] = graph::NodeBox{{n.name}, 1, n.w, n.h};
    c.draw_box(n.x, n.y, n.w, n.h);
    c.put_str(n.x + 2, n.y + 1, n.name);
  }
  // Has to come after the boxes, since the last write to a cell wins: the vertical self-edge runs
  // down column 5 / 2 = 2 and replaces the name written there at 0 + 2.
  graph::edges::draw_edges(c, g, direction);
  return c.to_text();
}

void run(Direction direction, const std::vector<Case>& cases) {
  // substr(1) removes the line feed that opens every raw string; an entirely empty text would make
  // it throw. EXPECT_EQ lets the remaining cases run after a mismatch, and the title tells which
  // one failed.
  for (const Case& k : cases) EXPECT_EQ(draw(direction, k), std::string_view(k.text).substr(1)) << k.what;
}

const std::vector<Node> row_of_two = {{"a", 0, 0}, {"b", 11, 0}};
const std::vector<Node> row_of_three = {{"a", 0, 0}, {"b", 11, 0}, {"c", 22, 0}};

// A label gets only the cells that line and heads leave over. The gap between columns 4 and 11 has
// six cells; the first and last are kept, so 6 - 2 = 4 letters of abcdefgh remain, with one head
// or two. A gap of two cells leaves none.
TEST(EdgeRoutes, Horizontal) {
  // In the titles H1 joins boxes of one band, H2 those of neighbouring bands, H3 skips a band and
  // H4 runs against the layers; V1 to V4 mean the same for vertical layouts.
  run(Direction::Right,
      {
          {"H2 straight, label cut before the head",
           row_of_two,
           {0, 11},
           {edge("a", "b", Arrow::Forward, "abcdefgh")},
           R"(
┌───┐      ┌───┐
│ a │─abcd>│ b │
└───┘      └───┘)"},
          {"H2 straight, heads at both ends, label between them",
           row_of_two,
           {0, 11},
           {edge("a", "b", Arrow::Both, "abcdefgh")},
           R"(
┌───┐      ┌───┐
│ a │<abcd>│ b │
└───┘      └───┘)"},
          {"H2 in a two-cell gap: the label disappears; no heads for --",
           {{"a", 0, 0}, {"b", 7, 0}, {"c", 0, 4}, {"d", 7, 4}},
           {0, 7},
           {edge("a", "b", Arrow::Forward, "gone"), edge("c", "d", Arrow::Undirected, "gone")},
           R"(
┌───┐  ┌───┐
│ a │─>│ b │
└───┘  └───┘

┌───┐  ┌───┐
│ c │──│ d │
└───┘  └───┘)"},
          {"H2 jog two columns left of the target band, label on the side towards it",
           {{"a", 0, 0}, {"b", 11, 4}},
           {0, 11},
           {edge("a", "b", Arrow::Forward, "label")},
           R"(
┌───┐
│ a │────┐
└───┘ lab│
         │
         │ ┌───┐
         └>│ b │
           └───┘)"},
          {"H2 jog upwards, head at the source",
           {{"a", 0, 4}, {"b", 11, 0}},
           {0, 11},
           {edge("a", "b", Arrow::Backward, "up")},
           R"(
           ┌───┐
         ┌─│ b │
         │ └───┘
         │
┌───┐ up │
│ a │<───┘
└───┘)"},
          {"H1 straight down, label midway",
           {{"a", 0, 0}, {"b", 0, 6}},
           {0},
           {edge("a", "b", Arrow::Forward, "go")},
           R"(
┌───┐
│ a │
└───┘
  │
  │ go
  v
┌───┐
│ b │
└───┘)"},
          {"H1 up with a jog, heads at both ends",
           {{"t", 0, 0}, {"s", 2, 6, 7}},
           {0},
           {edge("s", "t", Arrow::Both, "up")},
           R"(
┌───┐
│ t │
└───┘
  ^
  │    up
  └──v
  ┌─────┐
  │ s   │
  └─────┘)"},
          {"H3 around the middle layer; its first corner merges into the earlier line",
           row_of_three,
           {0, 11, 22},
           {edge("a", "b"), edge("a", "c", Arrow::Forward, "far")},
           R"(
┌───┐      ┌───┐      ┌───┐
│ a │────┬>│ b │    ┌>│ c │
└───┘    │ └───┘    │ └───┘
         │          │
         └─far──────┘)"},
          {"H4 back to an earlier column through the free row",
           row_of_two,
           {0, 11},
           {edge("b", "a", Arrow::Forward, "back")},
           R"(
┌───┐      ┌───┐
│ a │      │ b │
└───┘      └───┘
    ^      │
    └─back─┘)"},
          {"H4 with a head at the source too",
           row_of_two,
           {0, 11},
           {edge("b", "a", Arrow::Both)},
           R"(
┌───┐      ┌───┐
│ a │      │ b │
└───┘      └───┘
    ^      ^
    └──────┘)"},
          {"self-edge: heads only, beside the box; the label is cut to nothing",
           {{"a", 6, 0}},
           {6},
           {edge("a", "a", Arrow::Both, "self")},
           R"(
      ┌───┐
     >│ a │<
      └───┘)"},
          {"an endpoint that is not placed: nothing, not even the label",
           row_of_two,
           {0, 11},
           {edge("a", "zz", Arrow::Both, "lost"), edge("zz", "b", Arrow::Forward, "lost")},
           R"(
┌───┐      ┌───┐
│ a │      │ b │
└───┘      └───┘)"},
      });
}

TEST(EdgeRoutes, Vertical) {
  const std::vector<Node> column_of_two = {{"a", 0, 0}, {"b", 0, 6}};
  // An edge from a to c passes b in column 0 + 5 + 1 = 6 and bends in rows 6 - 2 = 4 and 12 - 2 =
  // 10. Its label covers columns 1 to 4 of row 10 and so hides the corner in column 2.
  const std::vector<Node> column_of_three = {{"a", 0, 0}, {"b", 0, 6}, {"c", 0, 12}};
  // The crossing case depends on edge order: a to b first runs down column 8, then the run from e
  // to f in row 6 - 2 = 4 replaces its middle cell, leaving the head in row 5 below the crossing.
  run(Direction::Down, {
                           {"V2 straight with heads at both ends",
                            column_of_two,
                            {0, 6},
                            {edge("a", "b", Arrow::Both, "go")},
                            R"(
┌───┐
│ a │
└───┘
  ^
  │ go
  v
┌───┐
│ b │
└───┘)"},
                           {"V2 jog; a later ─ run crosses an earlier │ run",
                            {{"a", 6, 0}, {"e", 14, 0}, {"f", 0, 6}, {"b", 6, 6}},
                            {0, 6},
                            {edge("a", "b"), edge("e", "f", Arrow::Forward, "x")},
                            R"(
      ┌───┐   ┌───┐
      │ a │   │ e │
      └───┘   └───┘
        │       │
  ┌─x───────────┘
  v     v
┌───┐ ┌───┐
│ f │ │ b │
└───┘ └───┘)"},
                           {"V1 side by side on one middle row",
                            row_of_two,
                            {0},
                            {edge("a", "b", Arrow::Forward, "lbl")},
                            R"(
┌───┐      ┌───┐
│ a │─────>│ b │
└───┘      └───┘
      lbl)"},
                           {"V1 to the left with a jog, heads at both ends",
                            {{"s", 11, 0}, {"t", 0, 1, 5, 5}},
                            {0},
                            {edge("s", "t", Arrow::Both, "lbl")},
                            R"(
           ┌───┐
┌───┐     >│ s │
│ t │     │└───┘
│   │<────┘
│   │
└───┘
      lbl)"},
                           {"V3 around the right; its first corner merges into the earlier line",
                            column_of_three,
                            {0, 6, 12},
                            {edge("a", "b"), edge("a", "c", Arrow::Forward, "skip")},
                            R"(
┌───┐
│ a │
└───┘
  │
  ├───┐
  v   │
┌───┐ │
│ b │ │
└───┘ │
      │
 skip─┘
  v
┌───┐
│ c │
└───┘)"},
                           {"V4 against the layers: out of the right sides to a free column",
                            column_of_two,
                            {0, 6},
                            {edge("b", "a", Arrow::Forward, "back")},
                            R"(
┌───┐
│ a │<┐
└───┘ │
      │
 back │
      │
┌───┐ │
│ b │─┘
└───┘)"},
                           {"self-edge: down the middle column, heads outside the box",
                            {{"a", 0, 2, 5, 5}},
                            {2},
                            {edge("a", "a", Arrow::Both, "me")},
                            R"(

  v
┌───┐
│ │ │
│ │ me
│ │ │
└───┘
  ^)"},
                       });
}

// The first layer lies at the bottom here, yet turning rows are still counted upwards from the top
// of a band: the edge that skips b turns in row 12 - 2 = 10 and again in row 6 - 2 = 4.
TEST(EdgeRoutes, VerticalUpwards) {
  run(Direction::Up, {
                         {"V2 jog upwards: turning row two above the source's band",
                          {{"b", 11, 0}, {"a", 0, 6}},
                          {0, 6},
                          {edge("a", "b", Arrow::Forward, "lbl")},
                          R"(
           ┌───┐
           │ b │
           └───┘
             ^
  ┌─lbl──────┘
  │
┌───┐
│ a │
└───┘)"},
                         {"V3 upwards around the right",
                          {{"c", 0, 0}, {"b", 0, 6}, {"a", 0, 12}},
                          {0, 6, 12},
                          {edge("a", "c", Arrow::Forward, "up")},
                          R"(
┌───┐
│ c │
└───┘
  ^
  └up─┐
      │
┌───┐ │
│ b │ │
└───┘ │
      │
  ┌───┘
  │
┌───┐
│ a │
└───┘)"},
                         {"V4 in an upward layout: the target lies below",
                          {{"a", 0, 0}, {"b", 0, 6}},
                          {0, 6},
                          {edge("a", "b", Arrow::Backward)},
                          R"(
┌───┐
│ a │<┐
└───┘ │
      │
      │
      │
┌───┐ │
│ b │─┘
└───┘)"},
                     });
}

TEST(EdgeRoutes, FreeRowAndColumn) {
  const std::vector<graph::edges::Placed> nodes = {{0, 0, 5, 3}, {10, 4, 5, 6}};
  // One row stays blank below the lowest box that the columns meet, here only the first: 0 + 3 + 1
  // = 4.
  EXPECT_EQ(graph::edges::lowest_free_row(nodes, 0, 5), 4u);
  EXPECT_EQ(graph::edges::lowest_free_row(nodes, 4, 11), 11u);  // both spans meet it
  // The span excludes its end: the second box starts in column 10 and does not count, nor does the
  // first, which ends in column 4.
  EXPECT_EQ(graph::edges::lowest_free_row(nodes, 5, 10), 1u);   // the gap: none does
  EXPECT_EQ(graph::edges::rightmost_free_column(nodes, 3, 4), 1u);
  // Rows 2 to 4 meet both boxes, and the one reaching further right decides: 10 + 5 + 1 = 16
  // against 0 + 5 + 1 = 6.
  EXPECT_EQ(graph::edges::rightmost_free_column(nodes, 2, 5), 16u);
}

}  // namespace
