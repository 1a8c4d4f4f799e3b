#pragma once
// Our terminal control layer over termios and escape sequences: raw mode,
// the alternate screen, mouse capture with SGR reports, bracketed paste,
// cursor visibility, polling for input with a time-out, reading decoded
// events, the size in cells, and queued output flushed in one write.
//
// While raw mode is on, a fatal signal (SIGSEGV, SIGABRT, SIGTERM and the
// like) or a call of exit() first gives the terminal back: attributes
// reset, cursor shown, paste, mouse and alternate screen off, the saved
// termios restored. The signal then takes its course.

#include <termios.h>

#include <cstdint>
#include <deque>
#include <expected>
#include <string>
#include <string_view>

#include "gfx-terminal/decoder.hpp"
#include "gfx-terminal/events.hpp"

namespace gfx::tui {

// Success, or the text of the system error.
using Status = std::expected<void, std::string>;

struct TermSize {
  uint32_t columns = 0;
  uint32_t rows = 0;
  constexpr bool operator==(const TermSize&) const = default;
};

// The escape sequences the layer writes.
namespace seq {
inline constexpr std::string_view reset_attributes = "\x1b[0m";
inline constexpr std::string_view enter_alternate_screen = "\x1b[?1049h";
inline constexpr std::string_view leave_alternate_screen = "\x1b[?1049l";
// Press and release, drag, any motion; SGR encoding.
inline constexpr std::string_view enable_mouse = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
inline constexpr std::string_view disable_mouse = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
inline constexpr std::string_view enable_paste = "\x1b[?2004h";
inline constexpr std::string_view disable_paste = "\x1b[?2004l";
inline constexpr std::string_view hide_cursor = "\x1b[?25l";
inline constexpr std::string_view show_cursor = "\x1b[?25h";
}  // namespace seq

class Terminal {
 public:
  // Over an input and an output descriptor of one terminal (normally 0 and
  // 1). The descriptors stay owned by the caller.
  Terminal(int in_fd, int out_fd);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Raw mode: no echo, no line buffering, no signals from keys (Ctrl+C
  // arrives as a key), no output processing. The settings found are kept
  // and put back by disable_raw_mode (and by the fatal-signal handler).
  Status enable_raw_mode();
  Status disable_raw_mode();
  bool raw() const { return raw_; }

  // Queues output; nothing reaches the terminal before flush.
  void queue(std::string_view bytes) { out_.append(bytes); }
  std::string& output() { return out_; }
  Status flush();

  // Whether an event is ready, waiting up to timeout_ms (0: do not wait).
  std::expected<bool, std::string> poll(int timeout_ms);
  // The next event; waits for one when none is ready.
  std::expected<TermEvent, std::string> read();

  std::expected<TermSize, std::string> size() const;

 private:
  Status fill(int wait_ms);

  int in_;
  int out_fd_;
  bool raw_ = false;
  termios saved_{};
  std::string out_;
  Decoder decoder_;
  std::deque<TermEvent> ready_;
};

}  // namespace gfx::tui
