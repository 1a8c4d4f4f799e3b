#pragma once
// The character drawings of sequence, entity-relation and tree diagrams.
// Each takes its parsed diagram, draws it at its natural size (no limits)
// and returns the text, trailing spaces trimmed from every line and no line
// feed after the last. Widths are counted in scalar values, one per cell.
// Names that refer to nothing leave their rows blank. The one failure: a
// sequence or entity-relation drawing of more than canvas::max_cells cells
// is refused with the canvas's error text (see canvas.hpp), nothing drawn.
//
// Sequence: one column per actor (the "actors:" list with duplicates kept,
// else the actors in order of first mention), all of one width cw =
// max(14, longest name + 6, what every message label needs over the
// columns it spans), lifelines at ⌊cw / 2⌋ + cw·i + 1. Messages are one row
// of ─ (- when dashed) with > or < and the label cut to the gap; a self
// message is a four-row loop with its label whole. Notes are solid boxes;
// loop, alt and group blocks dashed boxes inset two columns per level and
// never narrower than 6, an else branch under a row of -. Messages and
// notes naming no listed actor leave their rows blank. No actors: "".
//
// Entity-relation: tables side by side six columns apart, each a box with a
// name column and a type column ("type PK NN"), the name in the top edge;
// the column widths stop at 65535 characters and longer cell texts are
// cut. A relation is a line between the field rows of its two tables, with
// a jog in the middle of the gap when the rows differ and the cardinality
// mark (─ > x) just left of the right-hand box. Relations within one table
// or naming a missing table or field are left out. No tables: "".
//
// Tree: one line per node, depth first, "├── " or "└── " before the text
// (the label, else the id) under prefixes of "│   " or four spaces; the
// roots are one sibling list. No roots: "".

#include <cstdint>
#include <expected>
#include <string>

#include "libdiag/model.hpp"

namespace libdiag::seq {
std::expected<std::string, std::string> render_text(const SeqDiagram& diagram);
}  // namespace libdiag::seq

namespace libdiag::erd {
inline constexpr std::uint64_t max_column = 65535;
std::expected<std::string, std::string> render_text(const ErdDiagram& diagram);
}  // namespace libdiag::erd

namespace libdiag::tree {
std::string render_text(const TreeDiagram& diagram);
}  // namespace libdiag::tree
