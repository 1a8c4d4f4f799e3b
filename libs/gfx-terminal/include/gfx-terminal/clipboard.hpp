#pragma once
// The terminal's clipboard: text is set with the OSC 52 sequence (ESC ] 52
// ; c ; base64 BEL), which the terminal (or tmux with set-clipboard on)
// puts on the system clipboard. Setting queues the sequence; the loop
// writes the queue between frames, after the frame's cells, and never
// through a cell, so no text of the clipboard reaches the screen. Reading
// is not offered (terminals that allow it answer asynchronously, if at
// all): get_text answers an error, and pasted text arrives as a bracketed
// paste event instead. There are no images.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "gfx/clipboard.hpp"

namespace gfx::tui {

// The sequence that sets the clipboard to `text` (any bytes).
std::string osc52_sequence(std::string_view text);

class Osc52Clipboard : public clipboard::Backend {
 public:
  std::unique_ptr<clipboard::Handle> open() override;
  // The sequences queued since the last call, in order; the queue is
  // emptied.
  std::string take();

 private:
  struct Queue {
    std::mutex mutex;
    std::string bytes;
  };
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

}  // namespace gfx::tui
