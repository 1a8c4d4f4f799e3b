#pragma once
// A small application for the pointer end-to-end tests: a button "Add"
// that counts ("clicks: N" below it) and a keyed scroll list of 40 rows,
// 20 x 6 cells, whose offset comes back through its scroll report.

#include <cstdint>
#include <ranges>
#include <string>
#include <vector>

#include "gfx/input.hpp"
#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui::demo {

struct PointerApp {
  using Msg = std::string;
  using El = ui::element::Element<Msg>;

  int clicks = 0;
  float list_offset = 0;
  std::uint64_t gen = 0;

  bool update(Msg m) {
    if (m == "add") ++clicks;
    if (m.starts_with("scroll:")) list_offset = std::stof(m.substr(7));
    ++gen;
    return false;
  }
  El view(ui::View<Msg> v, float, float, const ui::Theme&) const {
    return v.column(
        v.button("Add", std::string("add")).id("add"), v.text("clicks: " + std::to_string(clicks)),
        v.scroll(
             v.column_of(std::views::iota(0, 40), [&](int i) { return v.text("item " + std::to_string(i)); }))
            .id("list")
            .width(ui::element::Size::fixed(20))
            .height(ui::element::Size::fixed(6))
            .on_scroll([](ui::element::ScrollInfo i) { return "scroll:" + std::to_string(i.offset.y); }));
  }
  bool tick(float) { return false; }
  void set_active(const gfx::input::FrameInput&) {}
  std::uint64_t generation() const { return gen; }
  ui::Theme theme() const { return {}; }
  std::vector<gfx::input::WindowCommand> take_window_commands() { return {}; }
};

}  // namespace ui::demo
