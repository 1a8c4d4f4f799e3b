#pragma once
// Turning SDL's window events into the toolkit's input events: pixels become
// cells at the current zoom, keys become characters or named keys, and the
// pointer, the modifiers and the input-method state are kept current.
//
// SDL reports a typing key both as a key and as the text it types; every
// character arrives once: from the text when typed plainly (Space, Shift,
// key repeat and input-method commits included), from the key when Control
// or Alt is held (the text is then dropped). Command keys (Enter, Tab,
// Backspace, arrows) become named keys, and control characters in a text
// type nothing. Right Alt alone may be AltGr: when the text that follows
// its key is another character than the key's own ('@' for AltGr with 'q'
// on a German layout), the text is typed instead of the Alt command.

#include <optional>
#include <string_view>
#include <vector>

#include "gfx/geom.hpp"
#include "gfx/input.hpp"

union SDL_Event;

namespace gfx::window::app {

// The shell's state that translation reads and writes.
struct InputState {
  std::vector<input::InputEvent>* pending = nullptr;  // appended to
  Vec2 pointer{0, 0};                                 // last pointer position in cells
  input::Modifiers modifiers;                         // last known modifier keys
  bool ime_composing = false;                         // a non-empty composition is on screen
  bool ime_committing = false;                        // the next text is an input-method commit
  // The Char that the last key pressed with Right Alt alone produced, until
  // its text arrives: on many layouts that key is AltGr, and a text other
  // than the key's own character then replaces it.
  std::optional<input::InputEvent::Char> right_alt_char;
  float window_w = 0;  // window size in pixels, for touch positions
  float window_h = 0;
};

// One Char per Unicode scalar of a UTF-8 text, with the given modifiers (a
// key's text) or with none (an input-method commit). Invalid bytes become
// U+FFFD.
void text_to_events(std::vector<input::InputEvent>& out, std::string_view text, input::Modifiers mods);
void commit_to_events(std::vector<input::InputEvent>& out, std::string_view text);

// Appends the events of one SDL event at zoom factor `zoom` (the zoom step
// over 4; one cell is 8·zoom by 16·zoom pixels). Never fails.
void translate_window_event(const SDL_Event& event, InputState& state, float zoom);

// The modifiers SDL reports in a key state.
input::Modifiers modifiers_from_sdl(unsigned sdl_mod);

}  // namespace gfx::window::app
