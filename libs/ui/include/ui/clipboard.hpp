#pragma once
// The UI library's door to the system clipboard: copy, cut and paste in
// text inputs, the copy of the screen selection and the application's own
// copy actions all go through these three calls. The clipboard itself is
// the one the front end installed (gfx/clipboard.hpp): SDL2's in the
// window; in the terminal an OSC 52 writer that can only set (reading
// answers an error; pasted text arrives as a bracketed paste event).
//
// Each operation keeps its own process-wide slot: a lock, the handle it
// opened (on first use, and again after an error or when the front end
// installed another clipboard) and a poisoned flag, set when an operation
// unwinds while holding the lock; a poisoned slot answers "clipboard
// poisoned" from then on. The three never share a lock, so any thread may
// call them, and a read never waits for a write.
//
// Failures are error texts, never exceptions: "no clipboard" when no front
// end installed one, otherwise the clipboard's own text (after which the
// slot drops its handle). Callers in text editing ignore them.

#include <expected>
#include <string>
#include <string_view>

#include "gfx/clipboard.hpp"

namespace ui::clipboard {

using Image = gfx::clipboard::Image;

// The clipboard's text.
std::expected<std::string, std::string> get_text();
// Puts a copy of `text` on the clipboard.
std::expected<void, std::string> set_text(std::string_view text);
// The clipboard's image, copied; no clipboard of this program holds one.
std::expected<Image, std::string> get_image();

}  // namespace ui::clipboard
