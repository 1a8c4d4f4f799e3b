#include "gfx-window/input_translate.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "text/case.hpp"
#include "text/utf8.hpp"

namespace gfx::window::app {

using input::InputEvent;
using input::Key;

namespace {

Vec2 to_cells(float x, float y, float zoom) { return {x / (8.0f * zoom), y / (16.0f * zoom)}; }

struct Named {
  Key key;
  uint8_t fn = 0;
};

// Keys with a name; nullopt for everything else. Space is a character.
std::optional<Named> named_key(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return Named{Key::Enter};
    case SDLK_TAB:
      return Named{Key::Tab};
    case SDLK_UP:
      return Named{Key::Up};
    case SDLK_DOWN:
      return Named{Key::Down};
    case SDLK_LEFT:
      return Named{Key::Left};
    case SDLK_RIGHT:
      return Named{Key::Right};
    case SDLK_HOME:
      return Named{Key::Home};
    case SDLK_END:
      return Named{Key::End};
    case SDLK_PAGEUP:
      return Named{Key::PageUp};
    case SDLK_PAGEDOWN:
      return Named{Key::PageDown};
    case SDLK_BACKSPACE:
      return Named{Key::Backspace};
    case SDLK_DELETE:
      return Named{Key::Delete};
    case SDLK_INSERT:
      return Named{Key::Insert};
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      return Named{Key::Escape};
    case SDLK_AUDIOPLAY:
      return Named{Key::MediaPlayPause};
    case SDLK_AUDIONEXT:
      return Named{Key::MediaNext};
    case SDLK_AUDIOPREV:
      return Named{Key::MediaPrevious};
    case SDLK_AUDIOSTOP:
      return Named{Key::MediaStop};
    default:
      break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return Named{Key::F, uint8_t(1 + (sym - SDLK_F1))};
  return std::nullopt;
}

// A key that types a character: SDL gives it the character of the key with
// no modifier held.
bool is_character_key(SDL_Keycode sym) {
  return sym >= 0x20 && sym != 0x7F && (sym & SDLK_SCANCODE_MASK) == 0;
}

// SDL sends a typing key twice: as the key, then as the text it types (with
// the layout's shift and dead keys applied). Each character takes exactly
// one of the two ways: plain typing (Space included) the text, a key held
// with Control or Alt the key's own character, since its text then is a
// control character or nothing.
void key_down(const SDL_KeyboardEvent& k, InputState& st) {
  st.right_alt_char.reset();
  if (st.ime_composing) return;  // the input method owns the keys
  SDL_Keycode sym = k.keysym.sym;
  if (auto named = named_key(sym)) {
    st.pending->push_back(InputEvent::Key{named->key, named->fn, st.modifiers});
    return;
  }
  if ((st.modifiers.ctrl || st.modifiers.alt) && is_character_key(sym)) {
    const InputEvent::Char c{st.modifiers, char32_t(sym)};
    st.pending->push_back(c);
    const unsigned mod = k.keysym.mod;
    if ((mod & KMOD_RALT) && !(mod & (KMOD_LALT | KMOD_CTRL | KMOD_GUI))) st.right_alt_char = c;
  }
}

// The text typed with AltGr: true when `typed` follows a key pressed with
// Right Alt alone and is another character than the key's own (in either
// case), and then it replaces that key's Char.
bool typed_with_altgr(std::string_view typed, InputState& st) {
  const auto key = std::exchange(st.right_alt_char, std::nullopt);
  if (!key || typed.empty() || st.pending->empty()) return false;
  const auto* last = st.pending->back().get_if<InputEvent::Char>();
  if (last == nullptr || !(*last == *key)) return false;
  size_t i = 0;
  const char32_t first = text::next_per_byte(typed, i);
  char32_t typed_lower[2], key_lower[2];
  const bool same =
      first == key->ch || (text::lower_char(first, typed_lower) == 1 &&
                           text::lower_char(key->ch, key_lower) == 1 && typed_lower[0] == key_lower[0]);
  if (i == typed.size() && same) return false;
  st.pending->pop_back();
  text_to_events(*st.pending, typed, input::Modifiers{.shift = st.modifiers.shift});
  return true;
}

// Control characters in a text (a platform that sends Return or Tab as text
// too) type nothing: their keys are commands.
std::string printable(std::string_view text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  return out;
}

void text_input(const char* text, InputState& st) {
  bool commit = st.ime_committing || st.ime_composing;
  st.ime_composing = false;
  st.ime_committing = false;
  const std::string typed = printable(text);
  if (commit) {
    if (!st.modifiers.alt) commit_to_events(*st.pending, typed);
    return;
  }
  // With Control or Alt the key event has produced the character already.
  if (typed_with_altgr(typed, st) || st.modifiers.ctrl || st.modifiers.alt) return;
  text_to_events(*st.pending, typed, st.modifiers);
}

void wheel(const SDL_MouseWheelEvent& w, InputState& st) {
#if SDL_VERSION_ATLEAST(2, 0, 18)
  float lx = w.preciseX, ly = w.preciseY;
#else
  float lx = float(w.x), ly = float(w.y);
#endif
  if (w.direction == SDL_MOUSEWHEEL_FLIPPED) lx = -lx, ly = -ly;
  // SDL counts x to the right and y away from the user; three cells a step,
  // negative dy towards the top of the content.
  Vec2 delta{3.0f * lx, -3.0f * ly};
  if (delta.x == 0 && st.modifiers.shift) delta = {delta.y, 0};
  st.pending->push_back(InputEvent::Wheel{false, st.pointer, delta});
}

void touch(const SDL_TouchFingerEvent& f, InputState& st, float zoom) {
  st.pointer = to_cells(f.x * st.window_w, f.y * st.window_h, zoom);
  if (f.type == SDL_FINGERDOWN)
    st.pending->push_back(InputEvent::MouseDown{st.pointer});
  else if (f.type == SDL_FINGERMOTION)
    st.pending->push_back(InputEvent::MouseMove{st.pointer});
  else
    st.pending->push_back(InputEvent::MouseUp{st.pointer});
}

}  // namespace

void text_to_events(std::vector<InputEvent>& out, std::string_view text, input::Modifiers mods) {
  for (size_t i = 0; i < text.size();) out.push_back(InputEvent::Char{mods, text::next_per_byte(text, i)});
}

void commit_to_events(std::vector<InputEvent>& out, std::string_view text) {
  text_to_events(out, text, input::Modifiers{});
}

input::Modifiers modifiers_from_sdl(unsigned m) {
  return {.ctrl = (m & (KMOD_CTRL | KMOD_GUI)) != 0,
          .alt = (m & KMOD_ALT) != 0,
          .shift = (m & KMOD_SHIFT) != 0,
          .super = (m & KMOD_GUI) != 0};
}

void translate_window_event(const SDL_Event& e, InputState& st, float zoom) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      st.modifiers = modifiers_from_sdl(e.key.keysym.mod);
      if (e.type == SDL_KEYDOWN) key_down(e.key, st);
      break;
    case SDL_TEXTINPUT:
      text_input(e.text.text, st);
      break;
    case SDL_TEXTEDITING:
      st.ime_composing = e.edit.text[0] != 0;
      if (st.ime_composing) st.ime_committing = true;
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // touch arrives as finger events
      st.pointer = to_cells(float(e.motion.x), float(e.motion.y), zoom);
      if (std::getenv("GFX_DEBUG_HOVER"))
        std::fputs(fmt::format("hover: SDL_MOUSEMOTION -> MouseMove {}\n", st.pointer).c_str(), stderr);
      st.pending->push_back(InputEvent::MouseMove{st.pointer});
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
        st.pointer = {-1, -1};
        st.pending->push_back(InputEvent::MouseMove{st.pointer});
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      if (e.button.button == SDL_BUTTON_LEFT) {
        if (e.type == SDL_MOUSEBUTTONDOWN)
          st.pending->push_back(InputEvent::MouseDown{st.pointer});
        else
          st.pending->push_back(InputEvent::MouseUp{st.pointer});
      } else if (e.button.button == SDL_BUTTON_RIGHT && e.type == SDL_MOUSEBUTTONDOWN) {
        st.pending->push_back(InputEvent::RightMouseDown{st.pointer});
      }
      break;
    case SDL_MOUSEWHEEL:
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      wheel(e.wheel, st);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      touch(e.tfinger, st, zoom);
      break;
    case SDL_MULTIGESTURE:
      st.pending->push_back(InputEvent::Pinch{double(e.mgesture.dDist)});
      break;
    case SDL_DROPFILE:
      if (e.drop.file) st.pending->push_back(InputEvent::FileDropped{std::string(e.drop.file)});
      break;
    default:
      break;
  }
}

}  // namespace gfx::window::app
