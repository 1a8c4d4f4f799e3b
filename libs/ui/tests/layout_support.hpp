#pragma once
// Fixed-size blocks for the layout tests: a spacer of a given width and
// height, the simplest child a container can place.

#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace layout_test {

inline ui::element::Element<int> block(const ui::View<int>& v, float w, float h) {
  using ui::element::Size;
  return v.spacer().width(Size::fixed(w)).height(Size::fixed(h));
}

}  // namespace layout_test
