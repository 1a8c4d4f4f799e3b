// A small application for the terminal front end: shows a fixed panel,
// names the last key pressed, quits on 'q' or Ctrl+C and prints "bye" on
// the main screen afterwards.

#include <fmt/format.h>

#include <cstdio>
#include <memory>

#include "demo_scene.hpp"
#include "gfx-terminal/loop.hpp"

namespace {

using gfx::input::InputEvent;

// Names the event for the panel. An event that is no character, key or paste yields an empty
// string, which frame() takes as the sign to skip it.
std::string describe(const InputEvent& e) {
  if (const auto* c = e.get_if<InputEvent::Char>()) {
    std::string name = c->mods.ctrl ? "ctrl+" : "";
    if (c->mods.alt) name += "alt+";
    // Code points below 0x80 fit in one byte and are appended as they are; others are spelled in
    // hex, so U'é' (0xE9) gives "U+00E9".
    if (c->ch < 0x80)
      name.push_back(static_cast<char>(c->ch));
    else
      name += fmt::format("U+{:04X}", static_cast<uint32_t>(c->ch));
    return name;
  }
  if (const auto* k = e.get_if<InputEvent::Key>()) {
    // Indexed by the numeric value of Key, so the order here has to follow the enumerators. Values
    // past the end read "media".
    static constexpr const char* names[] = {"enter", "tab",    "backspace", "delete", "escape",
                                            "up",    "down",   "left",      "right",  "home",
                                            "end",   "pageup", "pagedown",  "insert", "f"};
    const auto code = static_cast<size_t>(k->key);
    std::string name = code < std::size(names) ? names[code] : "media";
    if (k->key == gfx::input::Key::F) name += std::to_string(k->fn);
    if (k->mods.shift) name = "shift+" + name;
    return name;
  }
  if (e.get_if<InputEvent::Paste>()) return "paste";
  return "";
}

struct Demo {
  gfx::tui::demo::State state;
  gfx::SharedScene scene;
  gfx::input::Extent size;

  // Returns the cached scene pointer while neither the input nor the viewport changed; a null
  // scene ends the run.
  gfx::SharedScene frame(const gfx::input::FrameInput& in) {
    bool changed = !scene || !(in.viewport == size);
    for (const InputEvent& e : in.events) {
      // Returns at once: later events of the batch are dropped and this key is not counted.
      if (const auto* c = e.get_if<InputEvent::Char>(); c && c->ch == U'q' && !c->mods.ctrl) return nullptr;
      const std::string name = describe(e);
      if (name.empty()) continue;
      state.last_key = name;
      ++state.keys;
      changed = true;
    }
    // Built once per batch: three keys in one frame add 3 to the count, but only the last is
    // named.
    if (changed) {
      size = in.viewport;
      scene = std::make_shared<const gfx::scene::Scene>(gfx::tui::demo::build(state, size.w, size.h));
    }
    return scene;
  }
};

}  // namespace

int main() {
  Demo app;
  const auto result = gfx::tui::run(app);
  if (!result) {
    std::fprintf(stderr, "tui_demo: %s\n", result.error().c_str());
    return 1;
  }
  std::printf("bye after %u keys\n", app.state.keys);
  return 0;
}
