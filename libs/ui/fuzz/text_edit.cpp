// A random value, in a text input of random size and options, edited by a
// random sequence of events: typed code points (control characters,
// surrogates and values above U+10FFFF included), editing keys, word keys,
// pastes and clipboard texts of random bytes, the Ctrl shortcuts, text
// replacement, pointer presses and drags anywhere, and carets and anchors
// left over from other values. The input is laid out and lowered before
// every event with the value the application echoed. Nothing may crash;
// every committed value is well-formed UTF-8 and the caret an edit leaves
// lies within it; no drawn rectangle or text position is NaN.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gfx/clipboard.hpp"
#include "test_support/clipboard.hpp"
#include "text/utf8.hpp"
#include "ui/element/element.hpp"
#include "ui/layout/layout.hpp"
#include "ui/runtime/editing.hpp"
#include "ui/runtime/lower.hpp"
#include "ui/view.hpp"

#include "reader.hpp"

namespace {

using gfx::scene::Item;
namespace editing = ui::runtime::editing;
using ui_fuzz::Reader;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "text_edit: %s\n", what);
  std::abort();
}

// A pointer position in cells, now and then NaN.
float coord(Reader& r) {
  return r.byte() == 0xFF ? std::nanf("") : static_cast<float>(r.byte()) / 4.0f - 4.0f;
}

bool nan_rect(const gfx::Rect& r) {
  return std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.w) || std::isnan(r.h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static const auto fake = std::make_shared<clipboard_test::FakeClipboard>();
  gfx::clipboard::Scope scope(fake);
  fake->text.reset();

  Reader r{data, size};
  const std::uint8_t flags = r.byte();
  const float w = static_cast<float>(r.byte()) / 4.0f;
  const float h = static_cast<float>(r.byte()) / 16.0f;
  std::string value = r.bytes();
  const std::uint64_t id = ui::element::key_id("in");
  ui::runtime::State st;
  st.focus = id;

  for (int step = 0; step < 64 && !r.empty(); ++step) {
    ui::FrameArena arena;
    ui::View<std::string> v(arena);
    auto input = v.text_input(value, [](std::string s) { return s; })
                     .id("in")
                     .multiline(flags & 1)
                     .submit_on_enter(flags & 2)
                     .width(ui::element::Size::fixed(w))
                     .height(ui::element::Size::fixed(h));
    if (flags & 4) input = std::move(input).mask(flags & 8 ? U'*' : char32_t{0xD800});
    if (flags & 16) input = std::move(input).placeholder("type here");
    const auto root = v.column(std::move(input));
    const gfx::Rect view{0, 0, 80, 24};
    const auto node = ui::layout::layout(root.node(), view, ui::layout::no_scroll(), false);
    ui::runtime::lower::LowerCtx ctx(st, 0.0f);
    ui::runtime::lower::lower(ctx, root.node(), node, 0, view, 1.0f);
    st.last_seen = std::move(ctx.seen);
    for (const Item& it : ctx.out.scene.items) {
      if (const auto* f = it.get_if<Item::FillRect>(); f != nullptr && nan_rect(f->rect))
        fail("NaN rectangle");
      if (const auto* t = it.get_if<Item::Text>();
          t != nullptr && (std::isnan(t->pos.x) || std::isnan(t->pos.y)))
        fail("NaN text position");
    }
    const auto& regions = ctx.out.regions;

    ui::runtime::Edited edited;
    std::vector<ui::element::MsgBox> out;
    const std::uint8_t op = r.byte();
    const bool shift = op & 0x80;
    switch (op % 10) {
      case 0: {
        const char32_t c =
            static_cast<char32_t>(r.byte()) << 16 | static_cast<char32_t>(r.byte()) << 8 | r.byte();
        editing::type_char(st, op & 0x40 ? c : c & 0xFF, regions, 0, edited, out);
        break;
      }
      case 1:
        editing::edit_named_key(st, static_cast<gfx::input::Key>(r.byte() % 15), shift, regions, 0, edited,
                                out);
        break;
      case 2:
        ui::runtime::edit_key(st, static_cast<gfx::input::Key>(r.byte() % 15), shift, regions, 0, edited,
                              out);
        break;
      case 3:
        ui::runtime::insert_text(st, r.bytes(), regions, 0, edited, out);
        break;
      case 4:
        editing::ctrl_shortcut(st, U"cxvawkC"[r.byte() % 7], regions, 0, edited, out);
        break;
      case 5: {
        const std::uint64_t caret = r.byte();
        editing::replace_text(st, caret, r.bytes(), regions, 0, edited, out);
        break;
      }
      case 6:
        for (const auto& reg : regions) {
          const gfx::Vec2 a{coord(r), coord(r)};
          if (shift) {
            editing::drag_caret(st, reg, a, {coord(r), coord(r)});
          } else {
            editing::press_caret(st, reg, a);
          }
        }
        break;
      case 7:
        st.carets[id] = static_cast<std::uint64_t>(r.byte()) << (r.byte() % 60);
        if (shift) st.anchors[id] = r.byte();
        break;
      case 8:
        fake->text = r.bytes();
        break;
      default:
        value = r.bytes();  // a change made outside the input
        break;
    }
    for (auto& m : out) {
      value = m.take<std::string>();
      if (!::text::valid(value)) fail("a committed value is not well-formed UTF-8");
      const std::uint64_t n = ::text::scalar_count(value);
      if (st.carets.contains(id) && st.carets.at(id) > n) fail("an edit left the caret past the end");
    }
  }
  return 0;
}
