#include "inline/closers.hpp"

#include <algorithm>

#include "text/space.hpp"
#include "text/utf8.hpp"

namespace md_parser::inline_ {

namespace {

// next[j] = the first index at or after j where pick(j) holds (none at the
// end).
template <class Pick>
std::vector<std::size_t> next_table(std::size_t n, Pick pick) {
  std::vector<std::size_t> next(n + 1, Closers::none);
  for (std::size_t j = n; j-- > 0;) next[j] = pick(j) ? j : next[j + 1];
  return next;
}

}  // namespace

bool white_space_before(std::string_view t, std::size_t j) {
  if (j == 0 || j > t.size()) return false;
  const auto b = static_cast<unsigned char>(t[j - 1]);
  if (b < 0x80) return text::is_white_space(b);
  std::size_t s = j - 1;
  while (s > 0 && j - s < 4 && (static_cast<unsigned char>(t[s]) & 0xC0) == 0x80) --s;
  const text::Decoded d = text::decode(t, s);
  return d.ok && s + d.len == j && text::is_white_space(d.cp);
}

bool white_space_at(std::string_view t, std::size_t j) {
  if (j >= t.size()) return false;
  const text::Decoded d = text::decode(t, j);
  return d.ok && text::is_white_space(d.cp);
}

std::size_t Closers::code(std::size_t from, std::size_t n) {
  if (!code_built_) {
    code_built_ = true;
    for (std::size_t p = 0; p < t_.size();) {
      if (t_[p] != '`') {
        ++p;
        continue;
      }
      std::size_t e = p;
      while (e < t_.size() && t_[e] == '`') ++e;
      code_runs_[e - p].starts.push_back(p);
      p = e;
    }
  }
  const auto it = code_runs_.find(n);
  if (it == code_runs_.end()) return none;
  Runs& r = it->second;
  if (r.cursor > 0 && r.starts[r.cursor - 1] >= from) {
    // Searches go forward in a scan; a search from further back starts over.
    r.cursor =
        static_cast<std::size_t>(std::lower_bound(r.starts.begin(), r.starts.end(), from) - r.starts.begin());
  }
  while (r.cursor < r.starts.size() && r.starts[r.cursor] < from) ++r.cursor;
  return r.cursor < r.starts.size() ? r.starts[r.cursor] : none;
}

void Closers::build_emphasis(int m, std::size_t k) {
  const char c = m == 0 ? '*' : '_';
  const std::size_t n = t_.size();
  auto& cand = emph_[m][k - 1];
  cand.assign(n + 2, none);
  // run = the length of the marker run starting at p, carried leftward.
  std::size_t run = 0;
  for (std::size_t p = n; p-- > 0;) {
    if (t_[p] == c) {
      ++run;
      cand[p] = run == k ? p : cand[p + run];
      continue;
    }
    run = 0;
    cand[p] = t_[p] == '\\' ? cand[p + 2] : cand[p + 1];
  }
}

std::size_t Closers::emphasis(std::size_t from, std::size_t k, char marker) {
  const int m = marker == '*' ? 0 : 1;
  if (emph_[m][k - 1].empty()) build_emphasis(m, k);
  const auto& cand = emph_[m][k - 1];
  if (from > t_.size()) return none;
  const std::size_t c = cand[from];
  if (c == none || marker == '*') return c;
  const std::string_view between = t_.substr(from, c - from);
  if (text::white_space_prefix(between) < between.size()) return c;
  // Only white space before the first candidate: the next one has that
  // candidate's markers before it.
  return cand[c + k];
}

std::size_t Closers::pair(std::size_t from, char c) {
  auto& tab = pair_[c == '~' ? 0 : 1];
  if (tab.empty()) {
    tab = next_table(t_.size(),
                     [&](std::size_t j) { return t_[j] == c && j + 1 < t_.size() && t_[j + 1] == c; });
  }
  return from < t_.size() ? tab[from] : none;
}

std::size_t Closers::math(std::size_t from) {
  if (math_.empty()) {
    math_ = next_table(t_.size(), [&](std::size_t j) {
      return t_[j] == '$' && (j + 1 == t_.size() || t_[j + 1] != '$') && !white_space_before(t_, j);
    });
  }
  return from < t_.size() ? math_[from] : none;
}

std::size_t Closers::angle(std::size_t from) {
  if (angle_.empty())
    angle_ = next_table(t_.size(), [&](std::size_t j) { return t_[j] == '>' || t_[j] == '\n'; });
  if (from >= t_.size()) return none;
  const std::size_t j = angle_[from];
  return j != none && t_[j] == '>' ? j : none;
}

std::size_t Closers::wiki(std::size_t from) {
  if (wiki_.empty()) {
    wiki_ =
        next_table(t_.size(), [&](std::size_t j) { return t_[j] == '\n' || t_[j] == '[' || t_[j] == ']'; });
  }
  if (from >= t_.size()) return none;
  const std::size_t j = wiki_[from];
  return j != none && t_[j] == ']' && j + 1 < t_.size() && t_[j + 1] == ']' ? j : none;
}

void Closers::build_nesting(int b, char open, char close) {
  const std::size_t n = t_.size();
  Nesting& nest = nest_[b];
  std::int64_t level = 0;
  std::int64_t low = 0;
  std::int64_t high = 0;
  for (std::size_t p = 0; p < n;) {
    const char c = t_[p];
    if (c == '\\') {
      p += 2;
      continue;
    }
    if (c == open || c == close) {
      nest.at.push_back(p);
      nest.level.push_back(level);
      level += c == open ? 1 : -1;
      low = std::min(low, level);
      high = std::max(high, level);
    }
    ++p;
  }
  nest.end_level = level;
  std::vector<std::size_t> last(static_cast<std::size_t>(high - low + 1), none);
  nest.close_at.assign(nest.at.size(), none);
  for (std::size_t e = nest.at.size(); e-- > 0;) {
    const auto slot = static_cast<std::size_t>(nest.level[e] - low);
    if (t_[nest.at[e]] == close) last[slot] = e;
    nest.close_at[e] = last[slot];
  }
}

// The walk from 0 steps on p unless p follows an odd run of backslashes.
bool Closers::on_walk(std::size_t p) const {
  std::size_t run = 0;
  while (run < p && t_[p - run - 1] == '\\') ++run;
  return run % 2 == 0;
}

std::size_t Closers::bracket(std::size_t from, char open) {
  const int b = open == '[' ? 0 : 1;
  const char close = open == '[' ? ']' : ')';
  if (!nest_built_[b]) {
    nest_built_[b] = true;
    build_nesting(b, open, close);
  }
  Nesting& nest = nest_[b];
  // A scan that starts off the walk from 0 (inside a run of backslashes, or
  // on an escaped character) meets it within a few characters.
  std::size_t p = from;
  std::int64_t depth = 0;
  if (p < t_.size() && !on_walk(p)) {
    // Pairs of backslashes keep the scan off the walk; the next step joins it.
    while (p + 1 < t_.size() && t_[p] == '\\' && t_[p + 1] == '\\') p += 2;
    if (p < t_.size() && t_[p] == '\\') {
      p += 2;
    } else if (p < t_.size()) {
      if (t_[p] == close) return p;
      if (t_[p] == open) depth = 1;
      ++p;
    }
  }
  if (p >= t_.size()) return none;
  // The first event at or after p; searches go forward in a scan.
  if (nest.cursor > 0 && nest.at[nest.cursor - 1] >= p) {
    nest.cursor =
        static_cast<std::size_t>(std::lower_bound(nest.at.begin(), nest.at.end(), p) - nest.at.begin());
  }
  while (nest.cursor < nest.at.size() && nest.at[nest.cursor] < p) ++nest.cursor;
  for (std::size_t e = nest.cursor;;) {
    if (e >= nest.at.size()) return none;
    const std::size_t c = nest.close_at[e];
    if (c == none) return none;
    if (depth == 0) return nest.at[c];
    // This closer takes the scan one level down; the next one closes.
    --depth;
    e = c + 1;
  }
}

}  // namespace md_parser::inline_
