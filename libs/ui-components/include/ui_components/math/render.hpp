#pragma once
// The window view's formula entry: a formula of the math language drawn as
// filled polygons at size 1 (em, y down, origin top-left), with its size,
// and the character cells it needs at a scale.
//
// Each distinct text is parsed, laid out and drawn once per thread and kept
// in the thread's cache of the 64 most recently used formulas (exact bytes;
// a hit moves the entry to the newest end and allocates nothing). A formula
// that does not parse draws its own source text, upright, with `ok` false.
// Results are shared by non-atomic counts and stay on their thread.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "ui/rc.hpp"
#include "ui_components/math/draw.hpp"

namespace ui_components::math {

struct RenderedFormula {
  draw::Polygons contours;
  float width = 0.1f;   // em, at least 0.1
  float height = 0.1f;  // em, at least 0.1
  bool ok = false;      // false: the polygons show the source text
};

ui::Rc<RenderedFormula> render(std::string_view text);

// (columns, rows) at `scale` clamped to 0.75..8: ⌈2·scale·width⌉, ⌈scale·height⌉.
std::pair<float, float> cell_size(std::string_view text, float scale);

// Top, middle and bottom pieces of a tall delimiter built from characters.
std::array<std::string_view, 3> delimiter_pieces(std::string_view delimiter);

}  // namespace ui_components::math
