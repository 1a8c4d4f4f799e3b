#pragma once
// The virtual grid: equally sized cells over a large item count, split into
// titled sections, driven by the keyboard, that builds elements only for
// the rows near the visible area. Each cell shows its item index.
//
// The caller keeps a GridState, builds the grid with `view` from a
// GridConfig, maps the tree into its own messages and hands them back to
// GridState::update:
//
//   const GridSection sections[] = {{"recent", 0}, {"older", 120}};
//   GridConfig config{"photos", sections, 10'000, 80, 12, 1.5f, 1, 1};
//   const ui::View<virtual_grid::GridMsg> gv(v);
//   column.child(virtual_grid::view(state.grid, gv, theme, config).map(wrap_grid));
//
// Layout: the columns are as many as fit `min_cell_width` (at least 1) with
// `gap` between them; the cells share the width and keep `aspect`. A
// section's heading stands above the row its `first` item starts; a section
// whose first item is not at the start of a row, or lies past the last row,
// gets no heading. Before the first scroll report the grid assumes the
// configured width and a viewport four row pitches high at the top.
//
// Only the entries (headings and rows) within one viewport height above and
// below the visible area are built; spacers stand for the rest. The window
// is found by arithmetic and binary search over the rows and the headings
// that start a row, so its cost does not grow with the item count.
//
// Edges: a NaN, negative or too small width gives one column, and a cell is
// never narrower than 1; an aspect at or below 0.1 (or NaN) counts as 0.1.
// A row pitch that is not a positive number, or a heading pitch that is
// negative or NaN (a gap or heading height far below zero), would make
// content run upwards or pile up at one place: the grid then builds no entry
// at all. The selection may lie at or past `count` (Move is not limited to
// it): no cell is highlighted then, nothing is revealed and Enter does
// nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui_components::virtual_grid {

struct GridSection {
  std::string_view title;
  std::uint64_t first = 0;  // index of the section's first item
};

struct GridConfig {
  std::string_view key;  // prefix of every element id and memo key of this grid
  std::span<const GridSection> sections;
  std::uint64_t count = 0;
  float width = 0;  // used until the scroll area reports its viewport
  float min_cell_width = 1;
  float aspect = 1;  // cell width / cell height
  float gap = 0;
  float header_height = 0;
};

struct GridMsg {
  struct Scrolled {
    ui::element::ScrollInfo info;
  };
  struct Select {
    std::uint64_t index = 0;
  };
  struct Activate {
    std::uint64_t index = 0;
  };
  struct Move {
    std::int64_t delta = 0;
  };
  std::variant<Scrolled, Select, Activate, Move> kind;
};

struct GridOutcome {
  struct SelectionChanged {
    std::uint64_t index = 0;
    friend bool operator==(const SelectionChanged&, const SelectionChanged&) = default;
  };
  struct Activated {
    std::uint64_t index = 0;
    friend bool operator==(const Activated&, const Activated&) = default;
  };
  struct Scrolled {
    friend bool operator==(const Scrolled&, const Scrolled&) = default;
  };
  std::variant<SelectionChanged, Activated, Scrolled> kind;
  friend bool operator==(const GridOutcome&, const GridOutcome&) = default;
};

struct GridState {
  std::optional<std::uint64_t> selected;
  std::optional<ui::element::ScrollInfo> scroll;
  bool follow = false;  // the next view reveals the selected cell

  // Scrolled: keeps the report, stops following. Select: selects and
  // follows. Activate: reports the index, changes nothing. Move: adds the
  // delta to the selection (0 when none), saturating at 0 and at the
  // largest index, and follows.
  GridOutcome update(GridMsg message);
};

struct GridMetrics {
  std::uint64_t cols = 1;
  std::uint64_t rows = 0;
  float cell_width = 1;
  float cell_height = 1;
  float row_pitch = 1;
  friend bool operator==(const GridMetrics&, const GridMetrics&) = default;
};

struct GridEntry {
  struct Header {
    std::size_t section = 0;  // index into the config's sections
    friend bool operator==(const Header&, const Header&) = default;
  };
  struct Row {
    std::uint64_t row = 0;
    std::uint64_t first = 0;
    std::uint64_t end = 0;  // one past the row's last item
    friend bool operator==(const Row&, const Row&) = default;
  };
  std::variant<Header, Row> kind;
  friend bool operator==(const GridEntry&, const GridEntry&) = default;
};

// One layout pass: the entries to build, top to bottom, and the heights of
// the empty space above and below them and of the whole content.
struct GridWindow {
  std::vector<GridEntry> entries;
  GridMetrics metrics;
  float top = 0;
  float bottom = 0;
  float total = 0;
};

// The metrics for the available width `width`.
GridMetrics metrics(const GridConfig& config, float width);

// The entries within one viewport height of the visible area that `scroll`
// reports (none: the configured width, four row pitches at the top).
GridWindow layout_window(const GridConfig& config, const std::optional<ui::element::ScrollInfo>& scroll);

// An item's rectangle in content coordinates: its column and row, below the
// headings the grid shows above its row.
gfx::Rect item_rect(std::uint64_t index, const GridMetrics& metrics, std::span<const GridSection> sections,
                    float header_height, float gap);

// The memo key of a row or heading: the element-id hash of (prefix, a, b).
std::uint64_t memo_key(std::string_view prefix, std::uint64_t a, std::uint64_t b);

using GridElement = ui::element::Element<GridMsg>;

// The grid: a focusable column keyed (key, "nav") with the arrow keys and
// Enter bound, around a scroll area keyed (key, "scroll") that reports its
// scrolling as Scrolled and, while following, reveals the selected cell.
// Headings are keyed (key, "section", i), rows (key, "row", r) and cells
// (key, "cell", item).
GridElement view(const GridState& state, ui::View<GridMsg> v, const ui::Theme& theme,
                 const GridConfig& config);

}  // namespace ui_components::virtual_grid
