#pragma once
// Turns the bytes a terminal sends in raw mode into events: UTF-8
// characters, control keys, Alt as an ESC prefix, CSI and SS3 key
// sequences with xterm modifier parameters, SGR (and legacy X10) mouse
// reports, focus reports and bracketed paste. Malformed or unknown
// sequences are dropped; bad UTF-8 becomes U+FFFD. Nothing the terminal
// sends can make it fail.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "gfx-terminal/events.hpp"

namespace gfx::tui {

class Decoder {
 public:
  // Appends bytes read from the terminal.
  void feed(std::string_view bytes);

  // The next complete event, if any. While more bytes may follow, an
  // incomplete sequence at the end waits for them; with `final` set (no more
  // bytes came within a short wait) it is taken as the keys it holds: a lone
  // ESC is the Escape key. An unfinished paste always waits for its end.
  std::optional<TermEvent> next(bool final);

  // Bytes fed but not yet decoded.
  bool pending() const { return pos_ < buf_.size(); }

  // The most bytes of one paste kept: at least 2^20 characters of any
  // UTF-8 text (bad bytes included), more than a paste event ever carries.
  static constexpr size_t max_paste_bytes = size_t{1} << 22;

 private:
  enum class Step { Event, Skip, Incomplete, PasteStart };
  std::optional<std::string> take_paste();
  Step decode(bool final, TermEvent& out, size_t& used) const;
  Step decode_escape(bool final, TermEvent& out, size_t& used) const;
  Step decode_csi(bool final, TermEvent& out, size_t& used) const;

  std::string buf_;
  size_t pos_ = 0;
  bool pasting_ = false;
  std::string paste_;
};

}  // namespace gfx::tui
