// The tick application in the terminal, for the end-to-end test.

#include <cstdio>

#include "gfx-terminal/loop.hpp"
#include "tick_app.hpp"
#include "ui/error.hpp"
#include "ui/runtime/runtime.hpp"

int main() {
  ui::runtime::Runtime<ui::demo::TickApp> runtime{ui::demo::TickApp{}};
  if (auto done = gfx::tui::run(runtime); !done) {
    std::fprintf(stderr, "%s\n", ui::Error::terminal(done.error()).display().c_str());
    return 1;
  }
  std::printf("stopped at %lld seconds\n", static_cast<long long>(runtime.app().seconds));
  return 0;
}
