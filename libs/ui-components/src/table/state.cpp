/*
 * Applies one message to the table's state and returns a row index only for Activate, which
 * changes nothing in the state.
 */
#include "ui_components/table/state.hpp"

#include <utility>

namespace ui_components::table {

std::optional<std::size_t> TableState::update(TableMsg message) {
  using Out = std::optional<std::size_t>;
  struct Apply {
    TableState& s;
    Out operator()(TableMsg::SetQuery& m) const {
      s.query = std::move(m.text);
      s.selected.reset();
      return std::nullopt;
    }
    Out operator()(const TableMsg::Sort& m) const {
      // Another column, or an unsorted table, starts ascending; repeated messages for the same
      // column then alternate the two directions without returning to Unsorted.
      if (m.column != s.sort_column || s.sort_dir == SortDir::Unsorted)
        s.sort_dir = SortDir::Ascending;
      else
        s.sort_dir = s.sort_dir == SortDir::Ascending ? SortDir::Descending : SortDir::Ascending;
      s.sort_column = m.column;
      return std::nullopt;
    }
    Out operator()(const TableMsg::Select& m) const {
      s.selected = m.position;
      // Lets the view scroll to the selection until a Scrolled message clears it.
      s.follow = true;
      return std::nullopt;
    }
    Out operator()(const TableMsg::Activate& m) const { return m.row; }
    Out operator()(const TableMsg::Scrolled& m) const {
      s.scroll = m.report;
      s.follow = false;
      return std::nullopt;
    }
    Out operator()(const TableMsg::Focus&) const {
      ++s.focus;
      return std::nullopt;
    }
  };
  return std::visit(Apply{*this}, message.kind);
}

}  // namespace ui_components::table
