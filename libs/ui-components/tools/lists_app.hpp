/*
 * Builds eight fixed rows and eight palette entries from the same names, so index i stands for the
 * same service in both widgets. A message enters through update(), which hands it to the state of
 * the widget it came from and turns a returned index into the text in opened. view() then draws
 * from those states without changing them. The text in widget picks the screen: "table" gives the
 * table, and every other text gives the palette page.
 */
#pragma once
// The list widgets for the end-to-end tests in a terminal: "table" (the
// services table with its filter box, sorted by name) and "palette" (the
// command palette open over a page, one entry per service). The widgets'
// messages are applied to their states as the client applies them; an
// activated row or entry is shown on the page.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "gfx/input.hpp"
#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"
#include "ui_components/palette.hpp"
#include "ui_components/table/table.hpp"

namespace ui_components::demo {

struct ListsApp {
  using Msg = std::variant<table::TableMsg, palette::PaletteMsg>;
  using El = ui::element::Element<Msg>;

  std::string widget;
  std::vector<table::Row> rows;
  table::PreparedRows prepared;
  table::TableState table_state;
  palette::PaletteState palette_state{"", 0, true};
  std::vector<palette::PaletteItem> items;
  std::string opened = "nothing opened";
  std::uint64_t gen = 0;

  explicit ListsApp(std::string shown) : widget(std::move(shown)) {
    const char* names[] = {"orvex-api", "billing",   "mailer", "web-front",
                           "auth",      "scheduler", "cache",  "search"};
    const char* states[] = {"running", "stopped", "running",  "Running",
                            "failed",  "running", "starting", "--"};
    for (int i = 0; i < 8; ++i) {
      // Rows 3 and 7 get "--" in place of a time. The others get minutes that don't follow the row
      // order: row 4 gives 4 * 37 + 5 = 153, less 120, so "33m".
      rows.push_back({names[i], states[i], i % 4 == 3 ? "--" : std::to_string((i * 37 + 5) % 120) + "m"});
      items.push_back({names[i], std::string(states[i]) + "  \u00b7  eu-west-" + std::to_string(i % 3)});
    }
    // Prepared once the last row is in. Nothing changes rows after this; code that does must
    // prepare them again.
    prepared = table::PreparedRows(rows);
    table_state.sort_column = 0;
    table_state.sort_dir = table::SortDir::Ascending;
  }

  bool update(Msg m) {
    ++gen;
    if (auto* t = std::get_if<table::TableMsg>(&m)) {
      // The index is applied to rows as stored, whatever order the table shows; at() throws if it
      // lies outside them.
      if (auto r = table_state.update(std::move(*t))) opened = "opened " + rows.at(*r)[0];
    } else if (auto r = palette_state.update(std::move(std::get<palette::PaletteMsg>(m)))) {
      // An index past the entries is ignored and the old text stays.
      if (*r < items.size()) opened = "opened " + items[*r].title;
    }
    return false;
  }

  El view(ui::View<Msg> v, float width, float height, const ui::Theme& theme) const {
    using ui::element::Size;
    if (widget == "table") {
      const table::Table t{{{"name", Size::fill(1)}, {"status", Size::fixed(10)}, {"uptime", Size::fixed(9)}},
                           "services",
                           true,
                           true};
      return v
          .column(t.view(ui::View<table::TableMsg>(v), theme, table_state, rows, prepared)
                      .map([](table::TableMsg m) { return Msg(std::move(m)); }),
                  v.text(opened).height(Size::fixed(1)))
          .padding(0, 1, 0, 1);
    }
    // The page names what was opened only once the palette is closed; until then it reads
    // "services".
    return v.layers(
        v.column(v.text(palette_state.open ? "services" : opened)).padding(0, 0, 0, 1),
        palette::Palette::view(palette_state, ui::View<palette::PaletteMsg>(v), theme, items, width, height)
            .transform([](auto e) {
              return std::move(e).map([](palette::PaletteMsg m) { return Msg(std::move(m)); });
            }));
  }

  bool tick(float) { return false; }
  void set_active(const gfx::input::FrameInput&) {}
  std::uint64_t generation() const { return gen; }
  ui::Theme theme() const { return {}; }
  std::vector<gfx::input::WindowCommand> take_window_commands() { return {}; }
};

}  // namespace ui_components::demo
