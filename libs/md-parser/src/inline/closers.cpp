/*
 * Finds where an inline opener closes, by two routes that have to agree on the answer for the same
 * arguments. While budget_ lasts, a search walks t_ from its start and passes the stretch to
 * charge; the charge that uses the budget up creates tables_, and from then on the tables answer.
 * That switch goes one way and can fall between two searches of one text, so a change to a walking
 * rule needs the same change in its table builder. Each table is filled on first use. The text is
 * only viewed, so it has to outlive the object.
 */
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
  // The extra entry stands for the end of the text: next[j + 1] exists for the last byte, and a
  // built table is non-empty even for an empty text, which is how first_stop tells built from
  // unbuilt.
  std::vector<std::size_t> next(n + 1, Closers::none);
  for (std::size_t j = n; j-- > 0;) next[j] = pick(j) ? j : next[j + 1];
  return next;
}

}  // namespace

bool white_space_before(std::string_view t, std::size_t j) {
  if (j == 0 || j > t.size()) return false;
  const auto b = static_cast<unsigned char>(t[j - 1]);
  if (b < 0x80) return text::is_white_space(b);
  // Steps back over at most three continuation bytes, enough to reach the lead byte of a four-byte
  // character.
  std::size_t s = j - 1;
  while (s > 0 && j - s < 4 && (static_cast<unsigned char>(t[s]) & 0xC0) == 0x80) --s;
  const text::Decoded d = text::decode(t, s);
  // The decoded character has to end exactly at j; otherwise stray continuation bytes after a
  // complete character would be taken for that character.
  return d.ok && s + d.len == j && text::is_white_space(d.cp);
}

bool white_space_at(std::string_view t, std::size_t j) {
  if (j >= t.size()) return false;
  const text::Decoded d = text::decode(t, j);
  return d.ok && text::is_white_space(d.cp);
}

Closers::Closers(std::string_view text, std::size_t walk_budget) : t_(text), budget_(walk_budget) {
  // Without this a zero budget would still let the first search walk, because charge runs only
  // after a walk.
  if (budget_ == 0) tables_ = std::make_unique<Tables>();
}

Closers::~Closers() = default;

// The extra 1 makes an empty walk cost something too. With default_budget a text of 100 bytes
// starts at 656; a failed walk from 0 costs 101, so six of them leave 50 and the seventh creates
// the tables.
void Closers::charge(std::size_t from, std::size_t end) {
  const std::size_t stop = end == none ? t_.size() : end;
  const std::size_t cost = (stop > from ? stop - from : 0) + 1;
  if (cost < budget_) {
    budget_ -= cost;
    return;
  }
  budget_ = 0;
  tables_ = std::make_unique<Tables>();
}

// Dereferences tables_, so it may be called only once walking() is false.
Closers::Tables& Closers::tables() { return *tables_; }

std::size_t Closers::code(std::size_t from, std::size_t n) {
  if (!walking()) return table_code(from, n);
  std::size_t found = none;
  for (std::size_t p = from; p < t_.size();) {
    p = t_.find('`', p);
    if (p == std::string_view::npos) break;
    std::size_t e = p;
    while (e < t_.size() && t_[e] == '`') ++e;
    if (e - p == n) {
      found = p;
      break;
    }
    // A run of another length is passed over whole: in "`a``b`" with from 1 and n 1, the pair at 2
    // is skipped and 5 is returned.
    p = e;
  }
  charge(from, found);
  return found;
}

std::size_t Closers::table_code(std::size_t from, std::size_t n) {
  Tables& tab = tables();
  if (!tab.code_built) {
    tab.code_built = true;
    for (std::size_t p = 0; p < t_.size();) {
      if (t_[p] != '`') {
        ++p;
        continue;
      }
      std::size_t e = p;
      while (e < t_.size() && t_[e] == '`') ++e;
      // Starts are appended in ascending order, which the cursor and the binary search below
      // depend on.
      tab.code_runs[e - p].starts.push_back(p);
      p = e;
    }
  }
  const auto it = tab.code_runs.find(n);
  if (it == tab.code_runs.end()) return none;
  Runs& r = it->second;
  if (r.cursor > 0 && r.starts[r.cursor - 1] >= from) {
    // Searches go forward in a scan; a search from further back starts over.
    r.cursor =
        static_cast<std::size_t>(std::lower_bound(r.starts.begin(), r.starts.end(), from) - r.starts.begin());
  }
  while (r.cursor < r.starts.size() && r.starts[r.cursor] < from) ++r.cursor;
  return r.cursor < r.starts.size() ? r.starts[r.cursor] : none;
}

// Fills from right to left, so the answer for the position after a run or an escape is already
// there. A start inside a run sees only the rest of that run, as on the walk: in "a**b*" with k =
// 1, cand[0] and cand[1] are 4, but cand[2] is 2.
void Closers::build_emphasis(int m, std::size_t k) {
  const char c = m == 0 ? '*' : '_';
  const std::size_t n = t_.size();
  auto& cand = tables().emph[m][k - 1];
  // Two extra entries, because a backslash as the last byte reads cand[n + 1].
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

// The first run of exactly k markers c on the walk from from, which steps
// over backslash escapes and whole runs.
std::size_t Closers::walk_emphasis(std::size_t from, std::size_t k, char c) const {
  const std::size_t n = t_.size();
  for (std::size_t p = from; p < n;) {
    const char b = t_[p];
    if (b == '\\') {
      p += 2;
    } else if (b == c) {
      std::size_t e = p + 1;
      while (e < n && t_[e] == c) ++e;
      if (e - p == k) return p;
      p = e;
    } else {
      ++p;
    }
  }
  return none;
}

std::size_t Closers::emphasis(std::size_t from, std::size_t k, char marker) {
  const int m = marker == '*' ? 0 : 1;
  if (!walking()) return table_emphasis(from, k, m);
  std::size_t c = walk_emphasis(from, k, marker);
  if (c != none && marker == '_') {
    const std::string_view between = t_.substr(from, c - from);
    // Only white space before the first candidate: the next one has that
    // candidate's markers before it.
    if (text::white_space_prefix(between) == between.size()) c = walk_emphasis(c + k, k, marker);
  }
  // c is where the last walk stopped, so one charge covers both walks.
  charge(from, c);
  return c;
}

std::size_t Closers::table_emphasis(std::size_t from, std::size_t k, int m) {
  // k has to be 1 to 3, the run lengths emph has room for.
  if (tables().emph[m][k - 1].empty()) build_emphasis(m, k);
  const auto& cand = tables().emph[m][k - 1];
  if (from > t_.size()) return none;
  const std::size_t c = cand[from];
  if (c == none || m == 0) return c;
  const std::string_view between = t_.substr(from, c - from);
  if (text::white_space_prefix(between) < between.size()) return c;
  // c + k is just past the rejected run and at most the text's size, so the index stays in range.
  return cand[c + k];
}

// stop must not depend on from, since the table built with it serves later searches from other
// positions; for the same reason table has to name a vector used for this one stop.
template <class Table, class Stop>
std::size_t Closers::first_stop(std::size_t from, Table table, Stop stop) {
  if (walking()) {
    std::size_t found = none;
    for (std::size_t j = from; j < t_.size(); ++j) {
      if (stop(j)) {
        found = j;
        break;
      }
    }
    charge(from, found);
    return found;
  }
  std::vector<std::size_t>& tab = table(tables());
  if (tab.empty()) tab = next_table(t_.size(), stop);
  return from < t_.size() ? tab[from] : none;
}

std::size_t Closers::pair(std::size_t from, char c) {
  const int i = c == '~' ? 0 : 1;
  return first_stop(
      from, [i](Tables& tab) -> auto& { return tab.pair[i]; },
      [&](std::size_t j) { return t_[j] == c && j + 1 < t_.size() && t_[j + 1] == c; });
}

std::size_t Closers::math(std::size_t from) {
  return first_stop(
      from, [](Tables& tab) -> auto& { return tab.math; },
      [&](std::size_t j) {
        // A '$' as the last byte can close. In "$5 and $6" a search from 1 returns none, because
        // the '$' at 7 follows a space.
        return t_[j] == '$' && (j + 1 == t_.size() || t_[j + 1] != '$') && !white_space_before(t_, j);
      });
}

std::size_t Closers::angle(std::size_t from) {
  // Stopping at a newline as well lets one table entry tell which of the two comes first.
  const std::size_t j = first_stop(
      from, [](Tables& tab) -> auto& { return tab.angle; },
      [&](std::size_t p) { return t_[p] == '>' || t_[p] == '\n'; });
  return j != none && t_[j] == '>' ? j : none;
}

std::size_t Closers::wiki(std::size_t from) {
  const std::size_t j = first_stop(
      from, [](Tables& tab) -> auto& { return tab.wiki; },
      [&](std::size_t p) { return t_[p] == '\n' || t_[p] == '[' || t_[p] == ']'; });
  // Only the first stop is judged: in "a]b]]" the single ']' at 1 makes the result none although a
  // pair follows.
  return j != none && t_[j] == ']' && j + 1 < t_.size() && t_[j + 1] == ']' ? j : none;
}

// A scan starting before event e closes at the first closer whose level equals that of e, so the
// backward pass keeps the nearest closer for each level. In "a(b)c)" the events at 1, 3 and 5 have
// levels 0, 1 and 0; the first one's close_at is therefore event 2, at byte 5.
void Closers::build_nesting(int b, char open, char close) {
  const std::size_t n = t_.size();
  Nesting& nest = tables().nest[b];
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
  // Unmatched closers take level below 0; subtracting low turns it into a valid slot.
  std::vector<std::size_t> last(static_cast<std::size_t>(high - low + 1), none);
  nest.close_at.assign(nest.at.size(), none);
  for (std::size_t e = nest.at.size(); e-- > 0;) {
    const auto slot = static_cast<std::size_t>(nest.level[e] - low);
    // Recorded before close_at is set, so that a closer names itself.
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
  if (!walking()) return table_bracket(from, open, close, b);
  std::size_t found = none;
  std::size_t depth = 0;
  for (std::size_t p = from; p < t_.size();) {
    const char c = t_[p];
    if (c == '\\') {
      p += 2;
      continue;
    }
    if (c == close) {
      if (depth == 0) {
        found = p;
        break;
      }
      --depth;
    } else if (c == open) {
      ++depth;
    }
    ++p;
  }
  charge(from, found);
  return found;
}

std::size_t Closers::table_bracket(std::size_t from, char open, char close, int b) {
  Tables& tab = tables();
  if (!tab.nest_built[b]) {
    tab.nest_built[b] = true;
    build_nesting(b, open, close);
  }
  Nesting& nest = tab.nest[b];
  // A scan that starts off the walk from 0 (inside a run of backslashes, or
  // on an escaped character) meets it within a few characters.
  std::size_t p = from;
  std::int64_t depth = 0;
  if (p < t_.size() && !on_walk(p)) {
    // Pairs of backslashes keep the scan off the walk; the next step joins it.
    while (p + 1 < t_.size() && t_[p] == '\\' && t_[p + 1] == '\\') p += 2;
    // The character after this backslash is skipped even when it is a bracket listed among the
    // events, as the walking scan would do.
    if (p < t_.size() && t_[p] == '\\') {
      p += 2;
    } else if (p < t_.size()) {
      // The walk from 0 skipped this character as escaped and lists no event for it, but a scan
      // starting here counts it, so it is handled by hand.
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
  // At depth 0 the first lookup answers. Depth 1 takes two: in "\(a)b)" from 1, the closer at 3
  // ends the bracket the scan began on, and the next lookup gives 5.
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
