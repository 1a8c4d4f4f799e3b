// The sequence diagram drawing: actor columns with lifelines, messages,
// notes and nested blocks.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cells.hpp"
#include "libdiag/canvas.hpp"
#include "libdiag/text.hpp"

namespace libdiag::seq {

namespace {

using u64 = std::uint64_t;
using libdiag::detail::chars;
using libdiag::detail::sub0;
namespace cv = libdiag::canvas;

using Index = std::unordered_map<std::string_view, std::size_t>;

// Depth first, each name once, in order of first mention.
void collect_actors(const std::vector<SeqItem>& items, std::vector<std::string_view>& out,
                    std::unordered_set<std::string_view>& seen) {
  const auto add = [&](std::string_view name) {
    if (seen.insert(name).second) out.push_back(name);
  };
  for (const SeqItem& item : items) {
    if (const auto* m = std::get_if<SeqMessage>(&item)) {
      add(m->from);
      add(m->to);
    } else if (const auto* n = std::get_if<SeqNote>(&item)) {
      for (const std::string& a : n->actors) add(a);
    } else {
      const auto& b = std::get<SeqBlock>(item);
      collect_actors(b.items, out, seen);
      if (b.else_branch) collect_actors(b.else_branch->items, out, seen);
    }
  }
}

// The widest column any message label needs, spread over the columns
// between its two actors; a name missing from the index counts as 0.
u64 label_width(const std::vector<SeqItem>& items, const Index& index) {
  const auto at = [&](const std::string& name) {
    const auto it = index.find(name);
    return it == index.end() ? std::size_t{0} : it->second;
  };
  u64 need = 0;
  for (const SeqItem& item : items) {
    if (const auto* m = std::get_if<SeqMessage>(&item)) {
      const std::size_t a = at(m->from), b = at(m->to);
      // At least 1, so a message from an actor to itself does not divide by zero.
      const u64 d = std::max<u64>(std::max(a, b) - std::min(a, b), 1);
      // The label plus 3 spare cells, divided by the columns crossed and rounded up: 20 characters
      // over 2 columns need (20 + 3 + 1) / 2 = 12 cells per column.
      need = std::max(need, (chars(m->label) + 3 + d - 1) / d);
    } else if (const auto* b = std::get_if<SeqBlock>(&item)) {
      need = std::max(need, label_width(b->items, index));
      if (b->else_branch) need = std::max(need, label_width(b->else_branch->items, index));
    }
  }
  return need;
}

u64 height(const std::vector<SeqItem>& items);

u64 height(const SeqBlock& b) {
  // Two rows from the top border to the first item, plus the bottom border and a gap row. A block
  // holding one ordinary message takes 2 + 4 = 6 rows, of which the frame covers 5.
  u64 h = height(b.items) + 4;
  if (b.else_branch) h += height(b.else_branch->items) + 2;
  return h;
}

u64 height(const SeqItem& item) {
  // These row counts size the canvas and must match what Drawer's message and note add to the row;
  // change both together.
  if (const auto* m = std::get_if<SeqMessage>(&item)) return m->from == m->to ? 4 : 2;
  if (std::holds_alternative<SeqNote>(item)) return 4;
  return height(std::get<SeqBlock>(item));
}

u64 height(const std::vector<SeqItem>& items) {
  u64 h = 0;
  for (const SeqItem& item : items) h += height(item);
  return h;
}

std::string_view kind_word(BlockKind kind) {
  switch (kind) {
    case BlockKind::Loop:
      return "loop";
    case BlockKind::Alt:
      return "alt";
    case BlockKind::Group:
      return "group";
  }
  return "loop";
}

// The first k scalar values of s.
std::string_view cut(std::string_view s, u64 k) { return s.substr(0, text::scalar_prefix(s, k)); }

// Each drawing method takes a row r and returns the row where the next item starts. The canvas and
// index are borrowed and must outlive the drawer.
struct Drawer {
  cv::Canvas& c;
  const Index& index;
  u64 cw;

  // The column of an actor's lifeline. With cw = 14 the first two actors sit at 8 and 22.
  u64 centre(std::size_t i) const { return cw / 2 + cw * i + 1; }

  u64 message(const SeqMessage& m, u64 r) {
    const auto from = index.find(m.from), to = index.find(m.to);
    // An explicit actors list may leave out a name that a message uses. Nothing is drawn then, but
    // the rows are still taken, in line with height().
    if (from == index.end() || to == index.end()) return r + (m.from == m.to ? 4 : 2);
    const u64 a = centre(from->second), b = centre(to->second);
    const char32_t line = m.dashed ? U'-' : cv::h_line;
    // A message to oneself is a three-row loop to the right of the lifeline, with the label beside
    // its middle row and the arrowhead coming back on the third.
    if (a == b) {
      c.hspan(a, a + 3, r, line);
      c.put(a + 4, r, cv::top_right);
      c.put(a + 4, r + 1, cv::v_line);
      c.put_str(a + 6, r + 1, m.label);
      c.put(a, r + 2, U'<');
      c.hspan(a + 1, a + 3, r + 2, line);
      c.put(a + 4, r + 2, cv::bottom_right);
      return r + 4;
    }
    const u64 lo = std::min(a, b), hi = std::max(a, b);
    c.hspan(lo + 1, hi - 1, r, line);
    // The label is written over the line, so it comes after it. Between centres 8 and 22 it is cut
    // to 12 characters, cells 10 to 21, which leaves the far lifeline's cell free.
    c.put_str(lo + 2, r, cut(m.label, sub0(hi - lo, 2)));
    c.put(b, r, a < b ? U'>' : U'<');
    return r + 2;
  }

  u64 note(const SeqNote& n, u64 r) {
    // The leftmost and rightmost known actors; unknown names are passed over, and both stay unset
    // if none is known.
    std::optional<std::size_t> lo, hi;
    for (const std::string& a : n.actors) {
      const auto it = index.find(a);
      if (it == index.end()) continue;
      lo = std::min(lo.value_or(it->second), it->second);
      hi = std::max(hi.value_or(it->second), it->second);
    }
    if (!lo) return r + 4;
    const u64 w = std::max<u64>(chars(n.text) + 4, 6);
    // Centres the box between the two lifelines. For centres 8 and 22 and a text of 4 characters,
    // w = 8 and x = 15 - 4 = 11.
    const u64 x = sub0((centre(*lo) + centre(*hi)) / 2, w / 2);
    c.draw_box(x, r, w, 3);
    c.put_str(x + 2, r + 1, n.text);
    return r + 4;
  }

  u64 block(const SeqBlock& b, u64 r, u64 col, u64 e) {
    // The height without the gap row that follows the block.
    const u64 bh = std::max<u64>(sub0(height(b), 1), 4);
    c.draw_dashed_box(col, r, std::max<u64>(e, 6), bh);
    std::string title(kind_word(b.kind));
    title.append(": ").append(b.label);
    c.put_str(col + 2, r, title);
    // Nested frames move in by two cells on each side, hence col + 2 and a width smaller by 4.
    const u64 r2 = items(b.items, r + 2, col + 2, sub0(e, 4));
    if (b.else_branch) {
      // The width test keeps e - 2 from wrapping around in unsigned arithmetic, and the row test
      // skips a separator that would fall below the canvas.
      if (e >= 3 && r2 < c.height()) c.hline(col + 1, r2, e - 2, U'-');
      c.put_str(col + 2, r2, "else: " + b.else_branch->label);
      items(b.else_branch->items, r2 + 1, col + 2, sub0(e, 4));
    }
    // The next row follows from the frame's height, not from where the inner items stopped.
    return r + bh + 1;
  }

  u64 items(const std::vector<SeqItem>& list, u64 r, u64 col, u64 e) {
    for (const SeqItem& item : list) {
      if (const auto* m = std::get_if<SeqMessage>(&item)) {
        r = message(*m, r);
      } else if (const auto* n = std::get_if<SeqNote>(&item)) {
        r = note(*n, r);
      } else {
        r = block(std::get<SeqBlock>(item), r, col, e);
      }
    }
    return r;
  }
};

}  // namespace

std::expected<std::string, std::string> render_text(const SeqDiagram& diagram) {
  std::vector<std::string_view> actors;
  if (diagram.actors) {
    actors.assign(diagram.actors->begin(), diagram.actors->end());
  } else {
    std::unordered_set<std::string_view> seen;
    collect_actors(diagram.items, actors, seen);
  }
  if (actors.empty()) return std::string();
  // Keys are views of names owned by the diagram, so the diagram must stay alive while the index
  // is in use. A name listed twice maps to its last column.
  Index index;
  u64 longest = 0;
  for (std::size_t i = 0; i < actors.size(); ++i) {
    index[actors[i]] = i;
    longest = std::max(longest, chars(actors[i]));
  }
  // Every column gets the same width: the largest of 14, the longest name plus 6, and what the
  // labels need. label_width looks actors up, so the index must be filled before this.
  const u64 cw = std::max({u64{14}, longest + 6, label_width(diagram.items, index)});
  const u64 n = actors.size();
  const u64 h = height(diagram.items) + 6;
  auto made = cv::Canvas::make(cw * n + 2, h);
  if (!made) return std::unexpected(std::move(made.error()));
  cv::Canvas& c = *made;
  Drawer d{c, index, cw};
  for (std::size_t i = 0; i < n; ++i) {
    c.hline(cw * i + 1, 0, cw - 1, cv::h_line);
    c.put_str(sub0(d.centre(i), chars(actors[i]) / 2), 0, actors[i]);
    c.vspan(d.centre(i), 1, h - 1, cv::v_line);
  }
  // Drawn last so that messages, notes and frames overwrite the lifelines. Items begin at row 2,
  // below the actor names, with the full width of all columns.
  d.items(diagram.items, 2, 1, cw * n);
  return c.to_text();
}

}  // namespace libdiag::seq
