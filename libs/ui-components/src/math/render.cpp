/*
 * Turns formula text into drawable contours with a size, keeping recent results in a per-thread
 * cache. A hit shares the stored formula; a miss parses, lays out, draws and stores it. Text that
 * fails to parse is laid out as plain text with ok false, and cached too.
 */
#include "ui_components/math/render.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "md_parser/math.hpp"
#include "ui_components/math/layout.hpp"

namespace ui_components::math {

namespace {

constexpr std::size_t formula_cache_capacity = 64;

struct Entry {
  std::string text;
  ui::Rc<RenderedFormula> formula;
};

// Oldest first.
std::vector<Entry>& formula_cache() {
  thread_local std::vector<Entry> cache = [] {
    std::vector<Entry> v;
    v.reserve(formula_cache_capacity);
    return v;
  }();
  return cache;
}

}  // namespace

ui::Rc<RenderedFormula> render(std::string_view text) {
  std::vector<Entry>& cache = formula_cache();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->text == text) {
      // Moving the hit to the back keeps the least recently used entry in front: a hit on A in A,
      // B, C leaves B, C, A.
      std::rotate(it, it + 1, cache.end());
      return cache.back().formula;
    }
  }
  const auto tree = md_parser::math::parse(text);
  const layout::MathBox box = tree ? layout::layout_node_unit(*tree) : layout::layout_text_unit(text);
  RenderedFormula f;
  draw::draw_box(box, 0, 0, f.contours);
  f.width = std::max(box.width, 0.1f);
  f.height = std::max(box.height, 0.1f);
  f.ok = tree.has_value();
  auto formula = ui::Rc<RenderedFormula>::make(std::move(f));
  // Evicting before the push keeps the size within the reserved 64.
  if (cache.size() >= formula_cache_capacity) cache.erase(cache.begin());
  cache.push_back({std::string(text), formula});
  return formula;
}

std::pair<float, float> cell_size(std::string_view text, float scale) {
  float width = 0, height = 0;
  {
    const auto f = render(text);
    width = f->width;
    height = f->height;
  }
  const float s = std::clamp(scale, 0.75f, 8.0f);
  // Width counts double: a 1.2 by 1 formula at scale 1 takes 3 by 1 cells.
  return {std::ceil(2 * s * width), std::ceil(s * height)};
}

std::array<std::string_view, 3> delimiter_pieces(std::string_view d) {
  if (d == "(") return {"⎛", "⎜", "⎝"};
  if (d == ")") return {"⎞", "⎟", "⎠"};
  if (d == "[") return {"⎡", "⎢", "⎣"};
  if (d == "]") return {"⎤", "⎥", "⎦"};
  if (d == "{") return {"⎧", "⎨", "⎩"};
  if (d == "}") return {"⎫", "⎬", "⎭"};
  if (d == "‖") return {"‖", "‖", "‖"};
  return {"│", "│", "│"};
}

}  // namespace ui_components::math
