#pragma once
// Mouse clicks on the client's words under tmux: finds a word standing alone
// (spaces or the line's ends around it) on a captured screen and types the
// press and the release a terminal reports for its middle cell (SGR mouse
// mode), at once on a given screen or as soon as a fresh capture shows it;
// and wheel steps over a cell.

#include <fmt/format.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "test_support/tmux.hpp"
#include "text/utf8.hpp"

namespace orvexfe::testkit {

// The cell (counted from zero) in the middle of a word on a screen.
struct WordCell {
  std::size_t column;
  std::size_t row;
  friend bool operator==(const WordCell&, const WordCell&) = default;
};

// The middle cell of the first `word` of `screen` that stands alone (spaces
// or the line's ends on both sides) on a line holding `context`; none when
// there is no such word.
inline std::optional<WordCell> find_word(std::string_view screen, std::string_view word,
                                         std::string_view context = {}) {
  std::size_t row = 0;
  for (std::size_t at = 0; at <= screen.size(); ++row) {
    std::size_t nl = screen.find('\n', at);
    if (nl == std::string_view::npos) nl = screen.size();
    const std::string_view line = screen.substr(at, nl - at);
    at = nl + 1;
    if (line.find(context) == std::string_view::npos) continue;
    for (std::size_t p = line.find(word); p != std::string_view::npos; p = line.find(word, p + 1)) {
      const std::size_t end = p + word.size();
      if ((p > 0 && line[p - 1] != ' ') || (end < line.size() && line[end] != ' ')) continue;
      return WordCell{text::scalar_count(line.substr(0, p)) + text::scalar_count(word) / 2, row};
    }
  }
  return std::nullopt;
}

// Clicks the first standalone `word` of `screen` on a line holding
// `context`; false when there is none.
inline bool click_word(const tmux_test::Tmux& tmux, std::string_view screen, std::string_view word,
                       std::string_view context = {}) {
  const auto cell = find_word(screen, word, context);
  if (!cell) return false;
  // The terminal counts columns and rows from one.
  std::string hex;
  for (const char c : fmt::format("\x1b[<0;{0};{1}M\x1b[<0;{0};{1}m", cell->column + 1, cell->row + 1))
    hex += fmt::format(" {:02x}", static_cast<unsigned char>(c));
  tmux.keys("-H" + hex);
  return true;
}

// Turns the wheel one step over a cell, up (towards the user) or down, as
// a terminal reports it (SGR mouse mode).
inline void wheel_at(const tmux_test::Tmux& tmux, WordCell cell, bool up) {
  std::string hex;
  for (const char c : fmt::format("\x1b[<{};{};{}M", up ? 64 : 65, cell.column + 1, cell.row + 1))
    hex += fmt::format(" {:02x}", static_cast<unsigned char>(c));
  tmux.keys("-H" + hex);
}

// Turns the wheel one step down (away from the user) over a cell.
inline void wheel_down_at(const tmux_test::Tmux& tmux, WordCell cell) { wheel_at(tmux, cell, false); }

// Captures the screen into `screen` until `word` stands alone on it (an
// animation may be passing over it) and clicks it; false after `timeout`.
inline bool click_when_shown(const tmux_test::Tmux& tmux, std::string& screen, std::string_view word,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!click_word(tmux, screen = tmux_test::tidy(tmux.capture()), word)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace orvexfe::testkit
