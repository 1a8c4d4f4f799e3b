// A form of two text inputs in the terminal, for the end-to-end test of
// focus and key routing: typing fills the focused input, Tab and Shift+Tab
// move the focus, Ctrl+X cuts to the terminal's clipboard (OSC 52) and a
// bracketed paste inserts. The lines below the inputs echo the focus and
// the values as the application holds them.

#include <cstdio>
#include <string>
#include <vector>

#include "gfx-terminal/loop.hpp"
#include "ui/element/element.hpp"
#include "ui/error.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/terminal_mode.hpp"
#include "ui/view.hpp"

namespace {

struct FormApp {
  // "name=value" edits an input, "focus:name" reports the focus.
  using Msg = std::string;
  using El = ui::element::Element<Msg>;

  std::string name;
  std::string code;
  std::string focus = "-";
  std::uint64_t gen = 0;

  bool update(Msg m) {
    if (m.starts_with("focus:")) {
      focus = m.substr(6);
    } else if (m.starts_with("name=")) {
      name = m.substr(5);
    } else if (m.starts_with("code=")) {
      code = m.substr(5);
    }
    ++gen;
    return false;
  }
  El field(ui::View<Msg> v, const char* label, const std::string& value, bool first) const {
    const std::string key(label);
    El input = v.text_input(value, [key](std::string s) { return key + "=" + s; })
                   .id(key)
                   .width(ui::element::Size::fixed(20))
                   .on_focus("focus:" + key);
    if (first) input.autofocus();
    return v.row(v.text(key + ":").width(ui::element::Size::fixed(5)), std::move(input)).gap(1);
  }
  El view(ui::View<Msg> v, float, float, const ui::Theme&) const {
    return v
        .column(field(v, "name", name, true), field(v, "code", code, false), v.text("focus: " + focus),
                v.text("name = " + name), v.text("code = " + code))
        .padding(1);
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
  ui::runtime::Runtime<FormApp> runtime{FormApp{}};
  if (auto done = gfx::tui::run(runtime); !done) {
    std::fprintf(stderr, "%s\n", ui::Error::terminal(done.error()).display().c_str());
    return 1;
  }
  std::printf("left with name=%s code=%s\n", runtime.app().name.c_str(), runtime.app().code.c_str());
  return 0;
}
