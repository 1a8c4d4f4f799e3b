#pragma once
// Ranking the nodes of a graph by longest path, on node indices: the edge
// lists in compressed form, the depth-first search that breaks cycles and
// the longest-path ranks over the edges it keeps.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace libdiag::graph::detail {

// Edge lists of n nodes in compressed form: the heads of node v are
// heads[start[v] .. start[v + 1]), in the order the edges were added.
struct Adjacency {
  std::vector<std::size_t> start;  // n + 1 entries
  std::vector<std::size_t> heads;

  std::size_t size() const { return start.size() - 1; }

  // From (tail, head) pairs; per tail the pairs' order is kept.
  static Adjacency make(std::size_t n, const std::vector<std::pair<std::size_t, std::size_t>>& edges);
};

struct CycleBreak {
  // The edges kept, in the order the search recorded them: every edge but
  // those that close a cycle (self-loops included).
  std::vector<std::pair<std::size_t, std::size_t>> acyclic;
  // kept[i]: whether heads[i] of the adjacency was recorded.
  std::vector<std::uint8_t> kept;
  // Nodes in the order the search finished them; every kept edge's head
  // finishes before its tail.
  std::vector<std::size_t> finished;
};

// Depth-first search with an explicit stack, started from every unvisited
// node in index order; each node's successors in list order.
CycleBreak break_cycles(const Adjacency& successors);

// Every node's rank: the length of the longest kept path that reaches it.
// One pass over the nodes in reverse finishing order (a topological order
// of the kept edges), so O(nodes + edges).
std::vector<std::size_t> longest_path_ranks(const Adjacency& successors, const CycleBreak& cycles);

}  // namespace libdiag::graph::detail
