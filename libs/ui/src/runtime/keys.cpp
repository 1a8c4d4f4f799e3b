/*
 * Turns key, character and paste events into element messages, text edits and focus moves.
 * route_key splits events by kind; a plain named key goes to the focused region first, then to the
 * bindings of the top layer, and last to built-in moves such as Tab and paging. Messages are
 * appended to out rather than run, and the focus lives in the shared State. focus_messages
 * compares it with the focus last notified, so it has to run after whatever moved the focus.
 */
#include "ui/runtime/keys.hpp"

#include <utility>

#include "ui/clipboard.hpp"
#include "ui/runtime/scroll.hpp"

namespace ui::runtime {

namespace {

using element::KeyBinding;
using gfx::input::InputEvent;
using gfx::input::Key;
using hit::HitRegion;
using hit::RegionKind;

using hit::first_with;

// The message of the first binding of `r` equal to `b`, appended.
bool match_in(const HitRegion& r, KeyBinding b, std::vector<element::MsgBox>& out) {
  for (const auto& entry : r.keys) {
    if (entry.binding == b) {
      out.push_back(entry.message);
      return true;
    }
  }
  return false;
}

// Regions whose bindings answer without the focus: on the top layer
// itself, not text inputs, no focus ring.
bool takes_global_keys(const HitRegion& r, std::uint32_t top) {
  return r.layer == top && r.kind != RegionKind::TextInput && !r.focus_ring;
}

// The first binding equal to `b` over the top layer's regions, last first.
bool match_global(KeyBinding b, std::span<const HitRegion> regions, std::uint32_t top,
                  std::vector<element::MsgBox>& out) {
  // Walking backwards lets a region added later, and so lying above, win when several bind the
  // same key.
  for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
    if (takes_global_keys(*it, top) && match_in(*it, b, out)) return true;
  }
  return false;
}

bool is_input(const HitRegion* r) { return r != nullptr && r->kind == RegionKind::TextInput; }

// Page Up / Page Down: the largest live Scroll of the top layer whose
// content is taller than it moves by its height less one row (at least one).
void page_scroll(State& st, std::span<const HitRegion> regions, std::uint32_t top, float direction) {
  const HitRegion* pick = nullptr;
  for (const auto& r : regions) {
    if (r.kind != RegionKind::Scroll || !hit::is_live(r, top) || !(r.content.y > r.rect.h)) continue;
    if (pick == nullptr || r.rect.w * r.rect.h > pick->rect.w * pick->rect.h) pick = &r;
  }
  if (pick == nullptr) return;
  // A view 10 rows high moves by 9, one 1.5 rows high by 1.
  const float step = pick->rect.h - 1.0f > 1.0f ? pick->rect.h - 1.0f : 1.0f;
  scroll_by(st, *pick, 0.0f, direction * step);
}

void route_char(State& st, const InputEvent::Char& c, std::span<const HitRegion> regions, std::uint32_t top,
                Edited& edited, std::vector<element::MsgBox>& out) {
  const HitRegion* focused = keys::focused_region(st, regions, top);
  // Ctrl is tested before Alt, so a character with both goes this way. A focused input's own
  // shortcut wins over bindings.
  if (c.mods.ctrl) {
    if (is_input(focused) && editing::ctrl_shortcut(st, c.ch, regions, top, edited, out)) return;
    match_key_binding(st.focus, KeyBinding::ctrl_char(c.ch), regions, top, out);
    return;
  }
  if (c.mods.alt) {
    match_key_binding(st.focus, KeyBinding::alt_char(c.ch), regions, top, out);
    return;
  }
  // Plain characters end here for an input, so single-letter bindings do not fire while text is
  // typed.
  if (is_input(focused)) {
    editing::type_char(st, c.ch, regions, top, edited, out);
    return;
  }
  if (focused != nullptr && c.ch == U' ' && focused->on_click) {
    out.push_back(focused->on_click);
    return;
  }
  match_key_binding(st.focus, KeyBinding::character(c.ch), regions, top, out);
}

void route_named(State& st, const InputEvent::Key& k, std::span<const HitRegion> regions,
                 std::span<const lower::FocusEntry> focus_order, std::uint32_t top, Edited& edited,
                 std::vector<element::MsgBox>& out) {
  const bool shift = k.mods.shift;
  // Taken before any binding is tried, so Shift+Tab moves the focus back even where a region binds
  // it; plain Tab is offered to bindings first.
  if (k.key == Key::Tab && shift) {
    keys::cycle_focus(st, focus_order, top, -1);
    return;
  }
  // A named key with Ctrl is offered to editing alone; no binding is tried here.
  if (k.mods.ctrl) {
    edit_key(st, k.key, shift, regions, top, edited, out);
    return;
  }
  const KeyBinding plain = KeyBinding::key(k.key, k.fn);
  const KeyBinding shifted = KeyBinding::shift_key(k.key, k.fn);
  if (k.mods.alt) {
    if (edit_key(st, k.key, shift, regions, top, edited, out)) return;
    match_key_binding(st.focus, KeyBinding::alt_key(k.key, k.fn), regions, top, out);
    return;
  }
  const HitRegion* focused = keys::focused_region(st, regions, top);
  if (focused != nullptr) {
    if (is_input(focused) && editing::edit_named_key(st, k.key, shift, regions, top, edited, out)) return;
    // The shifted binding is more exact and goes first; without one, Shift with a key falls back
    // to the plain binding.
    if (shift && match_in(*focused, shifted, out)) return;
    if (match_in(*focused, plain, out)) return;
    // The region's own bindings come before this, so an input that binds Escape keeps its focus.
    // Returning here also keeps the same press from global Escape bindings.
    if (k.key == Key::Escape && is_input(focused) && focused->blur_on_escape) {
      st.focus.reset();
      return;
    }
    if (k.key == Key::Enter && focused->on_click) {
      out.push_back(focused->on_click);
      return;
    }
  }
  if (shift && match_global(shifted, regions, top, out)) return;
  if (match_global(plain, regions, top, out)) return;
  switch (k.key) {
    case Key::Tab:
      keys::cycle_focus(st, focus_order, top, 1);
      break;
    case Key::Down:
    case Key::Up:
      if (!is_input(focused)) keys::cycle_focus(st, focus_order, top, k.key == Key::Down ? 1 : -1);
      break;
    case Key::PageDown:
    case Key::PageUp:
      // A single-line input lets paging through to the largest scroll; a multiline one does not.
      if (!is_input(focused) || !focused->multiline)
        page_scroll(st, regions, top, k.key == Key::PageDown ? 1.0f : -1.0f);
      break;
    default:
      break;
  }
}

}  // namespace

bool match_key_binding(std::optional<std::uint64_t> focus, KeyBinding b, std::span<const HitRegion> regions,
                       std::uint32_t top, std::vector<element::MsgBox>& out) {
  if (focus) {
    for (const auto& r : regions) {
      // Only the first live region with the focused id is asked; if it has no such binding, the
      // search goes on to the global ones.
      if (r.id == *focus && hit::is_live(r, top)) {
        if (match_in(r, b, out)) return true;
        break;
      }
    }
  }
  return match_global(b, regions, top, out);
}

void focus_messages(State& state, std::span<const HitRegion> regions, std::vector<element::MsgBox>& out) {
  if (state.focus == state.notified_focus) return;
  // Recording the new focus first means each change is handled once, even when neither region
  // exists any more. Blur goes out before focus.
  const std::optional<std::uint64_t> previous = std::exchange(state.notified_focus, state.focus);
  if (previous) {
    if (const auto* r = first_with(regions, *previous); r != nullptr && r->on_blur) out.push_back(r->on_blur);
  }
  if (state.focus) {
    if (const auto* r = first_with(regions, *state.focus); r != nullptr && r->on_focus)
      out.push_back(r->on_focus);
  }
}

}  // namespace ui::runtime

namespace ui::runtime::keys {

void apply_focus_token(State& state, std::uint64_t id, std::uint64_t token, std::uint64_t text_length) {
  // The first token seen for an id is only recorded. Tokens 7, 7, 8 on successive calls move the
  // focus once, at the 8, and put the caret at the end of the text.
  auto [it, fresh] = state.focus_tokens.try_emplace(id, token);
  if (fresh || it->second == token) return;
  it->second = token;
  state.focus = id;
  state.reveal = id;
  state.carets[id] = text_length;
  state.anchors.erase(id);
}

void cycle_focus(State& state, std::span<const lower::FocusEntry> focus_order, std::uint32_t layer,
                 int step) {
  // The first pass counts the layer's entries and finds the focused one's place among them;
  // entries of other layers do not count.
  std::size_t n = 0;
  std::optional<std::size_t> at;
  for (const auto& entry : focus_order) {
    if (entry.layer != layer) continue;
    if (!at && state.focus == entry.id) at = n;
    ++n;
  }
  if (n == 0) return;
  std::size_t next = 0;
  if (at) {
    const auto count = static_cast<std::ptrdiff_t>(n);
    // The second modulo brings a negative remainder back into range: from place 0 of 3 with step
    // -1, -1 becomes 2. With no focused entry next stays 0 for either direction.
    next = static_cast<std::size_t>(((static_cast<std::ptrdiff_t>(*at) + step) % count + count) % count);
  }
  for (const auto& entry : focus_order) {
    if (entry.layer != layer) continue;
    if (next-- == 0) {
      state.focus = entry.id;
      state.reveal = entry.id;
      return;
    }
  }
}

const hit::HitRegion* focused_region(const State& state, std::span<const hit::HitRegion> regions,
                                     std::uint32_t top) {
  if (!state.focus) return nullptr;
  for (const auto& r : regions) {
    if (r.id == *state.focus && hit::is_live(r, top)) return &r;
  }
  return nullptr;
}

// True for a key that would press a focused region the user cannot see whole: Enter, or a space
// without Ctrl or Alt outside a text input, where a space is text.
bool unseen_press(const State& state, const InputEvent& event, std::span<const HitRegion> regions,
                  std::uint32_t top) {
  const HitRegion* focused = focused_region(state, regions, top);
  if (focused == nullptr || hit::stands_in_view(*focused)) return false;
  if (const auto* k = event.get_if<InputEvent::Key>()) return k->key == Key::Enter;
  if (const auto* c = event.get_if<InputEvent::Char>())
    return c->ch == U' ' && !c->mods.ctrl && !c->mods.alt && !is_input(focused);
  return false;
}

bool raw_key_event(const State& state, const InputEvent& event, std::span<const HitRegion> regions,
                   std::uint32_t top, std::vector<element::MsgBox>& out) {
  const HitRegion* focused = focused_region(state, regions, top);
  if (focused == nullptr || !focused->on_key_event) return false;
  // Ctrl+V on a region that is not an input is offered first as a paste of the clipboard text.
  // When the clipboard gives none or the handler returns no message, the original key event
  // follows.
  if (const auto* c = event.get_if<InputEvent::Char>(); c != nullptr && c->mods.ctrl && !c->mods.alt &&
                                                        (c->ch == U'v' || c->ch == U'V') &&
                                                        !is_input(focused)) {
    if (auto text = clipboard::get_text()) {
      element::MsgBox m = focused->on_key_event(InputEvent(InputEvent::Paste{std::move(*text)}));
      if (m) {
        out.push_back(std::move(m));
        return true;
      }
    }
  }
  element::MsgBox m = focused->on_key_event(event);
  if (!m) return false;
  out.push_back(std::move(m));
  return true;
}

void route_key(State& state, const InputEvent& event, std::span<const HitRegion> regions,
               std::span<const lower::FocusEntry> focus_order, std::uint32_t top, Edited& edited,
               std::vector<element::MsgBox>& out) {
  if (const auto* c = event.get_if<InputEvent::Char>()) {
    route_char(state, *c, regions, top, edited, out);
  } else if (const auto* k = event.get_if<InputEvent::Key>()) {
    route_named(state, *k, regions, focus_order, top, edited, out);
  } else if (const auto* p = event.get_if<InputEvent::Paste>()) {
    insert_text(state, p->text, regions, top, edited, out);
  }
}

}  // namespace ui::runtime::keys
