// The non-generic parts of the terminal loop.

#include "gfx-terminal/loop.hpp"

#include "gfx-terminal/cell_grid.hpp"

namespace gfx::tui {

// Appends to `out` only what turns the last presented frame, kept in `cells_`, into the new one.
// The caller must send those bytes in order, since the next diff assumes the terminal shows
// `cells_`.
void Screen::present(std::string& out, const SharedScene& scene, TermSize size) {
  if (columns_ && *columns_ == size.columns && scene_ == scene) return;
  std::vector<cells::Cell> next = cells::CellGrid::render(*scene, size.columns, size.rows);
  // Cells that print alike must compare equal: a plain space loses its foreground here, so a
  // change in that colour alone rewrites nothing.
  for (auto& c : next) c = written_form(c);
  std::vector<uint8_t> dirty;
  if (columns_ && *columns_ == size.columns && cells_.size() == next.size()) {
    if (const auto scroll = find_scroll(cells_, next, size.columns)) {
      write_scroll(out, *scroll);
      // Setting and resetting the scroll margins moves the terminal's cursor, so the next write
      // must address its cell outright.
      writer_.forget_cursor();
      // The diff must run against the scrolled screen. Rows scrolled in get a character no written
      // form holds, so they all come out dirty.
      apply_scroll(cells_, *scroll, size.columns);
    }
    dirty = diff_cells(cells_, next);
  } else {
    dirty.assign(next.size(), 1);
    writer_.forget_cursor();  // cell indices of another width
  }
  writer_.write(out, next, dirty, size.columns);
  cells_ = std::move(next);
  scene_ = scene;
  columns_ = size.columns;
}

// False means the quit key was read, and events gathered before it are dropped. True may come with
// no events, once the deadline passes.
std::expected<bool, std::string> collect_events(Terminal& term, std::vector<input::InputEvent>& events) {
  // The wait counts from the start of the frame, so a stream of reports that
  // translate to nothing cannot hold the next frame back.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(frame_wait_ms);
  for (;;) {
    // With an event in hand, only input already there is drained.
    int wait = 0;
    if (events.empty()) {
      // Rounded up, so that the wait ends at the deadline, not short of it.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      wait = static_cast<int>(std::max<long long>(left.count(), 0));
    }
    auto ready = term.poll(wait);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return true;
    auto event = term.read();
    if (!event) return std::unexpected(event.error());
    if (const auto* k = std::get_if<KeyEvent>(&*event); k && is_quit_key(*k)) {
      events.clear();
      return false;
    }
    translate_event(*event, events);
    if (events.size() > max_frame_events) return true;
  }
}

Status set_up(Terminal& term) {
  if (auto s = term.enable_raw_mode(); !s) return s;
  term.queue(seq::enter_alternate_screen);
  term.queue(seq::enable_mouse);
  term.queue(seq::enable_paste);
  term.queue(seq::hide_cursor);
  if (auto s = term.flush(); !s) {
    // A failed flush keeps its unsent bytes; they must not go out ahead of the undo sequences.
    term.output().clear();
    term.queue(seq::show_cursor);
    term.queue(seq::disable_paste);
    term.queue(seq::disable_mouse);
    term.queue(seq::leave_alternate_screen);
    (void)term.flush();
    (void)term.disable_raw_mode();
    return s;
  }
  return {};
}

void restore(Terminal& term) {
  term.output().clear();
  term.queue(seq::reset_attributes);
  term.queue(seq::show_cursor);
  term.queue(seq::disable_paste);
  term.queue(seq::disable_mouse);
  term.queue(seq::leave_alternate_screen);
  (void)term.flush();
  (void)term.disable_raw_mode();
}

}  // namespace gfx::tui
