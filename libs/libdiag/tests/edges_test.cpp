// The edge router on hand-placed boxes: one table of cases per layout axis,
// each drawing the boxes, then the edges, and comparing the whole text. The
// cases cover every route shape, heads at either end, corners merging into
// tees on earlier lines, crossings, cut labels and self-edges.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "libdiag/canvas.hpp"
#include "libdiag/graph/edges.hpp"
#include "libdiag/graph/layout.hpp"

namespace {

using namespace libdiag;
using u64 = std::uint64_t;

struct Node {
  std::string name;
  u64 x, y, w = 5, h = 3;
};

struct Case {
  const char* what;
  std::vector<Node> nodes;
  std::vector<u64> bands;  // col_x of a horizontal layout, row_y of a vertical one
  std::vector<GraphEdge> edges;
  const char* text;
};

// Each box with its name one cell in, then the edges.
std::string draw(Direction direction, const Case& k) {
  graph::GraphLayout g;
  g.horizontal = direction == Direction::Right || direction == Direction::Left;
  g.reversed = direction == Direction::Left || direction == Direction::Up;
  (g.horizontal ? g.col_x : g.row_y) = k.bands;
  (g.horizontal ? g.row_y : g.col_x) = {0};
  g.edges = k.edges;
  canvas::Canvas c(40, 20);
  for (const Node& n : k.nodes) {
    g.node_order.push_back(n.name);
    g.positions[n.name] = {n.x, n.y};
    g.boxes[n.name] = graph::NodeBox{{n.name}, 1, n.w, n.h};
    c.draw_box(n.x, n.y, n.w, n.h);
    c.put_str(n.x + 2, n.y + 1, n.name);
  }
  graph::edges::draw_edges(c, g, direction);
  return c.to_text();
}

GraphEdge edge(std::string from, std::string to, Arrow arrow = Arrow::Forward, const char* label = nullptr) {
  GraphEdge e{std::move(from), std::move(to), std::nullopt, arrow};
  if (label) e.label = label;
  return e;
}

void run(Direction direction, const std::vector<Case>& cases) {
  for (const Case& k : cases) EXPECT_EQ(draw(direction, k), k.text) << k.what;
}

const std::vector<Node> row_of_two = {{"a", 0, 0}, {"b", 11, 0}};
const std::vector<Node> row_of_three = {{"a", 0, 0}, {"b", 11, 0}, {"c", 22, 0}};

TEST(EdgeRoutes, Horizontal) {
  run(Direction::Right,
      {
          {"H2 straight, label cut before the head",
           row_of_two,
           {0, 11},
           {edge("a", "b", Arrow::Forward, "abcdefgh")},
           "┌───┐      ┌───┐\n"
           "│ a │─abcd>│ b │\n"
           "└───┘      └───┘"},
          {"H2 straight, heads at both ends, label between them",
           row_of_two,
           {0, 11},
           {edge("a", "b", Arrow::Both, "abcdefgh")},
           "┌───┐      ┌───┐\n"
           "│ a │<abcd>│ b │\n"
           "└───┘      └───┘"},
          {"H2 in a two-cell gap: the label disappears; no heads for --",
           {{"a", 0, 0}, {"b", 7, 0}, {"c", 0, 4}, {"d", 7, 4}},
           {0, 7},
           {edge("a", "b", Arrow::Forward, "gone"), edge("c", "d", Arrow::Undirected, "gone")},
           "┌───┐  ┌───┐\n"
           "│ a │─>│ b │\n"
           "└───┘  └───┘\n"
           "\n"
           "┌───┐  ┌───┐\n"
           "│ c │──│ d │\n"
           "└───┘  └───┘"},
          {"H2 jog two columns left of the target band, label on the side towards it",
           {{"a", 0, 0}, {"b", 11, 4}},
           {0, 11},
           {edge("a", "b", Arrow::Forward, "label")},
           "┌───┐\n"
           "│ a │────┐\n"
           "└───┘ lab│\n"
           "         │\n"
           "         │ ┌───┐\n"
           "         └>│ b │\n"
           "           └───┘"},
          {"H2 jog upwards, head at the source",
           {{"a", 0, 4}, {"b", 11, 0}},
           {0, 11},
           {edge("a", "b", Arrow::Backward, "up")},
           "           ┌───┐\n"
           "         ┌─│ b │\n"
           "         │ └───┘\n"
           "         │\n"
           "┌───┐ up │\n"
           "│ a │<───┘\n"
           "└───┘"},
          {"H1 straight down, label midway",
           {{"a", 0, 0}, {"b", 0, 6}},
           {0},
           {edge("a", "b", Arrow::Forward, "go")},
           "┌───┐\n"
           "│ a │\n"
           "└───┘\n"
           "  │\n"
           "  │ go\n"
           "  v\n"
           "┌───┐\n"
           "│ b │\n"
           "└───┘"},
          {"H1 up with a jog, heads at both ends",
           {{"t", 0, 0}, {"s", 2, 6, 7}},
           {0},
           {edge("s", "t", Arrow::Both, "up")},
           "┌───┐\n"
           "│ t │\n"
           "└───┘\n"
           "  ^\n"
           "  │    up\n"
           "  └──v\n"
           "  ┌─────┐\n"
           "  │ s   │\n"
           "  └─────┘"},
          {"H3 around the middle layer; its first corner merges into the earlier line",
           row_of_three,
           {0, 11, 22},
           {edge("a", "b"), edge("a", "c", Arrow::Forward, "far")},
           "┌───┐      ┌───┐      ┌───┐\n"
           "│ a │────┬>│ b │    ┌>│ c │\n"
           "└───┘    │ └───┘    │ └───┘\n"
           "         │          │\n"
           "         └─far──────┘"},
          {"H4 back to an earlier column through the free row",
           row_of_two,
           {0, 11},
           {edge("b", "a", Arrow::Forward, "back")},
           "┌───┐      ┌───┐\n"
           "│ a │      │ b │\n"
           "└───┘      └───┘\n"
           "    ^      │\n"
           "    └─back─┘"},
          {"H4 with a head at the source too",
           row_of_two,
           {0, 11},
           {edge("b", "a", Arrow::Both)},
           "┌───┐      ┌───┐\n"
           "│ a │      │ b │\n"
           "└───┘      └───┘\n"
           "    ^      ^\n"
           "    └──────┘"},
          {"self-edge: heads only, beside the box; the label is cut to nothing",
           {{"a", 6, 0}},
           {6},
           {edge("a", "a", Arrow::Both, "self")},
           "      ┌───┐\n"
           "     >│ a │<\n"
           "      └───┘"},
          {"an endpoint that is not placed: nothing, not even the label",
           row_of_two,
           {0, 11},
           {edge("a", "zz", Arrow::Both, "lost"), edge("zz", "b", Arrow::Forward, "lost")},
           "┌───┐      ┌───┐\n"
           "│ a │      │ b │\n"
           "└───┘      └───┘"},
      });
}

TEST(EdgeRoutes, Vertical) {
  const std::vector<Node> column_of_two = {{"a", 0, 0}, {"b", 0, 6}};
  const std::vector<Node> column_of_three = {{"a", 0, 0}, {"b", 0, 6}, {"c", 0, 12}};
  run(Direction::Down,
      {
          {"V2 straight with heads at both ends",
           column_of_two,
           {0, 6},
           {edge("a", "b", Arrow::Both, "go")},
           "┌───┐\n"
           "│ a │\n"
           "└───┘\n"
           "  ^\n"
           "  │ go\n"
           "  v\n"
           "┌───┐\n"
           "│ b │\n"
           "└───┘"},
          {"V2 jog; a later ─ run crosses an earlier │ run",
           {{"a", 6, 0}, {"e", 14, 0}, {"f", 0, 6}, {"b", 6, 6}},
           {0, 6},
           {edge("a", "b"), edge("e", "f", Arrow::Forward, "x")},
           "      ┌───┐   ┌───┐\n"
           "      │ a │   │ e │\n"
           "      └───┘   └───┘\n"
           "        │       │\n"
           "  ┌─x───────────┘\n"
           "  v     v\n"
           "┌───┐ ┌───┐\n"
           "│ f │ │ b │\n"
           "└───┘ └───┘"},
          {"V1 side by side on one middle row",
           row_of_two,
           {0},
           {edge("a", "b", Arrow::Forward, "lbl")},
           "┌───┐      ┌───┐\n"
           "│ a │─────>│ b │\n"
           "└───┘      └───┘\n"
           "      lbl"},
          {"V1 to the left with a jog, heads at both ends",
           {{"s", 11, 0}, {"t", 0, 1, 5, 5}},
           {0},
           {edge("s", "t", Arrow::Both, "lbl")},
           "           ┌───┐\n"
           "┌───┐     >│ s │\n"
           "│ t │     │└───┘\n"
           "│   │<────┘\n"
           "│   │\n"
           "└───┘\n"
           "      lbl"},
          {"V3 around the right; its first corner merges into the earlier line",
           column_of_three,
           {0, 6, 12},
           {edge("a", "b"), edge("a", "c", Arrow::Forward, "skip")},
           "┌───┐\n"
           "│ a │\n"
           "└───┘\n"
           "  │\n"
           "  ├───┐\n"
           "  v   │\n"
           "┌───┐ │\n"
           "│ b │ │\n"
           "└───┘ │\n"
           "      │\n"
           " skip─┘\n"
           "  v\n"
           "┌───┐\n"
           "│ c │\n"
           "└───┘"},
          {"V4 against the layers: out of the right sides to a free column",
           column_of_two,
           {0, 6},
           {edge("b", "a", Arrow::Forward, "back")},
           "┌───┐\n"
           "│ a │<┐\n"
           "└───┘ │\n"
           "      │\n"
           " back │\n"
           "      │\n"
           "┌───┐ │\n"
           "│ b │─┘\n"
           "└───┘"},
          {"self-edge: down the middle column, heads outside the box",
           {{"a", 0, 2, 5, 5}},
           {2},
           {edge("a", "a", Arrow::Both, "me")},
           "\n"
           "  v\n"
           "┌───┐\n"
           "│ │ │\n"
           "│ │ me\n"
           "│ │ │\n"
           "└───┘\n"
           "  ^"},
      });
}

TEST(EdgeRoutes, VerticalUpwards) {
  run(Direction::Up,
      {
          {"V2 jog upwards: turning row two above the source's band",
           {{"b", 11, 0}, {"a", 0, 6}},
           {0, 6},
           {edge("a", "b", Arrow::Forward, "lbl")},
           "           ┌───┐\n"
           "           │ b │\n"
           "           └───┘\n"
           "             ^\n"
           "  ┌─lbl──────┘\n"
           "  │\n"
           "┌───┐\n"
           "│ a │\n"
           "└───┘"},
          {"V3 upwards around the right",
           {{"c", 0, 0}, {"b", 0, 6}, {"a", 0, 12}},
           {0, 6, 12},
           {edge("a", "c", Arrow::Forward, "up")},
           "┌───┐\n"
           "│ c │\n"
           "└───┘\n"
           "  ^\n"
           "  └up─┐\n"
           "      │\n"
           "┌───┐ │\n"
           "│ b │ │\n"
           "└───┘ │\n"
           "      │\n"
           "  ┌───┘\n"
           "  │\n"
           "┌───┐\n"
           "│ a │\n"
           "└───┘"},
          {"V4 in an upward layout: the target lies below",
           {{"a", 0, 0}, {"b", 0, 6}},
           {0, 6},
           {edge("a", "b", Arrow::Backward)},
           "┌───┐\n"
           "│ a │<┐\n"
           "└───┘ │\n"
           "      │\n"
           "      │\n"
           "      │\n"
           "┌───┐ │\n"
           "│ b │─┘\n"
           "└───┘"},
      });
}

TEST(EdgeRoutes, FreeRowAndColumn) {
  const std::vector<graph::edges::Placed> nodes = {{0, 0, 5, 3}, {10, 4, 5, 6}};
  EXPECT_EQ(graph::edges::lowest_free_row(nodes, 0, 5), 4u);
  EXPECT_EQ(graph::edges::lowest_free_row(nodes, 4, 11), 11u);  // both spans meet it
  EXPECT_EQ(graph::edges::lowest_free_row(nodes, 5, 10), 1u);   // the gap: none does
  EXPECT_EQ(graph::edges::rightmost_free_column(nodes, 3, 4), 1u);
  EXPECT_EQ(graph::edges::rightmost_free_column(nodes, 2, 5), 16u);
}

}  // namespace
