#pragma once
// A widget under the real runtime, headless: the test gives the view and
// what to do with each message; the driver sends synthetic keys, typing and
// clicks a frame at a time and reads the screen through the terminal's cell
// grid, as the terminal front end would show it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx-terminal/cell_grid.hpp"
#include "gfx/input.hpp"
#include "ui/element/element.hpp"
#include "ui/runtime/runtime.hpp"

namespace widget_test {

template <class M>
struct WidgetApp {
  using Msg = M;
  std::function<ui::element::Element<M>(ui::FrameArena&, float, float, const ui::Theme&)> build;
  std::function<void(M)> apply;
  std::uint64_t gen = 0;

  bool update(M m) {
    apply(std::move(m));
    ++gen;
    return false;
  }
  ui::element::Element<M> view(ui::FrameArena& a, float w, float h, const ui::Theme& t) const {
    return build(a, w, h, t);
  }
  bool tick(float) { return false; }
  void set_active(const gfx::input::FrameInput&) {}
  std::uint64_t generation() const { return gen; }
  ui::Theme theme() const { return {}; }
  std::vector<gfx::input::WindowCommand> take_window_commands() { return {}; }
};

template <class M>
class Driver {
 public:
  using Build = std::function<ui::element::Element<M>(ui::FrameArena&, float, float, const ui::Theme&)>;

  Driver(Build build, std::function<void(M)> apply, std::uint32_t width = 60, std::uint32_t height = 20)
      : rt_(WidgetApp<M>{std::move(build), std::move(apply)}), width_(width), height_(height) {
    frame({});
  }

  void frame(std::vector<gfx::input::InputEvent> events) {
    gfx::input::FrameInput in;
    in.viewport = {static_cast<float>(width_), static_cast<float>(height_)};
    in.cell_px = gfx::input::Extent{8, 16};
    in.time = t_ += 0.5f;
    in.events = events;
    (void)rt_.frame(in);
  }
  // Redraws after the test changed what the view reads.
  void refresh() {
    ++rt_.app().gen;
    frame({});
  }
  void key(gfx::input::Key k) { frame({gfx::input::InputEvent::Key{k, 0, {}}}); }
  void keys(gfx::input::Key k, int times) {
    for (int i = 0; i < times; ++i) key(k);
  }
  // One frame per character.
  void type(std::u32string_view text) {
    for (char32_t c : text) frame({gfx::input::InputEvent::Char{{}, c}});
  }
  void click(float x, float y) {
    frame({gfx::input::InputEvent::MouseDown{{x, y}}, gfx::input::InputEvent::MouseUp{{x, y}}});
  }
  // The cell (column, row) where `text` first shows; (-1, -1) when it does not.
  std::pair<int, int> find(std::string_view text) {
    const std::string s = screen();
    const auto at = s.find(text);
    if (at == std::string::npos) return {-1, -1};
    int row = 0;
    std::size_t line = 0;
    for (std::size_t i = 0; i < at; ++i)
      if (s[i] == '\n') ++row, line = i + 1;
    return {static_cast<int>(columns_of(s.substr(line, at - line))), row};
  }
  // Clicks the first cell showing `text`.
  void click_text(std::string_view text) {
    const auto [x, y] = find(text);
    click(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
  }
  std::string screen() {
    const auto scene = rt_.last_scene();
    return gfx::cells::CellGrid::to_text(gfx::cells::CellGrid::render(*scene, width_, height_), width_);
  }
  // The screen row holding `text`, or "" when it does not show.
  std::string line_with(std::string_view text) {
    const std::string s = screen();
    const auto at = s.find(text);
    if (at == std::string::npos) return "";
    const auto start = s.rfind('\n', at);
    const auto from = start == std::string::npos ? 0 : start + 1;
    return s.substr(from, s.find('\n', at) - from);
  }
  ui::runtime::Runtime<WidgetApp<M>>& runtime() { return rt_; }
  void focus(std::uint64_t id) {
    rt_.state().focus = id;
    frame({});
  }

 private:
  // Display columns of a run of one-column characters (continuation bytes
  // do not count).
  static std::size_t columns_of(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
  }

  ui::runtime::Runtime<WidgetApp<M>> rt_;
  std::uint32_t width_, height_;
  float t_ = 0;
};

}  // namespace widget_test
