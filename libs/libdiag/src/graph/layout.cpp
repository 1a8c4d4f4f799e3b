// The graph layout: statements to ranked, ordered and placed node boxes.

#include "libdiag/graph/layout.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "cells.hpp"
#include "graph/ranks.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace libdiag::graph {

namespace {

using u64 = std::uint64_t;
using detail::Adjacency;

using libdiag::detail::chars;
using libdiag::detail::sub0;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "libdiag layout: %s\n", what);
  std::abort();
}

std::string joined(std::string_view path, std::string_view name) {
  std::string out;
  out.reserve(path.size() + 1 + name.size());
  out.append(path).append(1, '.').append(name);
  return out;
}

// A reference inside a group: relative unless it already holds a '.'.
std::string qualify_name(std::string_view path, std::string_view reference) {
  if (path.empty() || reference.find('.') != std::string_view::npos) return std::string(reference);
  return joined(path, reference);
}

std::string default_label(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

// What a group statement holds directly, until every edge endpoint is a
// node: its members follow from these.
struct GroupParts {
  std::vector<std::size_t> nodes;     // declared in it
  std::vector<std::size_t> edges;     // written in it: both endpoints count
  std::vector<std::size_t> children;  // nested groups, as indices into `groups`
};

// The working node table of the flattening walk.
struct Walk {
  GraphLayout& out;
  std::vector<NodeInfo> info;  // by node index, parallel to node_order
  NameMap<std::size_t> index;
  std::vector<GroupParts> parts;  // parallel to out.groups

  std::size_t upsert_node(std::string_view name, std::optional<Shape> shape, const std::string* label) {
    if (const auto it = index.find(name); it != index.end()) {
      NodeInfo& known = info[it->second];
      if (shape) known.shape = *shape;
      if (label) known.label = *label;
      return it->second;
    }
    const std::size_t i = out.node_order.size();
    out.node_order.emplace_back(name);
    info.push_back(NodeInfo{label ? *label : default_label(name), shape.value_or(Shape::Box)});
    index.emplace(std::string(name), i);
    return i;
  }

  // Adds the statements' nodes, edges and groups, noting in `group` (when
  // inside one) what it holds directly. Recurses once per group level;
  // a nested group is appended after the groups inside it.
  void collect_statements(const std::vector<GraphStmt>& statements, const std::string& path,
                          GroupParts* group) {
    for (const GraphStmt& stmt : statements) {
      if (const auto* node = std::get_if<GraphNode>(&stmt)) {
        const std::size_t i = upsert_node(path.empty() ? node->name : joined(path, node->name), node->shape,
                                          node->label ? &*node->label : nullptr);
        if (group) group->nodes.push_back(i);
      } else if (const auto* edge = std::get_if<GraphEdge>(&stmt)) {
        if (group) group->edges.push_back(out.edges.size());
        out.edges.push_back(GraphEdge{qualify_name(path, edge->from), qualify_name(path, edge->to),
                                      edge->label, edge->arrow});
      } else {
        const auto& inner = std::get<libdiag::GraphGroup>(stmt);
        GroupParts held;
        collect_statements(inner.children, path.empty() ? inner.name : joined(path, inner.name), &held);
        if (group) group->children.push_back(out.groups.size());
        out.groups.push_back(GraphGroup{{}, inner.label});
        parts.push_back(std::move(held));
      }
    }
  }

  // Every group's members, once every edge endpoint is a node: inner groups
  // come first, so each group merges finished lists.
  void group_members(const std::vector<std::pair<std::size_t, std::size_t>>& ends) {
    if (out.groups.empty()) return;
    // Names are compared once; the lists are then ordered by that rank.
    // std::string compares bytes as unsigned, a prefix first.
    std::vector<std::size_t> by_name(out.node_order.size());
    for (std::size_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
    std::sort(by_name.begin(), by_name.end(),
              [&](std::size_t a, std::size_t b) { return out.node_order[a] < out.node_order[b]; });
    std::vector<std::size_t> name_rank(by_name.size());
    for (std::size_t k = 0; k < by_name.size(); ++k) name_rank[by_name[k]] = k;

    for (std::size_t g = 0; g < out.groups.size(); ++g) {
      const GroupParts& p = parts[g];
      std::vector<std::size_t> m = p.nodes;
      for (const std::size_t e : p.edges) {
        m.push_back(ends[e].first);
        m.push_back(ends[e].second);
      }
      for (const std::size_t c : p.children) {
        const auto& inner = out.groups[c].members;
        m.insert(m.end(), inner.begin(), inner.end());
      }
      std::sort(m.begin(), m.end(),
                [&](std::size_t a, std::size_t b) { return name_rank[a] < name_rank[b]; });
      m.erase(std::unique(m.begin(), m.end()), m.end());
      out.groups[g].members = std::move(m);
    }
  }
};

std::string decorated_label(const NodeInfo& info) {
  const std::string& l = info.label;
  switch (info.shape) {
    case Shape::Box:
      return l;
    case Shape::Diamond:
      return "< " + l + " >";
    case Shape::Circle:
      return "( " + l + " )";
    case Shape::Dot:
      return "* " + l;
    case Shape::Cylinder:
      return "= " + l + " =";
    case Shape::Cloud:
      return "~ " + l + " ~";
    case Shape::Person:
      return "@ " + l;
  }
  return l;
}

// The text to draw before truncation: the decorated label when it is one
// line, else its lines trimmed and undecorated.
std::vector<std::string> label_pieces(const NodeInfo& info) {
  if (info.label.find('\n') == std::string::npos) return {decorated_label(info)};
  std::vector<std::string> pieces;
  std::string_view rest = info.label;
  for (;;) {
    const std::size_t lf = rest.find('\n');
    pieces.emplace_back(text::trim(rest.substr(0, lf)));
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  return pieces;
}

// At most w characters: the text, or its first w - 1 and "…".
std::string truncate_label(std::string text, u64 w) {
  if (chars(text) <= w) return text;
  text.resize(text::scalar_prefix(text, sub0(w, 1)));
  text += "\u2026";
  return text;
}

}  // namespace

std::optional<GraphLayout> layout(const std::vector<GraphStmt>& statements, Direction direction,
                                  u64 max_width, u64 max_height) {
  GraphLayout out;
  const auto d = static_cast<std::uint8_t>(direction);
  out.horizontal = static_cast<std::uint8_t>(d - 1) < 2;
  out.reversed = d >= 2;

  // Flatten, then the nodes that only edges name.
  Walk walk{out, {}, {}, {}};
  walk.collect_statements(statements, std::string(), nullptr);
  std::vector<std::pair<std::size_t, std::size_t>> ends;  // (from, to) per edge
  ends.reserve(out.edges.size());
  for (const GraphEdge& e : out.edges) {
    const std::size_t from = walk.upsert_node(e.from, std::nullopt, nullptr);
    const std::size_t to = walk.upsert_node(e.to, std::nullopt, nullptr);
    ends.emplace_back(from, to);
  }
  const std::size_t n = out.node_order.size();
  if (n == 0) return std::nullopt;
  walk.group_members(ends);

  // Successor lists, cycles broken, longest-path ranks.
  std::vector<std::pair<std::size_t, std::size_t>> tail_head(ends.size());
  std::vector<std::pair<std::size_t, std::size_t>> head_tail(ends.size());
  for (std::size_t i = 0; i < ends.size(); ++i) {
    auto [tail, head] = ends[i];
    if (out.edges[i].arrow == Arrow::Backward) std::swap(tail, head);
    tail_head[i] = {tail, head};
    head_tail[i] = {head, tail};
  }
  const Adjacency successors = Adjacency::make(n, tail_head);
  const std::vector<std::size_t> rank =
      detail::longest_path_ranks(successors, detail::break_cycles(successors));

  // Layers in node order.
  const std::size_t layer_count = *std::max_element(rank.begin(), rank.end()) + 1;
  std::vector<std::vector<std::size_t>> layers(layer_count);
  for (std::size_t v = 0; v < n; ++v) layers[rank[v]].push_back(v);

  // One top-down barycentre pass.
  const Adjacency predecessors = Adjacency::make(n, head_tail);
  std::vector<u64> slot(n, 0);
  for (std::size_t i = 0; i < layers[0].size(); ++i) slot[layers[0][i]] = i;
  std::vector<std::pair<u64, std::size_t>> keyed;
  for (std::size_t r = 1; r < layer_count; ++r) {
    keyed.clear();
    for (const std::size_t v : layers[r]) {
      u64 sum = 0, count = 0;
      for (std::size_t at = predecessors.start[v]; at < predecessors.start[v + 1]; ++at) {
        const std::size_t p = predecessors.heads[at];
        if (rank[p] >= r) continue;  // no slot yet
        sum += slot[p];
        ++count;
      }
      if (count == 0) broken("a ranked node without a placed predecessor");
      keyed.emplace_back(sum / count, v);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    u64 next = 0;
    for (const auto& [key, v] : keyed) {
      const u64 s = std::max(key, next);
      slot[v] = s;
      next = s + 1;
    }
  }
  const u64 slot_count = *std::max_element(slot.begin(), slot.end()) + 1;

  // The grid, in layer order.
  const bool horizontal = out.horizontal;
  const std::size_t columns = horizontal ? layer_count : slot_count;
  const std::size_t rows = horizontal ? slot_count : layer_count;
  const auto column_of = [&](std::size_t v) { return horizontal ? rank[v] : slot[v]; };
  const auto row_of = [&](std::size_t v) { return horizontal ? slot[v] : rank[v]; };

  // Natural sizes.
  std::vector<std::vector<std::string>> pieces(n);
  std::vector<u64> text_width(columns, 0);
  std::vector<u64> row_height(rows, 3);
  for (std::size_t v = 0; v < n; ++v) {
    pieces[v] = label_pieces(walk.info[v]);
    u64 widest = 0;
    for (const std::string& p : pieces[v]) widest = std::max(widest, chars(p));
    u64& tw = text_width[column_of(v)];
    tw = std::max({tw, widest, u64{1}});
    u64& rh = row_height[row_of(v)];
    rh = std::max<u64>(rh, pieces[v].size() + 2);
  }

  // Column gaps, widened for edge labels between neighbouring layers.
  std::vector<u64> gaps(columns >= 2 ? columns - 1 : 0, 6);
  if (horizontal) {
    for (std::size_t i = 0; i < out.edges.size(); ++i) {
      if (!out.edges[i].label) continue;
      const std::size_t a = rank[ends[i].first], b = rank[ends[i].second];
      if (std::max(a, b) - std::min(a, b) != 1) continue;
      u64& gap = gaps[std::min(a, b)];
      gap = std::max(gap, chars(*out.edges[i].label) + 3);
    }
  }

  // Fit the width, gaps first, then column text widths.
  u64 w_total = 4, g_total = 0;
  for (const u64 w : text_width) w_total += w + 4;
  for (const u64 g : gaps) g_total += g;
  if (columns >= 2 && w_total + g_total > max_width) {
    const u64 room = sub0(max_width, w_total);
    const u64 divisor = std::max<u64>(g_total, 1);
    for (u64& g : gaps) {
      const auto scaled = static_cast<u64>(static_cast<unsigned __int128>(g) * room / divisor);
      g = std::min(std::max<u64>(scaled, 2), g);
    }
  }
  u64 g_shrunk = 0;
  for (const u64 g : gaps) g_shrunk += g;
  if (w_total + g_shrunk > max_width) {
    const u64 cap = std::max<u64>(sub0(max_width, g_shrunk + 4 * columns + 4) / std::max<u64>(columns, 1), 1);
    for (u64& w : text_width) w = std::max<u64>(std::min(w, cap), 1);
  }

  // The row gap.
  u64 h_total = 0;
  for (const u64 h : row_height) h_total += h;
  u64 row_gap = 3;
  if (rows >= 2 && 3 * rows + h_total + 1 > max_height) {
    const u64 q = sub0(max_height, h_total + 4) / (rows - 1);
    if (q < 3) row_gap = 2;
  }

  // Node boxes, rows measured again from them.
  std::vector<NodeBox> boxes(n);
  std::fill(row_height.begin(), row_height.end(), 3);
  for (std::size_t v = 0; v < n; ++v) {
    NodeBox& box = boxes[v];
    const u64 w = text_width[column_of(v)];
    box.lines.reserve(pieces[v].size());
    u64 widest = 1;
    for (std::string& p : pieces[v]) {
      box.lines.push_back(truncate_label(std::move(p), w));
      widest = std::max(widest, chars(box.lines.back()));
    }
    box.text_width = widest;
    box.width = widest + 4;
    box.height = box.lines.size() + 2;
    u64& rh = row_height[row_of(v)];
    rh = std::max(rh, box.height);
  }

  // Drawing order; the layer axis is mirrored when reversed.
  std::vector<u64> band(columns);
  for (std::size_t c = 0; c < columns; ++c) band[c] = text_width[c] + 4;
  const bool mirror_columns = horizontal && out.reversed;
  const bool mirror_rows = !horizontal && out.reversed;
  if (mirror_columns) {
    std::reverse(band.begin(), band.end());
    std::reverse(gaps.begin(), gaps.end());
  }
  if (mirror_rows) std::reverse(row_height.begin(), row_height.end());

  // Offsets and positions.
  out.col_x.assign(columns, 0);
  for (std::size_t c = 0; c + 1 < columns; ++c) out.col_x[c + 1] = out.col_x[c] + band[c] + gaps[c];
  out.row_y.assign(rows, 0);
  for (std::size_t r = 0; r + 1 < rows; ++r) out.row_y[r + 1] = out.row_y[r] + row_height[r] + row_gap;

  out.node_info.reserve(n);
  out.positions.reserve(n);
  out.boxes.reserve(n);
  u64 right = 0, bottom = 0;
  for (std::size_t v = 0; v < n; ++v) {
    const std::size_t c = mirror_columns ? columns - 1 - column_of(v) : column_of(v);
    const std::size_t r = mirror_rows ? rows - 1 - row_of(v) : row_of(v);
    const NodeBox& box = boxes[v];
    const Position p{out.col_x[c] + sub0(band[c], box.width) / 2,
                     out.row_y[r] + sub0(row_height[r], box.height) / 2};
    right = std::max(right, p.x + box.width);
    bottom = std::max(bottom, p.y + box.height);
    const std::string& name = out.node_order[v];
    out.positions.emplace(name, p);
    out.node_info.emplace(name, std::move(walk.info[v]));
    out.boxes.emplace(name, std::move(boxes[v]));
  }
  out.width = right + 2;
  out.height = bottom + 2;
  return out;
}

}  // namespace libdiag::graph
