#pragma once
// The library-wide terminal switch: once set, text measuring counts every
// font in whole cells, as the terminal front end draws them. Set once at
// start-up, before the first frame; it is never switched off.
//
// A frame drawn into terminal cells is measured in whole cells as well
// when the switch is off (a runtime driven without a front end, as tests
// do): the runtime holds a CellMeasuring scope through every such frame,
// so the layout gives each text the cells the cell grid draws it in. The
// scope is per thread; scopes nest, each restoring what it found.

namespace ui {

// Measures every font in whole cells from now on (the terminal front end).
void set_terminal_mode() noexcept;
[[nodiscard]] bool terminal_mode() noexcept;

// True when every font is measured in whole cells on this thread: the
// switch is on, or a CellMeasuring scope that asked for cells is alive.
[[nodiscard]] bool all_fonts_in_cells() noexcept;

// While alive, every font on this thread is measured in whole cells when
// `on`, and as the switch says when not.
class CellMeasuring {
 public:
  explicit CellMeasuring(bool on) noexcept;
  ~CellMeasuring();
  CellMeasuring(const CellMeasuring&) = delete;
  CellMeasuring& operator=(const CellMeasuring&) = delete;

 private:
  bool previous_;
};

}  // namespace ui
