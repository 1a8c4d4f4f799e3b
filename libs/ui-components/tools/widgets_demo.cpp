// The widget gallery in the terminal: `widgets_demo <screen>` runs it;
// `widgets_demo <screen> --cells <columns> <rows>` prints the screen the
// cell grid draws for it once the fades are over, without a terminal.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "browse_app.hpp"
#include "gfx-terminal/cell_grid.hpp"
#include "gfx-terminal/loop.hpp"
#include "lists_app.hpp"
#include "ui/error.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/terminal_mode.hpp"
#include "widgets_app.hpp"

namespace {

// Runs one screen of `app` in the terminal, or prints its cells.
template <class App>
int show(App app, const char* screen, int argc, char** argv) {
  ui::runtime::Runtime<App> runtime{std::move(app)};
  if (argc == 5 && std::string(argv[2]) == "--cells") {
    const int columns = std::atoi(argv[3]), rows = std::atoi(argv[4]);
    if (columns < 1 || rows < 1) return 2;
    gfx::input::FrameInput in;
    in.viewport = {static_cast<float>(columns), static_cast<float>(rows)};
    (void)runtime.frame(in);
    in.time = 10;
    const gfx::SharedScene scene = runtime.frame(in);
    const auto cells = gfx::cells::CellGrid::render(*scene, static_cast<std::uint32_t>(columns),
                                                    static_cast<std::uint32_t>(rows));
    std::fputs(gfx::cells::CellGrid::to_text(cells, static_cast<std::uint32_t>(columns)).c_str(), stdout);
    return 0;
  }
  if (auto done = gfx::tui::run(runtime); !done) {
    std::fprintf(stderr, "%s\n", ui::Error::terminal(done.error()).display().c_str());
    return 1;
  }
  std::printf("left the %s screen\n", screen);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: widgets_demo titlebar|toasts|dialog|spinner|table|palette|browse [--cells <columns> "
                 "<rows>]\n");
    return 2;
  }
  ui::set_terminal_mode();
  const std::string screen = argv[1];
  if (screen == "table" || screen == "palette")
    return show(ui_components::demo::ListsApp{screen}, argv[1], argc, argv);
  if (screen == "browse") return show(ui_components::demo::BrowseApp{}, argv[1], argc, argv);
  return show(ui_components::demo::WidgetsApp{screen}, argv[1], argc, argv);
}
