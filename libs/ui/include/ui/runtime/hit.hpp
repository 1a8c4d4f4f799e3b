#pragma once
// Hit regions and the hit grid. Every build of the view leaves a flat list
// of hit regions, one per lowered element of a kind that registers one, in
// registration order (tree order, a parent before its children). A region
// is a self-contained copy of what input handling needs: the widget id, the
// visible rectangle, the layer, the kind, and copies of the element's
// messages and callbacks, so that input can be routed after the element
// tree is gone.
//
// The hit grid is a uniform bucket grid over the viewport (one bucket per
// 8 x 4 cells, at most 64 x 64 buckets). A query yields candidate region
// indices from the highest to the lowest; later regions are painted later,
// so the first candidate whose rect holds the point is the topmost one.
// Regions that stick out of the viewport, empty regions and regions that
// cover more than 64 buckets live in the overflow list, which every query
// returns. Sizes that are NaN, infinite or negative convert saturating; the
// grid never holds an index outside the region list it was built from.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gfx/geom.hpp"
#include "ui/element/handlers.hpp"
#include "ui/element/node.hpp"

namespace ui::runtime::hit {

using gfx::Rect;
using gfx::Vec2;

enum class RegionKind : std::uint8_t {
  Button = 0,
  Checkbox = 1,
  TextInput = 2,
  Scroll = 3,
  Canvas = 4,
  Plain = 5,  // containers with handlers, a focus ring or a tab stop, Spacer, Image, Icon
  Text = 6,   // Text and Spans
};

// Cursor byte of a region that asks for no shape of its own.
inline constexpr std::uint8_t no_cursor = 255;

struct HitRegion {
  std::optional<std::uint64_t> drag_payload;
  std::vector<element::KeyEntry> keys;  // key bindings, in order
  std::string value;                    // TextInput: its value as lowered
  element::MsgBox on_click;             // Button / Checkbox: their message
  element::MsgBox on_secondary_click;
  element::MsgBox on_focus;
  element::MsgBox on_blur;
  element::MsgBox on_click_outside;
  std::uint64_t id = 0;
  Rect rect;  // the element's rect cut to the clip it was lowered under
  element::SecondaryFn on_secondary;
  element::ChangeFn on_change;
  element::KeyEventFn on_key_event;
  element::FileDropFn on_file_drop;
  element::PointerFn on_pointer;
  element::DropFn on_drop;
  element::WheelFn on_wheel;
  element::ScrollFn on_scroll;
  // TextInput: first visible character (single line), first visible row
  // (multi-line); (0, 0) for other kinds.
  std::pair<std::uint64_t, std::uint64_t> text_window{0, 0};
  std::uint32_t layer = 0;
  Vec2 content;  // Scroll: the content size; others: the laid-out size
  std::uint16_t font = 0;
  bool any_layer = false;
  bool blocks_pointer = false;  // hides what lies beneath it from pointer input
  bool focusable = false;       // entered in the focus list
  bool focus_ring = false;
  bool multiline = false;
  bool submit_on_enter = false;
  bool masked = false;  // TextInput with a mask: its value never goes to the clipboard
  bool blur_on_escape = false;
  bool hide_scrollbar = false;
  std::uint8_t cursor = no_cursor;  // 0 default, 1 pointer, 2 text, 255 none
  RegionKind kind = RegionKind::Plain;
};

// The highest layer among regions without any_layer; 0 when there is none.
[[nodiscard]] std::uint32_t top_layer(std::span<const HitRegion> regions) noexcept;

// A region takes part in pointer and key targeting when it is any_layer or
// on the top layer.
[[nodiscard]] constexpr bool is_live(const HitRegion& r, std::uint32_t top) noexcept {
  return r.any_layer || r.layer == top;
}

// Whether the region stands whole in view: its visible part, cut to every
// clip it was lowered under (the frame's among them), is not empty and as
// large as its laid-out size, to a hundredth of a cell. A Scroll region
// needs only a visible part (its size is that of its content).
[[nodiscard]] bool stands_in_view(const HitRegion& r) noexcept;

// The first region with `id` in registration order; null when none.
[[nodiscard]] const HitRegion* first_with(std::span<const HitRegion> regions, std::uint64_t id) noexcept;

// Candidate region indices of one query, highest first, each once.
class Candidates {
 public:
  Candidates(std::span<const std::uint32_t> bucket, std::span<const std::uint32_t> overflow,
             std::span<const HitRegion> regions, Vec2 point) noexcept
      : bucket_(bucket), overflow_(overflow), regions_(regions), point_(point) {}

  // The next candidate: the larger of the two lists' last entries.
  [[nodiscard]] std::optional<std::uint32_t> next() noexcept;
  // The next candidate whose rect holds the point (half-open edges).
  [[nodiscard]] std::optional<std::uint32_t> next_hit() noexcept;

  [[nodiscard]] Vec2 point() const noexcept { return point_; }
  [[nodiscard]] std::span<const HitRegion> regions() const noexcept { return regions_; }

 private:
  std::span<const std::uint32_t> bucket_;
  std::span<const std::uint32_t> overflow_;
  std::span<const HitRegion> regions_;
  Vec2 point_;
};

class HitGrid {
 public:
  static constexpr std::uint32_t max_side = 64;   // buckets per row and per column
  static constexpr std::uint64_t max_cover = 64;  // buckets a region may span

  // One empty bucket of 8 x 4 cells and no overflow: the grid before the
  // first build.
  HitGrid();

  // The grid over `regions` for a viewport of width x height cells.
  [[nodiscard]] static HitGrid build(std::span<const HitRegion> regions, float width, float height);
  // The same, reusing this grid's storage.
  void rebuild(std::span<const HitRegion> regions, float width, float height);

  // The point's bucket (none outside the grid) and the overflow list.
  [[nodiscard]] Candidates query(std::span<const HitRegion> regions, Vec2 point) const noexcept;

  [[nodiscard]] std::uint32_t columns() const noexcept { return columns_; }
  [[nodiscard]] std::uint32_t rows() const noexcept { return rows_; }
  [[nodiscard]] Vec2 bucket_size() const noexcept { return bucket_size_; }
  // The region indices of bucket (column, row), ascending.
  [[nodiscard]] std::span<const std::uint32_t> bucket(std::uint32_t column, std::uint32_t row) const noexcept;
  [[nodiscard]] std::span<const std::uint32_t> overflow() const noexcept { return overflow_; }
  // The top layer of the regions the grid was built from, and their number.
  [[nodiscard]] std::uint32_t top_layer() const noexcept { return top_layer_; }
  [[nodiscard]] std::size_t region_count() const noexcept { return region_count_; }
  // The top layer of `regions`: the stored one when the grid was built from
  // them (same count), so that a pointer move or a frame over thousands of
  // regions does not walk them all; otherwise computed.
  [[nodiscard]] std::uint32_t top_layer_of(std::span<const HitRegion> regions) const noexcept {
    return region_count_ == regions.size() && !regions.empty() ? top_layer_ : hit::top_layer(regions);
  }

 private:
  // Bucket b holds entries_[starts_[b] .. starts_[b + 1]).
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> entries_;
  std::vector<std::uint32_t> overflow_;
  std::vector<std::uint32_t> scratch_;  // fill positions while building
  // A region in the buckets and its bucket columns and rows, while building.
  struct Range {
    std::uint32_t region;
    std::uint8_t c0, c1, r0, r1;
  };
  std::vector<Range> ranges_;
  std::uint32_t columns_ = 1;
  std::uint32_t rows_ = 1;
  Vec2 bucket_size_{8.0f, 4.0f};
  std::size_t region_count_ = 0;
  std::uint32_t top_layer_ = 0;
};

}  // namespace ui::runtime::hit
