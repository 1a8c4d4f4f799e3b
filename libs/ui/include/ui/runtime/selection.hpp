#pragma once
// Screen text selection: the text between two cells of the finished frame,
// chosen the way a terminal selects (reading order, whole rows between the
// first and the last), optionally confined to a bounding rectangle. It is
// read from the frame's scene, so it holds exactly what is painted: every
// character any element drew, minus those an opaque fill painted later
// covers. Rows are joined with line feeds; a gap between characters on a
// row becomes spaces; each row with a visible character gets one highlight
// rectangle.
//
// At the edges: the two points may come in any order; points and bounds
// outside the frame are clamped to it; a frame of no columns, or a
// selection entirely outside the rows or the bound, gives no text and no
// rectangles. A row with nothing drawn gives an empty line, a row of
// spaces only gives the spaces, both without a rectangle.

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/geom.hpp"
#include "gfx/scene/resolve.hpp"
#include "gfx/scene/scene.hpp"
#include "ui/runtime/state.hpp"

namespace ui::runtime::selection {

using GlyphHit = gfx::scene::resolve::ScreenChar;
using Occluder = gfx::scene::resolve::Occluder;

struct SelectedText {
  std::string text;                   // selected rows joined by "\n"
  std::vector<gfx::Rect> highlights;  // at most one per row, in row order
};

// The selection's text and highlights over `scene`, a frame of `columns` x
// `rows` whole cells.
[[nodiscard]] SelectedText select_text(const gfx::scene::Scene& scene, std::uint64_t columns,
                                       std::uint64_t rows, const Selection& sel);

// Removes, in place and keeping the order of the rest, every glyph whose
// centre point (middle, y + 0.5) lies in an occluder painted after it.
void drop_occluded(std::vector<GlyphHit>& glyphs, const std::vector<Occluder>& occluders);

// The glyph is on row `row` and overlaps the columns from..to.
[[nodiscard]] bool row_filter(const GlyphHit& g, std::uint64_t row, std::uint64_t from, std::uint64_t to);

}  // namespace ui::runtime::selection
