#pragma once
// Events as the terminal reports them: keys with a press, repeat or release
// kind, mouse reports, bracketed pastes, focus changes and resizes. The
// terminal loop turns them into the toolkit's input events.

#include <cstdint>
#include <string>
#include <variant>

#include "gfx/input.hpp"

namespace gfx::tui {

using input::Modifiers;

enum class KeyCode : uint8_t {
  Char,  // KeyEvent::ch holds the character
  Backspace,
  Enter,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PageUp,
  PageDown,
  Tab,
  BackTab,
  Delete,
  Insert,
  F,  // KeyEvent::fn holds the number
  Esc,
  Null,
  CapsLock,
  ScrollLock,
  NumLock,
  PrintScreen,
  Pause,
  Menu,
  KeypadBegin,
  Media,
  Modifier,
};

enum class KeyKind : uint8_t { Press, Repeat, Release };

struct KeyEvent {
  KeyCode code = KeyCode::Char;
  char32_t ch = 0;
  uint8_t fn = 0;
  Modifiers mods;
  KeyKind kind = KeyKind::Press;
  constexpr bool operator==(const KeyEvent&) const = default;
};

enum class MouseKind : uint8_t { Down, Up, Drag, Moved, ScrollDown, ScrollUp, ScrollLeft, ScrollRight };
enum class MouseButton : uint8_t { Left, Right, Middle, Other };

// Column and row count from 0 at the top-left cell.
struct MouseEvent {
  MouseKind kind = MouseKind::Moved;
  MouseButton button = MouseButton::Left;
  uint32_t column = 0;
  uint32_t row = 0;
  Modifiers mods;
  constexpr bool operator==(const MouseEvent&) const = default;
};

// Bracketed paste; the text is valid UTF-8.
struct PasteEvent {
  std::string text;
  bool operator==(const PasteEvent&) const = default;
};

struct FocusEvent {
  bool gained = true;
  constexpr bool operator==(const FocusEvent&) const = default;
};

struct ResizeEvent {
  uint32_t columns = 0;
  uint32_t rows = 0;
  constexpr bool operator==(const ResizeEvent&) const = default;
};

using TermEvent = std::variant<KeyEvent, MouseEvent, PasteEvent, FocusEvent, ResizeEvent>;

// Shorthands for tests and for the decoder.
constexpr KeyEvent key(KeyCode code, Modifiers mods = {}, KeyKind kind = KeyKind::Press) {
  return {code, 0, 0, mods, kind};
}
constexpr KeyEvent char_key(char32_t ch, Modifiers mods = {}, KeyKind kind = KeyKind::Press) {
  return {KeyCode::Char, ch, 0, mods, kind};
}
constexpr KeyEvent f_key(uint8_t n, Modifiers mods = {}) { return {KeyCode::F, 0, n, mods, KeyKind::Press}; }

}  // namespace gfx::tui
