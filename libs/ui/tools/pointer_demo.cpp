// A button and a scroll list in the terminal, for the end-to-end test of
// pointer input: clicking "Add" counts, the wheel and a drag scroll the
// list. The line under the button echoes the count as the application
// holds it.

#include <cstdio>
#include <string>
#include <vector>

#include "gfx-terminal/loop.hpp"
#include "ui/element/element.hpp"
#include "ui/error.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/terminal_mode.hpp"

namespace {

struct PointerApp {
  using Msg = std::string;
  using El = ui::element::Element<Msg>;

  int clicks = 0;
  std::uint64_t gen = 0;

  bool update(Msg m) {
    if (m == "add") ++clicks;
    ++gen;
    return false;
  }
  El view(ui::FrameArena& a, float, float, const ui::Theme&) const {
    El items = El::column(a);
    for (int i = 0; i < 40; ++i) items.child(El::text(a, "item " + std::to_string(i)));
    return El::column(a)
        .child(El::button(a, "Add", std::string("add")).id("add"))
        .child(El::text(a, "clicks: " + std::to_string(clicks)))
        .child(El::scroll(a, std::move(items))
                   .id("list")
                   .width(ui::element::Size::fixed(20))
                   .height(ui::element::Size::fixed(6)));
  }
  bool tick(float) { return false; }
  void set_active(const gfx::input::FrameInput&) {}
  std::uint64_t generation() const { return gen; }
  ui::Theme theme() const { return {}; }
  std::vector<gfx::input::WindowCommand> take_window_commands() { return {}; }
};

}  // namespace

int main() {
  ui::set_terminal_mode();
  ui::runtime::Runtime<PointerApp> runtime{PointerApp{}};
  if (auto done = gfx::tui::run(runtime); !done) {
    std::fprintf(stderr, "%s\n", ui::Error::terminal(done.error()).display().c_str());
    return 1;
  }
  std::printf("left with clicks=%d\n", runtime.app().clicks);
  return 0;
}
