#pragma once
// The finder: a modal search-everything list. One search box over results
// that several sources deliver at once, shown in groups under each source's
// name, with a busy bar while sources still search and a failure line for
// each source that failed. The selection counts the results of all finished
// groups in order; Enter or a click activates one.
//
// The caller runs the searches: update reports every changed query once
// (QueryChanged), and the caller passes the groups in on every rebuild,
// keeping `busy` set while a search runs:
//
//   const ui::View<finder::FinderMsg> fv(v);
//   if (auto f = finder::view(state.finder, fv, theme, groups, busy, w, h, now))
//     layers.child(std::move(*f).map(wrap_finder));
//   ...
//   if (auto out = state.finder.update(std::move(m))) start_searches_or_open(*out);
//
// The keys sit on the search box: Escape closes, Up and Down move the
// selection (never past either end), Enter activates it (bound only when
// there are results). The card is max(min(viewport width - 8, 72), 20)
// cells wide; its list at most max(viewport height - 10, 3) rows high. An
// empty query with no results reads "type to search"; nothing found, with no
// search running, reads "no matches". A selection beyond the results is
// drawn on the last one and left so in the state.
//
// Element ids: "finder-modal" (with the modal frame's), "finder-input",
// "finder-rows" (the list) and ("finder-row", k) for the k-th result.
//
// `page_metrics` lays items of one size out in pages: how many fit a page,
// how many pages, and the page of the selected item.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui_components::finder {

struct FinderResult {
  std::string title;   // left
  std::string middle;  // muted, in the middle
  std::string right;   // muted, at the right
};

// One source's contribution.
struct FinderGroup {
  struct Searching {};
  struct Failed {
    std::string error;
  };
  struct Done {
    std::vector<FinderResult> results;
  };
  std::variant<Searching, Failed, Done> status;
  std::string name;  // heading, and named in the failure line
};

struct FinderMsg {
  struct SetQuery {
    std::string text;
  };
  struct Select {
    std::size_t index = 0;
  };
  struct Activate {
    std::size_t index = 0;  // among the results of all finished groups
  };
  struct Close {};
  std::variant<SetQuery, Select, Activate, Close> kind;
};

struct FinderOutcome {
  struct QueryChanged {
    std::string text;
    friend bool operator==(const QueryChanged&, const QueryChanged&) = default;
  };
  struct Activated {
    std::size_t index = 0;
    friend bool operator==(const Activated&, const Activated&) = default;
  };
  std::variant<QueryChanged, Activated> kind;
  friend bool operator==(const FinderOutcome&, const FinderOutcome&) = default;
};

struct FinderState {
  std::string query;
  std::size_t selected = 0;
  bool open = false;

  // SetQuery: the selection goes back to the first result; a text that
  // differs from the query replaces it and is reported. Select: moves the
  // selection. Activate: closes and reports the index. Close: closes.
  std::optional<FinderOutcome> update(FinderMsg message);
};

using FinderElement = ui::element::Element<FinderMsg>;

// The finder on its scrim, 2 rows below the top, centred; none while closed.
std::optional<FinderElement> view(const FinderState& state, ui::View<FinderMsg> v, const ui::Theme& theme,
                                  std::span<const FinderGroup> groups, bool busy, float viewport_width,
                                  float viewport_height, float time);

// What view_entry needs besides the state.
struct FinderFrame {
  const ui::Theme& theme;
  std::span<const FinderGroup> groups;
  float viewport_width = 0;
  float viewport_height = 0;
  bool busy = false;
  float time = 0;
};

// The same view, but a spacer of 0 by 0 cells while closed.
FinderElement view_entry(const FinderState& state, ui::View<FinderMsg> v, const FinderFrame& frame);

struct PageMetrics {
  std::size_t per_page = 1;
  std::size_t pages = 1;
  std::size_t page = 0;
  std::size_t selected = 0;  // clamped to the last item, 0 when there is none
  bool too_small = false;
  friend bool operator==(const PageMetrics&, const PageMetrics&) = default;
};

// per_page = floor((available + gap) / (max(item, 1) + gap)), at least 1
// (negative or NaN gives 1); pages = ceil(max(count, 1) / per_page); too
// small when `too_small` is set or `minimum` exceeds `available`.
PageMetrics page_metrics(std::size_t count, float available, float item, float gap, std::size_t selected,
                         float minimum, bool too_small);

}  // namespace ui_components::finder
