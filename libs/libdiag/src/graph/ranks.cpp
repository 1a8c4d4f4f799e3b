/*
 * Stores edges as compressed successor lists, drops the edges that would close a cycle, and ranks
 * nodes over what remains. The steps are tied together by position: the kept flags line up with
 * the heads array, so ranking must be given the same adjacency that the search ran on.
 */
#include "graph/ranks.hpp"

#include <algorithm>

namespace libdiag::graph::detail {

Adjacency Adjacency::make(std::size_t n, const std::vector<std::pair<std::size_t, std::size_t>>& edges) {
  Adjacency a;
  a.start.assign(n + 1, 0);
  for (const auto& [tail, head] : edges) ++a.start[tail + 1];
  // Running sums turn counts into offsets: edges (0,1), (0,2), (2,1) on three nodes give 0,2,0,1
  // and then 0,2,2,3.
  for (std::size_t v = 0; v < n; ++v) a.start[v + 1] += a.start[v];
  a.heads.resize(edges.size());
  std::vector<std::size_t> fill(a.start.begin(), a.start.end() - 1);
  for (const auto& [tail, head] : edges) a.heads[fill[tail]++] = head;
  return a;
}

CycleBreak break_cycles(const Adjacency& successors) {
  enum : std::uint8_t { unvisited, visiting, done };
  const std::size_t n = successors.size();
  CycleBreak out;
  out.kept.assign(successors.heads.size(), 0);
  out.acyclic.reserve(successors.heads.size());
  out.finished.reserve(n);
  std::vector<std::uint8_t> state(n, unvisited);
  struct Frame {
    std::size_t node;
    std::size_t next;  // index into heads
  };
  std::vector<Frame> stack;
  for (std::size_t root = 0; root < n; ++root) {
    if (state[root] != unvisited) continue;
    state[root] = visiting;
    stack.push_back({root, successors.start[root]});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == successors.start[top.node + 1]) {
        state[top.node] = done;
        out.finished.push_back(top.node);
        stack.pop_back();
        continue;
      }
      // Step past the edge before descending, so the frame resumes at the next one, and copy the
      // tail because the push below may move the frames.
      const std::size_t at = top.next++;
      const std::size_t tail = top.node;
      const std::size_t head = successors.heads[at];
      if (state[head] == visiting) continue;  // closes a cycle
      out.kept[at] = 1;
      out.acyclic.emplace_back(tail, head);
      if (state[head] == unvisited) {
        state[head] = visiting;
        stack.push_back({head, successors.start[head]});  // `top` is dead from here
      }
    }
  }
  return out;
}

std::vector<std::size_t> longest_path_ranks(const Adjacency& successors, const CycleBreak& cycles) {
  std::vector<std::size_t> rank(successors.size(), 0);
  for (auto it = cycles.finished.rbegin(); it != cycles.finished.rend(); ++it) {
    const std::size_t tail = *it;
    for (std::size_t at = successors.start[tail]; at < successors.start[tail + 1]; ++at) {
      if (!cycles.kept[at]) continue;
      const std::size_t head = successors.heads[at];
      // The tail's rank is final here, since reverse finishing order visits its kept predecessors
      // first. With 0→1, 1→2 and 0→2, node 2 ends at 2, not 1.
      rank[head] = std::max(rank[head], rank[tail] + 1);
    }
  }
  return rank;
}

}  // namespace libdiag::graph::detail
