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
  nest.stop.assign(n + 1, 0);
  nest.level.assign(n + 1, 0);
  nest.close_at.assign(n + 1, none);
  std::int64_t level = 0;
  std::int64_t low = 0;
  std::int64_t high = 0;
  for (std::size_t p = 0; p < n;) {
    nest.stop[p] = 1;
    nest.level[p] = level;
    low = std::min(low, level);
    high = std::max(high, level);
    if (t_[p] == '\\') {
      p += 2;
      continue;
    }
    if (t_[p] == open) ++level;
    if (t_[p] == close) --level;
    ++p;
  }
  std::vector<std::size_t> last(static_cast<std::size_t>(high - low + 1), none);
  const auto slot = [&](std::int64_t l) { return static_cast<std::size_t>(l - low); };
  for (std::size_t p = n; p-- > 0;) {
    if (!nest.stop[p]) continue;
    if (t_[p] == close) last[slot(nest.level[p])] = p;
    nest.close_at[p] = last[slot(nest.level[p])];
  }
}

std::size_t Closers::after_stop(const Nesting& nest, std::size_t p, std::int64_t depth, char) const {
  for (;;) {
    if (p >= t_.size()) return none;
    const std::size_t j = nest.close_at[p];
    if (j == none || depth == 0) return j;
    --depth;
    p = j + 1;
  }
}

std::size_t Closers::bracket(std::size_t from, char open) {
  const int b = open == '[' ? 0 : 1;
  const char close = open == '[' ? ']' : ')';
  if (!nest_built_[b]) {
    nest_built_[b] = true;
    build_nesting(b, open, close);
  }
  const Nesting& nest = nest_[b];
  // A scan that starts between the stops of the walk from 0 (inside a run
  // of backslashes, or on an escaped character) meets that walk within a
  // few characters.
  std::size_t p = from;
  std::int64_t depth = 0;
  while (p < t_.size() && !nest.stop[p]) {
    if (t_[p] == '\\') {
      p += 2;
      continue;
    }
    if (t_[p] == close) {
      if (depth == 0) return p;
      --depth;
    } else if (t_[p] == open) {
      ++depth;
    }
    ++p;
  }
  return after_stop(nest, p, depth, close);
}

}  // namespace md_parser::inline_
