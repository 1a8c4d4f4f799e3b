#pragma once
// What a front end (the window shell or the terminal loop) hands the
// application once per frame: the input events since the previous frame,
// the viewport, the clock, focus, and a small outgoing queue of window
// commands. Every position, size and distance is in character cells.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "gfx/geom.hpp"
#include "gfx/waker.hpp"

namespace gfx::input {

// `ctrl` is the command modifier: Control (or, in the window, the logo key);
// `super` is the logo key alone.
struct Modifiers {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  constexpr bool operator==(const Modifiers&) const = default;
};

// Named keys. Shift+Tab is Tab with shift; the space bar is never a key, it
// arrives as the character ' '. F carries its number in the key event; the
// media keys come from the window only.
enum class Key : uint8_t {
  Enter = 0,
  Tab = 1,
  Backspace = 2,
  Delete = 3,
  Escape = 4,
  Up = 5,
  Down = 6,
  Left = 7,
  Right = 8,
  Home = 9,
  End = 10,
  PageUp = 11,
  PageDown = 12,
  Insert = 13,
  F = 14,
  MediaPlayPause = 15,
  MediaNext = 16,
  MediaPrevious = 17,
  MediaStop = 18,
};

enum class CursorIcon : uint8_t { Default = 0, Pointer = 1, Text = 2 };

// One input event. The kinds are nested records of a variant; positions are
// (x, y) in cells.
struct InputEvent {
  // A character (Unicode scalar value) typed with modifiers.
  struct Char {
    Modifiers mods;
    char32_t ch = 0;
    constexpr bool operator==(const Char&) const = default;
  };
  // A named key; `fn` is the function-key number, meaningful for Key::F only.
  struct Key {
    input::Key key = input::Key::Enter;
    uint8_t fn = 0;
    Modifiers mods;
    constexpr bool operator==(const Key&) const = default;
  };
  // Bracketed paste from the terminal.
  struct Paste {
    std::string text;
    bool operator==(const Paste&) const = default;
  };
  // Primary button press (in the window also a touch start).
  struct MouseDown {
    Vec2 pos;
    constexpr bool operator==(const MouseDown&) const = default;
  };
  // Primary button release (in the window also a touch end or cancel).
  struct MouseUp {
    Vec2 pos;
    constexpr bool operator==(const MouseUp&) const = default;
  };
  // Pointer motion; (−1, −1) means the pointer left the window.
  struct MouseMove {
    Vec2 pos;
    constexpr bool operator==(const MouseMove&) const = default;
  };
  // Secondary button press.
  struct RightMouseDown {
    Vec2 pos;
    constexpr bool operator==(const RightMouseDown&) const = default;
  };
  // Scrolling: `precise` for pixel-precise devices, false for line steps;
  // negative dy towards the top of the content, negative dx towards the left.
  struct Wheel {
    bool precise = false;
    Vec2 pos;
    Vec2 delta;
    constexpr bool operator==(const Wheel&) const = default;
  };
  // Touchpad pinch: the platform's magnification delta.
  struct Pinch {
    double delta = 0;
    constexpr bool operator==(const Pinch&) const = default;
  };
  // A file dropped on the window, as a platform path.
  struct FileDropped {
    std::string path;
    bool operator==(const FileDropped&) const = default;
  };
  // Replaces the focused text input's text; the caret counts characters.
  struct SetText {
    uint64_t caret = 0;
    std::string text;
    bool operator==(const SetText&) const = default;
  };

  enum class Kind : uint8_t {
    Char,
    Key,
    Paste,
    MouseDown,
    MouseUp,
    MouseMove,
    RightMouseDown,
    Wheel,
    Pinch,
    FileDropped,
    SetText,
  };

  using Variant = std::variant<Char, Key, Paste, MouseDown, MouseUp, MouseMove, RightMouseDown, Wheel, Pinch,
                               FileDropped, SetText>;
  Variant value;

  template <class T, class U = std::remove_cvref_t<T>>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<U, InputEvent>)
  InputEvent(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit on purpose

  Kind kind() const { return static_cast<Kind>(value.index()); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit(std::forward<F>(f), value);
  }

  bool operator==(const InputEvent&) const = default;
};

// A request from the application to the window; the terminal ignores them
// all. One kind and at most one payload: a byte for SetCursor (CursorIcon),
// SetImeAllowed, KeepAwake and ContinuousRedraw (0 or 1), a time for Animate.
struct WindowCommand {
  enum class Kind : uint8_t {
    DragWindow = 0,        // system move of the window with the pointer
    Minimize = 1,          //
    ToggleMaximize = 2,    // leaves fullscreen first when fullscreen
    ToggleFullscreen = 3,  // borderless fullscreen on the current monitor
    SetCursor = 4,         // pointer shape
    SetImeAllowed = 5,     // IME composition allowed
    KeepAwake = 6,         // keep the display and the system awake
    ContinuousRedraw = 7,  // frames at the full rate, never idle
    Animate = 8,           // the next frame wanted at this time, seconds on the frame clock
  };

  Kind kind = Kind::DragWindow;
  uint8_t byte = 0;  // kinds 4 to 7
  float time = 0;    // kind 8

  static constexpr WindowCommand drag_window() { return {Kind::DragWindow}; }
  static constexpr WindowCommand minimize() { return {Kind::Minimize}; }
  static constexpr WindowCommand toggle_maximize() { return {Kind::ToggleMaximize}; }
  static constexpr WindowCommand toggle_fullscreen() { return {Kind::ToggleFullscreen}; }
  static constexpr WindowCommand set_cursor(CursorIcon icon) {
    return {Kind::SetCursor, static_cast<uint8_t>(icon)};
  }
  static constexpr WindowCommand set_ime_allowed(bool on) { return {Kind::SetImeAllowed, uint8_t{on}}; }
  static constexpr WindowCommand keep_awake(bool on) { return {Kind::KeepAwake, uint8_t{on}}; }
  static constexpr WindowCommand continuous_redraw(bool on) { return {Kind::ContinuousRedraw, uint8_t{on}}; }
  static constexpr WindowCommand animate(float until) { return {Kind::Animate, 0, until}; }

  constexpr CursorIcon cursor() const { return static_cast<CursorIcon>(byte); }
  constexpr bool flag() const { return byte != 0; }

  // Same kind and, for kinds 4 to 7, the same byte; for Animate the same
  // time as numbers (a NaN time is never equal, so never a duplicate).
  friend constexpr bool operator==(const WindowCommand& a, const WindowCommand& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case Kind::SetCursor:
      case Kind::SetImeAllowed:
      case Kind::KeepAwake:
      case Kind::ContinuousRedraw:
        return a.byte == b.byte;
      case Kind::Animate:
        return a.time == b.time;
      default:
        return true;
    }
  }
};

// A width and a height.
struct Extent {
  float w = 0;
  float h = 0;
  constexpr bool operator==(const Extent&) const = default;
};

// Presentation times of the window, in milliseconds: from the start of the
// last presented frame to the end of its presentation, and between the
// starts of the last two presented frames (0 after the first).
struct FrameTiming {
  float present_ms = 0;
  float interval_ms = 0;
  constexpr bool operator==(const FrameTiming&) const = default;
};

// The outgoing queue of a frame: at most eight distinct commands, in the
// order they were pushed. Appending takes an exclusive borrow checked at run
// time; a second borrow at the same time aborts the program.
class CommandQueue {
 public:
  static constexpr size_t capacity = 8;

  // Appends unless the queue is full or already holds an equal command.
  void push(const WindowCommand& command) {
    if (borrowed_) std::abort();
    borrowed_ = true;
    bool keep = count_ < capacity;
    for (size_t i = 0; keep && i < count_; ++i) keep = !(items_[i] == command);
    if (keep) items_[count_++] = command;
    borrowed_ = false;
  }

  std::span<const WindowCommand> items() const { return {items_.data(), count_}; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() { count_ = 0; }

 private:
  std::array<WindowCommand, capacity> items_{};
  size_t count_ = 0;
  bool borrowed_ = false;
};

// The per-frame input record. A front end builds a fresh one for each frame
// and drops it after the frame; the application takes it by const reference.
struct FrameInput {
  // Outgoing window commands; the application appends with push_command.
  mutable CommandQueue commands;
  // Part of the viewport to keep free (left, top, right, bottom); zeros in
  // both front ends.
  std::array<float, 4> insets{};
  // Present in the window, absent in the terminal.
  std::optional<Waker> waker;
  // Every event since the previous frame, oldest first; owned by the front
  // end, which empties its list after the frame.
  std::span<const InputEvent> events;
  // Window: inner size in pixels over the cell size, fractions kept;
  // terminal: (columns, rows).
  Extent viewport;
  // Seconds since the front end started.
  float time = 0;
  // Pixels per cell, (2z, 4z) for zoom step z; absent in the terminal, which
  // is how the application tells the two front ends apart.
  std::optional<Extent> cell_px;
  // Window only, once a frame has been presented.
  std::optional<FrameTiming> frame_timing;
  // Keyboard focus; always true in the terminal.
  bool focused = true;

  void push_command(const WindowCommand& command) const { commands.push(command); }

  // The record with `waker` replaced (the one held before is released).
  FrameInput with_waker(Waker w) && {
    waker = std::move(w);
    return std::move(*this);
  }
};

}  // namespace gfx::input
