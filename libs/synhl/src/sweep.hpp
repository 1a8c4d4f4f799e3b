#pragma once
// The cutting of one line into pieces under candidate spans, shared by line
// resolution, injected regions and fenced code blocks.

#include <algorithm>
#include <cstdint>
#include <queue>
#include <span>
#include <string_view>
#include <vector>

#include "synhl/style.hpp"

namespace synhl::highlight::detail {

// Moves `at` back to the start of the character of `line` holding it.
inline std::uint64_t char_start(std::string_view line, std::uint64_t at) noexcept {
  while (at > 0 && at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Cuts `line` at 0, its length and both ends of every candidate that is not
// empty and ends within the line (ends inside a character moved to its
// start), and calls piece(a, b, winner) for each piece [a, b) in order, with
// the covering candidate of highest priority (the later one among equals), or
// null when none covers it. One sweep: O(k log k) for k candidates.
template <class F>
void sweep(std::string_view line, std::span<const CandidateSpan> candidates, F&& piece) {
  const std::uint64_t len = line.size();
  struct Kept {
    std::uint64_t start, end;
    std::uint8_t priority;
    std::uint32_t index;
  };
  std::vector<Kept> kept;
  kept.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const CandidateSpan& c = candidates[i];
    if (c.start >= c.end || c.end > len) continue;
    const std::uint64_t s = char_start(line, c.start), e = char_start(line, c.end);
    if (s < e) kept.push_back({s, e, c.priority, static_cast<std::uint32_t>(i)});
  }
  std::vector<std::uint64_t> cuts;
  cuts.reserve(2 * kept.size() + 2);
  cuts.push_back(0);
  cuts.push_back(len);
  for (const Kept& k : kept) {
    cuts.push_back(k.start);
    cuts.push_back(k.end);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  // Candidates enter at their start; the strongest one still open past the
  // piece's start covers it (its end is a cut, so it reaches the piece's end).
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.start < b.start; });
  auto weaker = [&](std::uint32_t a, std::uint32_t b) {
    if (kept[a].priority != kept[b].priority) return kept[a].priority < kept[b].priority;
    return kept[a].index < kept[b].index;
  };
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, decltype(weaker)> open(weaker);
  std::size_t next = 0;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const std::uint64_t a = cuts[i], b = cuts[i + 1];
    while (next < kept.size() && kept[next].start <= a) open.push(static_cast<std::uint32_t>(next++));
    while (!open.empty() && kept[open.top()].end <= a) open.pop();
    piece(a, b, open.empty() ? nullptr : &candidates[kept[open.top()].index]);
  }
}

}  // namespace synhl::highlight::detail
