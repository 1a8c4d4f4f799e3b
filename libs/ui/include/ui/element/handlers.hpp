#pragma once
// The handler block of an element: what it sends on clicks and focus
// changes, its key bindings, the callbacks that turn raw input into
// messages, and its requests to the runtime. Messages are stored boxed
// (MsgBox) and callbacks return a box, empty for "not consumed", so the
// runtime routes input without knowing the message type.

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ui/element/callback.hpp"
#include "ui/element/gfx_types.hpp"
#include "ui/element/message.hpp"

namespace ui::element {

// One key binding in one 64-bit word. Key codes are those of
// gfx::input::Key (14 = function key, numbered by fn).
struct KeyBinding {
  enum class Tag : std::uint8_t { Key, Char, CtrlChar, AltChar, AltKey, ShiftKey };

  Tag tag = Tag::Key;
  std::uint8_t key_code = 0;
  std::uint8_t fn_number = 0;
  char32_t ch = 0;

  static constexpr std::uint8_t function_key = 14;

  // A named key without Ctrl and Alt (with or without Shift).
  static constexpr KeyBinding key(std::uint8_t code, std::uint8_t fn = 0) { return {Tag::Key, code, fn, 0}; }
  static constexpr KeyBinding alt_key(std::uint8_t code, std::uint8_t fn = 0) {
    return {Tag::AltKey, code, fn, 0};
  }
  static constexpr KeyBinding shift_key(std::uint8_t code, std::uint8_t fn = 0) {
    return {Tag::ShiftKey, code, fn, 0};
  }
  // The same for a key enum (gfx::input::Key).
  template <class K>
    requires std::is_enum_v<K>
  static constexpr KeyBinding key(K code, std::uint8_t fn = 0) {
    return key(static_cast<std::uint8_t>(code), fn);
  }
  template <class K>
    requires std::is_enum_v<K>
  static constexpr KeyBinding alt_key(K code, std::uint8_t fn = 0) {
    return alt_key(static_cast<std::uint8_t>(code), fn);
  }
  template <class K>
    requires std::is_enum_v<K>
  static constexpr KeyBinding shift_key(K code, std::uint8_t fn = 0) {
    return shift_key(static_cast<std::uint8_t>(code), fn);
  }
  static constexpr KeyBinding character(char32_t c) { return {Tag::Char, 0, 0, c}; }
  static constexpr KeyBinding ctrl_char(char32_t c) { return {Tag::CtrlChar, 0, 0, c}; }
  static constexpr KeyBinding alt_char(char32_t c) { return {Tag::AltChar, 0, 0, c}; }

  [[nodiscard]] constexpr bool is_named_key() const {
    return tag == Tag::Key || tag == Tag::AltKey || tag == Tag::ShiftKey;
  }

  friend constexpr bool operator==(const KeyBinding& a, const KeyBinding& b) {
    if (a.tag != b.tag) return false;
    if (a.is_named_key()) {
      return a.key_code == b.key_code && (a.key_code != function_key || a.fn_number == b.fn_number);
    }
    return a.ch == b.ch;
  }
};
static_assert(sizeof(KeyBinding) == 8);

// Pointer input relative to the element's top-left corner (on a Canvas x
// counts one unit per two columns).
struct PointerEvent {
  enum Phase : std::uint8_t { Press = 0, Drag = 1, Release = 2, Hover = 3 };
  float x = 0;
  float y = 0;
  std::uint8_t phase = Press;
};

struct WheelEvent {
  float x = 0;
  float y = 0;
  float dx = 0;
  float dy = 0;
  std::uint8_t precise = 0;  // 1 for a pixel-precise device, 0 for line steps
};

struct ScrollInfo {
  Vec2 offset;
  Vec2 content;
  Vec2 viewport;
  friend bool operator==(const ScrollInfo&, const ScrollInfo&) = default;
};

struct ScrollTarget {
  enum class Tag : std::uint8_t { Offset, End, Reveal };
  Tag tag = Tag::Offset;
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;

  static constexpr ScrollTarget offset(float x, float y) { return {Tag::Offset, x, y, 0, 0}; }
  static constexpr ScrollTarget end() { return {Tag::End, 0, 0, 0, 0}; }
  static constexpr ScrollTarget reveal(float x, float y, float w, float h) {
    return {Tag::Reveal, x, y, w, h};
  }
  friend bool operator==(const ScrollTarget&, const ScrollTarget&) = default;
};

enum class Cursor : std::uint8_t { Default = 0, Pointer = 1, Text = 2 };

enum class DropPhase : std::uint8_t { Enter = 0, Leave = 1, Drop = 2 };

// Callback types of the handler slots; each returns an empty box when the
// event is not consumed.
using KeyEventFn = Callback<MsgBox(const gfx::input::InputEvent&)>;
using FileDropFn = Callback<MsgBox(std::string_view)>;
using SecondaryFn = Callback<MsgBox(float, float)>;
using PointerFn = Callback<MsgBox(PointerEvent)>;
using DropFn = Callback<MsgBox(std::uint64_t, DropPhase)>;
using WheelFn = Callback<MsgBox(WheelEvent)>;
using ScrollFn = Callback<MsgBox(ScrollInfo)>;

// The mapping function of Element::map, shared by every composed callback of
// the mapped tree.
using MapFn = Callback<MsgBox(MsgBox)>;

struct KeyEntry {
  KeyBinding binding;
  MsgBox message;
};

struct Handlers {
  std::optional<std::uint64_t> drag_payload;
  std::optional<std::uint64_t> focus_token;
  std::vector<KeyEntry> keys;  // searched in order; the first match wins

  MsgBox on_click;
  MsgBox on_secondary_click;
  MsgBox on_focus;
  MsgBox on_blur;
  MsgBox on_click_outside;

  KeyEventFn on_key_event;
  FileDropFn on_file_drop;
  SecondaryFn on_secondary;
  PointerFn on_pointer;
  DropFn on_drop;
  WheelFn on_wheel;
  ScrollFn on_scroll;

  std::optional<ScrollTarget> scroll_to;
  bool autofocus = false;
  bool blur_on_escape = false;
  std::optional<Cursor> cursor;

  // Converts the block to another message type: every callback is wrapped
  // in a composed callback, then every key binding's message (in order) and
  // every filled message slot (on_click, on_secondary_click, on_focus,
  // on_blur, on_click_outside) goes through `f` once.
  void map(const MapFn& f);
};

// Converts the messages of a key-binding list, in order, keeping bindings
// and order. Reuses the list's storage.
std::vector<KeyEntry> map_handlers(std::vector<KeyEntry> keys, const MapFn& f);

// A callback of `Fn`'s type that runs `inner` and passes a message it
// produces through `f`; an empty result stays empty and `f` is not called.
template <class R, class... A>
Callback<R(A...)> compose(Callback<R(A...)> inner, const MapFn& f) {
  struct Composed {
    MapFn map;  // released after `inner`
    Callback<R(A...)> inner;
    R operator()(A... args) const {
      MsgBox m = inner(std::forward<A>(args)...);
      if (!m) return m;
      return map(std::move(m));
    }
  };
  return Callback<R(A...)>(Composed{f, std::move(inner)});
}

}  // namespace ui::element
