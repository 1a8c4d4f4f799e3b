#pragma once
// The data table's state, kept by the caller across frames, and the messages
// its view produces. The selection is a position among the visible rows and
// is clamped when drawn, never here; a new query clears it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ui/element/handlers.hpp"

namespace ui_components::table {

enum class SortDir : std::uint8_t { Descending = 0, Ascending = 1, Unsorted = 2 };

struct TableMsg {
  struct SetQuery {
    std::string text;
  };
  struct Sort {
    std::size_t column = 0;
  };
  struct Select {
    std::size_t position = 0;  // among the visible rows
  };
  struct Activate {
    std::size_t row = 0;  // index into the caller's rows
  };
  struct Scrolled {
    ui::element::ScrollInfo report;
  };
  struct Focus {};

  std::variant<SetQuery, Sort, Select, Activate, Scrolled, Focus> kind;
};

struct TableState {
  std::optional<std::size_t> selected;
  std::string query;
  std::size_t sort_column = 0;  // read only while sorted
  SortDir sort_dir = SortDir::Unsorted;
  std::uint64_t focus = 0;  // bumped to move keyboard focus into the query box
  std::optional<ui::element::ScrollInfo> scroll;
  bool follow = false;  // reveal the selected row in the next view

  // SetQuery: new query, no selection. Sort: a new column (or an unsorted
  // table) sorts ascending, the same column flips. Select: selects and asks
  // the next view to reveal it. Activate: returns the row. Scrolled: keeps
  // the report and stops revealing. Focus: bumps the focus counter.
  std::optional<std::size_t> update(TableMsg message);
};

}  // namespace ui_components::table
