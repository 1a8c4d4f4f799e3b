/*
 * Lays children out in rows, left to right, starting a new row where the next child would pass the
 * inner width. Both break_rows overloads share one greedy rule, and wrap_layout feeds it the same
 * row_width values as the Node overload does. wrap_layout then settles each row in order: final
 * widths, heights measured at those widths, then positions, with the row's height setting where
 * the next one starts.
 */
#include "ui/layout/wrap.hpp"

#include <cmath>

#include "gfx/num.hpp"
#include "layout/scratch.hpp"
#include "ui/layout/memo.hpp"

namespace ui::layout::wrap {

using element::ChildView;
using Tag = element::Size::Tag;

namespace {

enum class Place : std::uint8_t { Start, Center, End };

// 0 Start, 1 Center, anything else End.
Place place(element::Align a) noexcept {
  const auto b = static_cast<std::uint8_t>(a);
  return b == 0 ? Place::Start : (b == 1 ? Place::Center : Place::End);
}

}  // namespace

float row_width(const Node& child) {
  return child.width.tag == Tag::Fixed ? child.width.value : intrinsic_size(child).w;
}

std::vector<WrapRow> break_rows(std::span<const float> widths, float available_width, float gap) {
  std::vector<WrapRow> rows;
  const std::size_t n = widths.size();
  if (n == 0) return rows;
  std::size_t begin = 0;
  float r = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The first child of a row is accepted whatever its width, so no row is empty and an oversized
    // child overflows alone. With widths 40, 40, 40, gap 10 and 100 available, the sums run 40,
    // 90, 140, giving rows {0, 2} and {2, 3}.
    if (i > begin && available_width + 0.001f < r + gap + widths[i]) {
      rows.push_back({begin, i});
      begin = i;
    }
    r = i == begin ? widths[i] : r + gap + widths[i];
  }
  rows.push_back({begin, n});
  return rows;
}

std::vector<WrapRow> break_rows(ChildView<const Node> children, float available_width, float gap) {
  const std::size_t n = children.size();
  detail::Scratch<float> widths(n);
  for (std::size_t i = 0; i < n; ++i) widths[i] = row_width(children[i]);
  return break_rows(std::span<const float>(widths.data(), n), available_width, gap);
}

LayoutNode wrap_layout(const Node& e, ChildView<const Node> children, Rect rect, const ScrollOffsetFn& scroll,
                       bool cell_mode, memo::Memo* memo) {
  const element::Padding p = padding_of(e);
  const float inner = gfx::num::max(0.0f, rect.w - p.left - p.right);
  const std::size_t n = children.size();
  detail::Scratch<float> widths(n);
  for (std::size_t i = 0; i < n; ++i) widths[i] = row_width(children[i]);
  const auto rows = break_rows(std::span<const float>(widths.data(), n), inner, e.gap);

  detail::Scratch<float> heights(n);
  LayoutNode out{{}, rect, {rect.w, rect.h}};
  out.children.reserve(n);
  const Place row_place = place(e.main_align);
  const Place child_place = place(e.cross_align);
  float top = rect.y + p.top;
  // Rows are runs of consecutive children, so the nodes come out in child order.
  for (const auto& row : rows) {
    float used = e.gap * static_cast<float>(row.size() - 1);
    float fill_sum = 0;
    for (std::size_t i = row.begin; i < row.end; ++i) {
      used += widths[i];
      if (children[i].width.tag == Tag::Fill) fill_sum += children[i].width.value;
    }
    // Negative when a single child is wider than the inner width; the clamps below then keep the
    // row at the left edge.
    const float spare = inner - used;
    const float leftover = gfx::num::max(spare, 0.0f);
    float start = 0;
    if (fill_sum > 0) {
      for (std::size_t i = row.begin; i < row.end; ++i) {
        // Fill children grow from their measured width, sharing the leftover by weight. Two of
        // width 10 with weights 1 and 3 in a room of 100, without a gap, share 80 and become 30
        // and 70. This uses up the spare room, so main_align has no effect on such a row.
        if (children[i].width.tag == Tag::Fill) widths[i] += children[i].width.value * leftover / fill_sum;
      }
    } else if (row_place == Place::Center) {
      start = gfx::num::max(0.0f, 0.5f * spare);
      // Rounding down keeps the shift a whole number of cells: a spare of 5 gives 2, not 2.5.
      if (cell_mode) start = std::floor(start);
    } else if (row_place == Place::End) {
      start = leftover;
    }

    float row_h = 0;
    for (std::size_t i = row.begin; i < row.end; ++i) {
      const Node& c = children[i];
      const element::Size hr = height_rule(c);
      // Height can depend on width, so this must follow the sharing of leftover room above. Fill
      // children are measured too and can set the row's height.
      heights[i] = hr.tag == Tag::Fixed ? hr.value : layout_measure(c, widths[i]).h;
      row_h = i == row.begin ? heights[i] : gfx::num::max(row_h, heights[i]);
    }

    float cursor = rect.x + p.left + start;
    for (std::size_t i = row.begin; i < row.end; ++i) {
      const Node& c = children[i];
      float h = heights[i];
      bool stretched = false;
      if (height_rule(c).tag == Tag::Fill) {
        // The final height needs row_h, which is known only once the whole row has been measured.
        h = row_h;
      } else if (height_rule(c).tag == Tag::Auto && child_place == Place::Start && stretches(c.kind)) {
        h = row_h;
        stretched = true;
      }
      float offset = 0;
      if (!stretched) {
        if (child_place == Place::Center) {
          offset = gfx::num::max(0.0f, 0.5f * (row_h - h));
          if (cell_mode) offset = std::floor(offset);
        } else if (child_place == Place::End) {
          offset = gfx::num::max(0.0f, row_h - h);
        }
      }
      out.children.push_back(layout(c, Rect{cursor, top + offset, widths[i], h}, scroll, cell_mode, memo));
      cursor += widths[i] + e.gap;
    }
    top += row_h + row_gap(e);
  }
  return out;
}

}  // namespace ui::layout::wrap
