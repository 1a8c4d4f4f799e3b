// A button and a scroll list in the terminal, for the end-to-end test of
// pointer input: clicking "Add" counts, the wheel and a drag scroll the
// list. The line under the button echoes the count as the application
// holds it.

#include <cstdio>

#include "gfx-terminal/loop.hpp"
#include "pointer_app.hpp"
#include "ui/error.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/terminal_mode.hpp"

int main() {
  ui::set_terminal_mode();
  ui::runtime::Runtime<ui::demo::PointerApp> runtime{ui::demo::PointerApp{}};
  if (auto done = gfx::tui::run(runtime); !done) {
    std::fprintf(stderr, "%s\n", ui::Error::terminal(done.error()).display().c_str());
    return 1;
  }
  std::printf("left with clicks=%d\n", runtime.app().clicks);
  return 0;
}
