// The entity-relation drawing: table boxes side by side, relation lines
// between their field rows.

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cells.hpp"
#include "libdiag/canvas.hpp"
#include "libdiag/text.hpp"

namespace libdiag::erd {

namespace {

using u64 = std::uint64_t;
using libdiag::detail::chars;
using libdiag::detail::sub0;
namespace cv = libdiag::canvas;

std::string_view constraint_name(Constraint c) {
  switch (c) {
    case Constraint::PK:
      return "PK";
    case Constraint::FK:
      return "FK";
    case Constraint::UK:
      return "UK";
    case Constraint::NN:
      return "NN";
  }
  // Reached just for a value outside the enumerators; it keeps a return on every path.
  return "PK";
}

// The character for the last column before the right-hand box. One-to-one uses the plain line
// character, so that line simply runs on to the box.
char32_t mark(Cardinality c) {
  switch (c) {
    case Cardinality::OneToOne:
      return cv::h_line;
    case Cardinality::OneToMany:
      return U'>';
    case Cardinality::ManyToMany:
      return U'x';
  }
  return cv::h_line;
}

// "type" or "type PK NN".
std::string type_text(const Field& f) {
  std::string out = f.type_name;
  if (!f.constraints.empty()) {
    for (const Constraint c : f.constraints) out.append(" ").append(constraint_name(c));
  }
  return out;
}

// Borrows from the diagram: the table pointer and the field name keys point into it, so it must
// outlive the boxes. The type texts are built once, since both measuring and drawing need them.
struct Box {
  const Table* table;
  u64 x, w, z, t;  // left column, width, name and type column widths
  std::vector<std::string> types;
  std::unordered_map<std::string_view, u64> rows;  // field name to its row; the later field wins
};

Box measure(const Table& table, u64 x) {
  Box b{&table, x, 0, 0, 0, {}, {}};
  // The least widths: 4 for types, and 2 for names when the table has no fields.
  u64 names = table.fields.empty() ? 2 : 0, types = 4;
  b.types.reserve(table.fields.size());
  for (std::size_t i = 0; i < table.fields.size(); ++i) {
    const Field& f = table.fields[i];
    b.types.push_back(type_text(f));
    names = std::max(names, chars(f.name));
    types = std::max(types, chars(b.types.back()));
    // Row 0 holds the top border with the title, so field 0 is on row 1.
    b.rows[f.name] = i + 1;
  }
  // The table name widens the column to at most 12, while field names may widen it up to
  // max_column. A 20-character table name with a longest field of 5 gives 12.
  b.z = std::min(std::max(std::min<u64>(chars(table.name), 12), names), max_column);
  b.t = std::min(types, max_column);
  // The 7 is three vertical lines plus a space on both sides of the two texts. With z = 5 and t =
  // 4 the width is 16: lines at columns 0, 8 and 15, cells at 1 to 7 and 9 to 14.
  b.w = b.z + b.t + 7;
  return b;
}

// " text " in a cell of `width` + 2 columns from x, the text cut to `width`.
void cell(cv::Canvas& c, u64 x, u64 y, u64 width, std::string_view text) {
  // Blanks the padding and the part of the cell that a short text leaves over.
  c.hline(x, y, width + 2, U' ');
  c.put_str(x + 1, y, text.substr(0, text::scalar_prefix(text, width)));
}

void draw_table(cv::Canvas& c, const Box& b) {
  const u64 x = b.x, right = x + b.w - 1;
  c.put(x, 0, cv::top_left);
  c.hspan(x + 1, right - 1, 0, cv::h_line);
  c.put(right, 0, cv::top_right);
  const std::string title = "\u2500 " + b.table->name + " ";
  // Written over the border line and cut to b.w - 2 scalar values, so a long title cannot reach
  // the right corner.
  c.put_str(x + 1, 0, std::string_view(title).substr(0, text::scalar_prefix(title, b.w - 2)));
  const auto& fields = b.table->fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const u64 y = i + 1;
    c.put(x, y, cv::v_line);
    cell(c, x + 1, y, b.z, fields[i].name);
    c.put(x + b.z + 3, y, cv::v_line);
    cell(c, x + b.z + 4, y, b.t, b.types[i]);
    c.put(right, y, cv::v_line);
  }
  // One row below the last field; a table without fields has its bottom border on row 1, directly
  // under the title.
  const u64 bottom = fields.size() + 1;
  c.put(x, bottom, cv::bottom_left);
  c.hline(x + 1, bottom, b.z + 2, cv::h_line);
  c.put(x + b.z + 3, bottom, cv::tee_up);
  c.hline(x + b.z + 4, bottom, b.t + 2, cv::h_line);
  c.put(right, bottom, cv::bottom_right);
}

// Draws from the right side of the left-hand box to the left side of the other, whichever of them
// is the "from" table. A relation that names an unknown table or field is skipped without an
// error.
void draw_relation(cv::Canvas& c, const std::unordered_map<std::string_view, const Box*>& by_name,
                   const Relation& rel) {
  const auto from = by_name.find(rel.from_table), to = by_name.find(rel.to_table);
  if (from == by_name.end() || to == by_name.end()) return;
  const auto from_row = from->second->rows.find(rel.from_field);
  const auto to_row = to->second->rows.find(rel.to_field);
  if (from_row == from->second->rows.end() || to_row == to->second->rows.end()) return;
  const bool from_left = from->second->x <= to->second->x;
  const Box& left = from_left ? *from->second : *to->second;
  const Box& right = from_left ? *to->second : *from->second;
  const u64 l = from_left ? from_row->second : to_row->second;
  const u64 m = from_left ? to_row->second : from_row->second;
  // e is the first column after the left box and f the last one before the right box. sub0 keeps f
  // from wrapping when the right box starts at column 0.
  const u64 e = left.x + left.w, f = sub0(right.x, 1);
  // No room between the boxes. A relation from a table to itself always ends here, because both
  // sides are the same box.
  if (e >= f) return;
  if (l == m) {
    c.hspan(e, f - 1, l, cv::h_line);
  } else {
    // The turning column. With e = 16 and f = 21 it is 18: line at 16 and 17, corner at 18, line
    // at 19 and 20, mark at 21.
    const u64 k = (e + f) / 2;
    c.hspan(e, sub0(k, 1), l, cv::h_line);
    // A larger row number is lower on the canvas, so this branch turns down at k and the other
    // turns up.
    if (l < m) {
      c.put(k, l, cv::top_right);
      c.vspan(k, l + 1, m - 1, cv::v_line);
      c.put(k, m, cv::bottom_left);
    } else {
      c.put(k, l, cv::bottom_right);
      c.vspan(k, m + 1, l - 1, cv::v_line);
      c.put(k, m, cv::top_left);
    }
    c.hspan(k + 1, f - 1, m, cv::h_line);
  }
  c.put(f, m, mark(rel.cardinality));
}

}  // namespace

std::expected<std::string, std::string> render_text(const ErdDiagram& diagram) {
  if (diagram.tables.empty()) return std::string();
  std::vector<Box> boxes;
  boxes.reserve(diagram.tables.size());
  u64 x = 0, most_fields = 0;
  for (const Table& t : diagram.tables) {
    boxes.push_back(measure(t, x));
    // Leaves 6 free columns between neighbouring boxes for the relation lines.
    x += boxes.back().w + 6;
    most_fields = std::max<u64>(most_fields, t.fields.size());
  }
  // The width ends with the last box, without its gap. The tallest box takes most_fields + 2 rows,
  // and to_text drops the blank rows left below it.
  auto made = cv::Canvas::make(boxes.back().x + boxes.back().w, most_fields + 4);
  if (!made) return std::unexpected(std::move(made.error()));
  cv::Canvas& c = *made;
  std::unordered_map<std::string_view, const Box*> by_name;
  for (const Box& b : boxes) {
    draw_table(c, b);
    // The pointers stay valid because boxes no longer grows. Of two tables with the same name,
    // relations go to the later one.
    by_name[b.table->name] = &b;
  }
  // Needs the finished by_name map, so it cannot move into the loop above.
  for (const Relation& r : diagram.relations) draw_relation(c, by_name, r);
  return c.to_text();
}

}  // namespace libdiag::erd
