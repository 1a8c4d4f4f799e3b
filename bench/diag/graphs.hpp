#pragma once
// Diagram sources for the diagram benchmarks: a random graph, a chain whose
// edges are listed from its end back to its start, and deeply nested groups.

#include <cstddef>
#include <random>
#include <string>

namespace diag_bench {

// `nodes` declared nodes with mixed shapes and labels, then `edges` random
// edges (self-loops, repeats and cycles included), some of them labelled.
inline std::string random_graph(std::size_t nodes, std::size_t edges, unsigned seed = 500) {
  static const char* const shapes[] = {"", "[dia]", "[circle]", "[cyl]", "[person]"};
  std::mt19937 rng(seed);
  std::string s = "graph\n";
  for (std::size_t i = 0; i < nodes; ++i) {
    s += "n" + std::to_string(i) + shapes[rng() % 5];
    if (rng() % 3 == 0) s += ": \"service " + std::to_string(i) + "\"";
    s += "\n";
  }
  for (std::size_t i = 0; i < edges; ++i) {
    s += "n" + std::to_string(rng() % nodes) + (rng() % 4 ? " -> " : " <-> ") + "n" +
         std::to_string(rng() % nodes);
    if (rng() % 4 == 0) s += ": calls";
    s += "\n";
  }
  return s;
}

// n0 -> n1 -> ... -> n(n-1), written last edge first.
inline std::string reversed_chain(std::size_t nodes) {
  std::string s = "graph\n";
  for (std::size_t i = nodes - 1; i > 0; --i)
    s += "n" + std::to_string(i - 1) + " -> n" + std::to_string(i) + "\n";
  return s;
}

// `nodes` nodes inside groups nested `depth` levels deep: every group lists
// every node, and every name carries the whole group path.
inline std::string deep_groups(std::size_t depth, std::size_t nodes) {
  std::string s = "graph\n";
  for (std::size_t i = 0; i < depth; ++i) s += "group_name {\n";
  for (std::size_t i = 0; i < nodes; ++i) s += "x" + std::to_string(i) + "\n";
  for (std::size_t i = 0; i < depth; ++i) s += "}\n";
  return s;
}

}  // namespace diag_bench
