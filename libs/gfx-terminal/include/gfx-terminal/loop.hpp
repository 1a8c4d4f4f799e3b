#pragma once
// The terminal front end: takes the terminal over (raw input, alternate
// screen, mouse reports, bracketed paste, hidden cursor), runs one frame of
// the application per batch of events or per 33 ms of quiet, renders each
// new scene into cells and writes only the cells that changed, and gives
// the terminal back however the loop ends. While it runs, the process's
// clipboard is the terminal's (OSC 52, gfx-terminal/clipboard.hpp); what
// the application puts there during a frame is written after that frame's
// cells.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx-terminal/clipboard.hpp"
#include "gfx-terminal/terminal.hpp"
#include "gfx-terminal/tui.hpp"
#include "gfx/app.hpp"
#include "gfx/input.hpp"

namespace gfx::tui {

// How long the loop waits for the first event of a frame, and how many it
// hands to one frame at most (one more than this once the limit is passed).
inline constexpr int frame_wait_ms = 33;
inline constexpr size_t max_frame_events = 64;

// The part of the loop between the application and the terminal: the grid
// of the last frame written, and the bytes that bring the terminal to the
// next one.
class Screen {
 public:
  // Appends to `out` what brings the terminal from the last frame to this
  // scene at this size: nothing when the scene is the very object drawn last
  // at the same width, or when no cell changed as the terminal shows it (a
  // colour change below one 8-bit step writes nothing). When a band of rows
  // moved up or down, the terminal scrolls it and only the rows that came in
  // and the cells that differ are written. Attributes, colours and the
  // cursor carry over from the frame before.
  void present(std::string& out, const SharedScene& scene, TermSize size);

  // The cells last drawn, in their written form (tui::written_form).
  const std::vector<cells::Cell>& cells() const { return cells_; }

 private:
  std::vector<cells::Cell> cells_;
  SharedScene scene_;
  std::optional<uint32_t> columns_;
  Writer writer_;
};

// Collects the events of one frame into `events`: waits up to 33 ms for the
// first one, then takes what is ready, at most 65. Answers false when the
// quit key (Ctrl+C) was pressed: the events are then dropped.
std::expected<bool, std::string> collect_events(Terminal& term, std::vector<input::InputEvent>& events);

// Queues and flushes the set-up sequences after switching raw mode on; on a
// failure undoes what was done and answers its text.
Status set_up(Terminal& term);
// Gives the terminal back: attributes, cursor, paste, mouse, main screen,
// then raw mode off. Failures are ignored.
void restore(Terminal& term);

// Runs frames until the quit key, the application's quit (a null scene) or
// a terminal failure, whose text it answers. The sequences queued on
// `clipboard` (when given) are written after each frame's cells.
template <App A>
Status event_loop(Terminal& term, A& app, Osc52Clipboard* clipboard = nullptr) {
  const auto started = std::chrono::steady_clock::now();
  Screen screen;
  std::vector<input::InputEvent> events;
  for (;;) {
    events.clear();
    auto go = collect_events(term, events);
    if (!go) return std::unexpected(go.error());
    if (!*go) return {};
    auto size = term.size();
    if (!size) return std::unexpected(size.error());

    input::FrameInput in;
    in.events = events;
    in.viewport = {static_cast<float>(size->columns), static_cast<float>(size->rows)};
    in.time = std::chrono::duration<float>(std::chrono::steady_clock::now() - started).count();
    in.focused = true;
    SharedScene scene = app.frame(in);
    const std::string copied = clipboard != nullptr ? clipboard->take() : std::string();
    if (!scene) {
      if (!copied.empty()) {
        term.queue(copied);
        (void)term.flush();
      }
      return {};
    }

    screen.present(term.output(), scene, *size);
    term.queue(copied);
    if (!term.output().empty()) {
      if (auto s = term.flush(); !s) return s;
    }
  }
}

// Sets the terminal up, installs its clipboard, runs the loop and restores
// the terminal (and the clipboard found before) whatever happened (an
// exception from the application included).
template <App A>
Status run(Terminal& term, A& app) {
  if (auto s = set_up(term); !s) return s;
  struct Restore {
    Terminal& term;
    ~Restore() { restore(term); }
  } guard{term};
  auto osc52 = std::make_shared<Osc52Clipboard>();
  clipboard::Scope installed(osc52);
  return event_loop(term, app, osc52.get());
}

// The same on the process's standard input and output.
template <App A>
Status run(A& app) {
  Terminal term(STDIN_FILENO, STDOUT_FILENO);
  return run(term, app);
}

}  // namespace gfx::tui
