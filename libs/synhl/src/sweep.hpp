#pragma once
// The cutting of one line into pieces under candidate spans, shared by line
// resolution, injected regions and fenced code blocks.

#include <algorithm>
#include <cstdint>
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

// Working memory of `sweep`, kept per thread between calls.
struct SweepScratch {
  struct Kept {
    std::uint64_t start, end;
    std::uint64_t rank;  // priority, then position in the candidate list
  };
  struct Open {
    std::uint64_t rank, end;
  };
  std::vector<Kept> kept;
  std::vector<std::uint64_t> ends;
  std::vector<std::uint64_t> cuts;
  std::vector<Open> open;
};

inline SweepScratch& sweep_scratch() {
  thread_local SweepScratch scratch;
  return scratch;
}

// Cuts `line` at 0, its length and both ends of every candidate that is not
// empty and ends within the line (ends inside a character moved to its
// start), and calls piece(a, b, winner) for each piece [a, b) in order, with
// the covering candidate of highest priority (the later one among equals), or
// null when none covers it; before the first piece, reserve(n) with the number
// of pieces. One sweep: O(k log k) for k candidates. Neither callback may
// sweep again.
template <class R, class F>
void sweep(std::string_view line, std::span<const CandidateSpan> candidates, R&& reserve, F&& piece) {
  const std::uint64_t len = line.size();
  SweepScratch& s = sweep_scratch();
  s.kept.clear();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const CandidateSpan& c = candidates[i];
    if (c.start >= c.end || c.end > len) continue;
    const std::uint64_t a = char_start(line, c.start), b = char_start(line, c.end);
    if (a < b) s.kept.push_back({a, b, (std::uint64_t{c.priority} << 32) | i});
  }
  if (s.kept.empty()) {
    reserve(std::size_t{len > 0 ? 1u : 0u});
    if (len > 0) piece(std::uint64_t{0}, len, static_cast<const CandidateSpan*>(nullptr));
    return;
  }
  std::sort(s.kept.begin(), s.kept.end(),
            [](const SweepScratch::Kept& a, const SweepScratch::Kept& b) { return a.start < b.start; });
  // The cuts: 0, the starts (sorted with the candidates), the ends and the
  // length, merged.
  s.ends.clear();
  s.ends.push_back(len);
  for (const auto& k : s.kept) s.ends.push_back(k.end);
  std::sort(s.ends.begin(), s.ends.end());
  s.cuts.clear();
  s.cuts.push_back(0);
  std::size_t si = 0, ei = 0;
  while (si < s.kept.size() || ei < s.ends.size()) {
    const bool take_start = ei == s.ends.size() || (si < s.kept.size() && s.kept[si].start <= s.ends[ei]);
    const std::uint64_t v = take_start ? s.kept[si++].start : s.ends[ei++];
    if (v != s.cuts.back()) s.cuts.push_back(v);
  }

  // Candidates enter at their start; the strongest one still open past the
  // piece's start covers it (its end is a cut, so it reaches the piece's end).
  reserve(s.cuts.size() - 1);
  const auto weaker = [](const SweepScratch::Open& a, const SweepScratch::Open& b) {
    return a.rank < b.rank;
  };
  s.open.clear();
  std::size_t next = 0;
  for (std::size_t i = 0; i + 1 < s.cuts.size(); ++i) {
    const std::uint64_t a = s.cuts[i], b = s.cuts[i + 1];
    for (; next < s.kept.size() && s.kept[next].start <= a; ++next) {
      s.open.push_back({s.kept[next].rank, s.kept[next].end});
      std::push_heap(s.open.begin(), s.open.end(), weaker);
    }
    while (!s.open.empty() && s.open.front().end <= a) {
      std::pop_heap(s.open.begin(), s.open.end(), weaker);
      s.open.pop_back();
    }
    piece(a, b, s.open.empty() ? nullptr : &candidates[s.open.front().rank & 0xFFFFFFFFu]);
  }
}

}  // namespace synhl::highlight::detail
