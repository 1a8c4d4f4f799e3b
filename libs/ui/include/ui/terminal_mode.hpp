#pragma once
// The library-wide terminal switch: once set, text measuring counts every
// font in whole cells, as the terminal front end draws them. Set once at
// start-up, before the first frame; it is never switched off.

namespace ui {

// Measures every font in whole cells from now on (the terminal front end).
void set_terminal_mode() noexcept;
[[nodiscard]] bool terminal_mode() noexcept;

}  // namespace ui
