// Properties over random graphs: the linear ranks equal those of the
// pass-by-pass relaxation they replace, and laid-out boxes never overlap
// whatever the limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "graph/ranks.hpp"
#include "libdiag/graph/layout.hpp"
#include "libdiag/graph/svg.hpp"
#include "text/utf8.hpp"
#include "well_formed.hpp"

namespace {

using namespace libdiag;
using graph::detail::Adjacency;
using Edges = std::vector<std::pair<std::size_t, std::size_t>>;

// The reference: passes over the kept edges in recorded order, each seeing
// the updates of the edges before it, until a pass changes nothing or n
// passes have run.
std::vector<std::size_t> relaxation_ranks(std::size_t n, const Edges& acyclic) {
  // A node that no kept edge enters stays at rank 0.
  std::vector<std::size_t> rank(n, 0);
  for (std::size_t pass = 1;; ++pass) {
    bool changed = false;
    for (const auto& [tail, head] : acyclic) {
      // Ranks are only ever raised, so each ends as the number of edges on the longest kept path
      // into the node.
      if (rank[head] < rank[tail] + 1) {
        rank[head] = rank[tail] + 1;
        changed = true;
      }
    }
    // Without a cycle a path has at most n - 1 edges, so n - 1 passes settle the ranks and the nth
    // finds nothing to change. The limit also ends the loop if the kept edges did hold a cycle.
    if (!changed || pass >= n) return rank;
  }
}

// Both ways of ranking get the same kept edges, so a difference comes from the ranking and not
// from the choice of edges to drop. Endpoints must be below n, because they index the rank vector
// unchecked.
void expect_same_ranks(std::size_t n, const Edges& edges, const std::string& what) {
  const Adjacency adj = Adjacency::make(n, edges);
  const auto cycles = graph::detail::break_cycles(adj);
  EXPECT_EQ(graph::detail::longest_path_ranks(adj, cycles), relaxation_ranks(n, cycles.acyclic)) << what;
  // Every kept edge climbs a rank, so the kept edges hold no cycle.
  const auto rank = relaxation_ranks(n, cycles.acyclic);
  for (const auto& [t, h] : cycles.acyclic) EXPECT_LT(rank[t], rank[h]) << what;
}

TEST(RandomGraphs, LinearRanksEqualTheRelaxation) {
  // The seed is fixed so that a failing round number can be run again.
  std::mt19937 rng(64);
  for (int round = 0; round < 400; ++round) {
    // At least one node, since the endpoints below are taken modulo n.
    const std::size_t n = 1 + rng() % 60;
    // From no edges up to three per node, so both sparse and cyclic graphs turn up.
    const std::size_t e = rng() % (3 * n + 1);
    Edges edges;
    for (std::size_t i = 0; i < e; ++i) edges.emplace_back(rng() % n, rng() % n);  // loops and repeats too
    expect_same_ranks(n, edges, "round " + std::to_string(round));
  }
  // A chain listed against its order: the relaxation needs a pass per node.
  Edges chain;
  // The edges run from (1998, 1999) down to (0, 1), so after pass k node i has rank min(i, k).
  // Pass 1999 settles the last node and pass 2000, the limit for this n, sees no change.
  for (std::size_t i = 1999; i > 0; --i) chain.emplace_back(i - 1, i);
  expect_same_ranks(2000, chain, "chain");
}

TEST(RandomGraphs, CyclesAreBrokenWhereTheSearchClosesThem) {
  // 0 -> 1 -> 2 -> 0, and 2 -> 2: the search from 0 drops 2 -> 0 and the loop.
  const Adjacency adj = Adjacency::make(3, {{0, 1}, {1, 2}, {2, 0}, {2, 2}});
  const auto cycles = graph::detail::break_cycles(adj);
  EXPECT_EQ(cycles.acyclic, (Edges{{0, 1}, {1, 2}}));
  // A node finishes after the nodes its kept edges lead to, so this list read backwards, 0, 1, 2,
  // puts each tail before its head.
  EXPECT_EQ(cycles.finished, (std::vector<std::size_t>{2, 1, 0}));
  EXPECT_EQ(graph::detail::longest_path_ranks(adj, cycles), (std::vector<std::size_t>{0, 1, 2}));
}

std::string random_label(std::mt19937& rng) {
  // The accented piece is 5 bytes but 3 scalars, which tells a width counted in bytes from one
  // counted in scalars. The last piece needs escaping in XML.
  static const char* const pieces[] = {"x",  "node", "\xC3\xA9t\xC3\xA9", "a longer label", " pad ",
                                       "\\", "&<>"};
  std::string s;
  // Zero parts give an empty label, which is not the same as no label.
  const int parts = static_cast<int>(rng() % 4);
  for (int i = 0; i < parts; ++i) {
    if (i > 0 && rng() % 3 == 0) s += '\n';
    s += pieces[rng() % std::size(pieces)];
  }
  return s;
}

// Of ten picks, three make a node, six an edge and one a group. At depth 3 a group pick makes an
// edge instead, so groups nest at most three deep. That limit is what ends the recursion: edges
// shrinks by four at each level, but nodes / 2 statements remain. nodes must not be 0, because
// names are taken modulo it.
std::vector<GraphStmt> random_statements(std::mt19937& rng, std::size_t nodes, std::size_t edges, int depth) {
  std::vector<GraphStmt> out;
  const auto name = [&] { return "n" + std::to_string(rng() % nodes); };
  const std::size_t count = nodes / 2 + edges;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned pick = rng() % 10;
    if (pick < 3) {
      std::optional<std::string> label;
      if (rng() % 2) label = random_label(rng);
      // The modulus is the number of Shape values, as 4 is for Arrow and Direction, so the cast
      // gives a named value.
      out.push_back(GraphNode{name(), label, static_cast<Shape>(rng() % 7)});
    } else if (pick < 9 || depth >= 3) {
      std::optional<std::string> label;
      if (rng() % 3 == 0) label = random_label(rng);
      // Some endpoints name nodes outside the current group.
      std::string to = rng() % 5 == 0 ? "top." + name() : name();
      out.push_back(GraphEdge{name(), std::move(to), label, static_cast<Arrow>(rng() % 4)});
    } else {
      out.push_back(libdiag::GraphGroup{"g" + std::to_string(i),
                                        random_statements(rng, nodes, edges / 4, depth + 1),
                                        rng() % 2 ? std::optional<std::string>("group") : std::nullopt});
    }
  }
  return out;
}

TEST(RandomGraphs, BoxesNeverOverlapAndStayInsideTheDrawing) {
  std::mt19937 rng(1064);
  int checked_svgs = 0;
  for (int round = 0; round < 300; ++round) {
    const std::size_t nodes = 1 + rng() % 30;
    const auto statements = random_statements(rng, nodes, rng() % (2 * nodes + 1), 0);
    const auto direction = static_cast<Direction>(rng() % 4);
    const bool limited = rng() % 2;
    // The limits may be very small, even 0, to push the layout into its tightest forms.
    const std::uint64_t max_w = limited ? rng() % 120 : graph::unlimited;
    const std::uint64_t max_h = limited ? rng() % 60 : graph::unlimited;
    const auto l = graph::layout(statements, direction, max_w, max_h);
    const std::string what = "round " + std::to_string(round);
    // A round that yields no layout has no boxes to compare.
    if (!l) continue;

    struct Box {
      std::uint64_t x, y, w, h;
    };
    std::vector<Box> boxes;
    std::uint64_t right = 0, bottom = 0;
    for (const std::string& n : l->node_order) {
      // Fatal, because the lookups with at() below would throw on a missing name.
      ASSERT_TRUE(l->positions.contains(n) && l->boxes.contains(n) && l->node_info.contains(n)) << what;
      const auto& p = l->positions.at(n);
      const auto& b = l->boxes.at(n);
      EXPECT_EQ(b.width, b.text_width + 4) << what;
      // Starts at 1 because a box with an empty label still has a text width of 1.
      std::uint64_t widest = 1;
      for (const auto& line : b.lines) widest = std::max<std::uint64_t>(widest, text::scalar_count(line));
      EXPECT_EQ(b.text_width, widest) << what;
      boxes.push_back({p.x, p.y, b.width, b.height});
      right = std::max(right, p.x + b.width);
      bottom = std::max(bottom, p.y + b.height);
    }
    // The drawing ends exactly two cells past the outermost box on the right and at the bottom.
    EXPECT_EQ(l->width, right + 2) << what;
    EXPECT_EQ(l->height, bottom + 2) << what;
    EXPECT_TRUE(std::is_sorted(l->col_x.begin(), l->col_x.end())) << what;
    EXPECT_TRUE(std::is_sorted(l->row_y.begin(), l->row_y.end())) << what;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        const Box& a = boxes[i];
        const Box& b = boxes[j];
        // Boxes that touch are apart: one at x 0 with width 5 and one at x 5 share no cell. At x 4
        // they would share a column, and only their rows could separate them.
        const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
        EXPECT_TRUE(apart) << what << ": " << l->node_order[i] << " and " << l->node_order[j];
      }
    }
    // Members are indexes into node_order. The names they lead to must strictly ascend, which also
    // rules out a member listed twice.
    for (const auto& g : l->groups) {
      for (std::size_t i = 1; i < g.members.size(); ++i)
        EXPECT_LT(l->node_order.at(g.members[i - 1]), l->node_order.at(g.members[i])) << what;
    }
    // The count rises only in unlimited rounds, so the first 20 of those are drawn and checked as
    // XML.
    if (!limited && ++checked_svgs <= 20) {
      EXPECT_EQ(diag_test::xml_errors(graph::to_svg(*l)), "") << what;
    }
  }
}

}  // namespace
