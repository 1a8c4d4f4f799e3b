// Change flags, colours, the quit key, event translation and the frame
// writer of the terminal loop.

#include "gfx-terminal/tui.hpp"

#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstring>

#include "gfx/font/font.hpp"
#include "gfx/num.hpp"
#include "text/utf8.hpp"

namespace gfx::tui {

std::vector<uint8_t> collect_rows(std::span<const Cell> previous, std::span<const Cell> next, size_t start,
                                  size_t end) {
  end = std::min({end, previous.size(), next.size()});
  std::vector<uint8_t> flags(end > start ? end - start : 0);
  for (size_t i = start; i < end; ++i) flags[i - start] = previous[i] == next[i] ? 0 : 1;
  return flags;
}

std::vector<uint8_t> diff_rows(std::span<const Cell> previous, std::span<const Cell> next) {
  std::vector<uint8_t> flags = collect_rows(previous, next, 0, std::min(previous.size(), next.size()));
  if (next.empty() || flags.empty()) return flags;
  const size_t n = flags.size();
  const auto wide = [&](size_t i) { return font::cell_width(next[i].ch) == 2; };
  if (flags[0] && n >= 2 && wide(0)) flags[1] = 1;
  for (size_t i = 1; i < n; ++i) {
    if (!flags[i]) continue;
    if (next[i].ch == 0) flags[i - 1] = 1;
    if (wide(i) && i + 1 < n) flags[i + 1] = 1;
  }
  return flags;
}

Rgb terminal_color(const Color& c) {
  return {num::unit_to_byte(c.r), num::unit_to_byte(c.g), num::unit_to_byte(c.b)};
}

bool is_quit_key(const KeyEvent& key) {
  return key.code == KeyCode::Char && key.ch == U'c' && key.mods.ctrl && key.kind != KeyKind::Release;
}

namespace {

using input::InputEvent;

std::optional<input::Key> named_key(KeyCode code) {
  switch (code) {
    case KeyCode::Backspace:
      return input::Key::Backspace;
    case KeyCode::Enter:
      return input::Key::Enter;
    case KeyCode::Left:
      return input::Key::Left;
    case KeyCode::Right:
      return input::Key::Right;
    case KeyCode::Up:
      return input::Key::Up;
    case KeyCode::Down:
      return input::Key::Down;
    case KeyCode::Home:
      return input::Key::Home;
    case KeyCode::End:
      return input::Key::End;
    case KeyCode::PageUp:
      return input::Key::PageUp;
    case KeyCode::PageDown:
      return input::Key::PageDown;
    case KeyCode::Tab:
    case KeyCode::BackTab:
      return input::Key::Tab;
    case KeyCode::Delete:
      return input::Key::Delete;
    case KeyCode::Insert:
      return input::Key::Insert;
    case KeyCode::Esc:
      return input::Key::Escape;
    case KeyCode::F:
      return input::Key::F;
    default:
      return std::nullopt;
  }
}

// The first `max_chars` characters of valid UTF-8 text.
std::string cut_chars(const std::string& text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == max_chars) return text.substr(0, i);
    ++chars;
  }
  return text;
}

void translate_key(const KeyEvent& k, std::vector<InputEvent>& out) {
  if (k.kind == KeyKind::Release) return;
  if (k.code == KeyCode::Char) {
    out.push_back(InputEvent::Char{k.mods, k.ch});
    return;
  }
  const auto named = named_key(k.code);
  if (!named) return;
  InputEvent::Key ev{*named, k.code == KeyCode::F ? k.fn : uint8_t{0}, k.mods};
  if (k.code == KeyCode::BackTab) ev.mods.shift = true;
  out.push_back(ev);
}

void translate_mouse(const MouseEvent& m, std::vector<InputEvent>& out) {
  const Vec2 pos{static_cast<float>(m.column), static_cast<float>(m.row)};
  switch (m.kind) {
    case MouseKind::Down:
      if (m.button == MouseButton::Left) out.push_back(InputEvent::MouseDown{pos});
      if (m.button == MouseButton::Right) out.push_back(InputEvent::RightMouseDown{pos});
      return;
    case MouseKind::Up:
      if (m.button == MouseButton::Left) out.push_back(InputEvent::MouseUp{pos});
      return;
    case MouseKind::Drag:
      if (m.button == MouseButton::Left) out.push_back(InputEvent::MouseMove{pos});
      return;
    case MouseKind::Moved:
      out.push_back(InputEvent::MouseMove{pos});
      return;
    case MouseKind::ScrollDown:
      out.push_back(InputEvent::Wheel{false, pos, m.mods.shift ? Vec2{1, 0} : Vec2{0, 1}});
      return;
    case MouseKind::ScrollUp:
      out.push_back(InputEvent::Wheel{false, pos, m.mods.shift ? Vec2{-1, 0} : Vec2{0, -1}});
      return;
    case MouseKind::ScrollRight:
      out.push_back(InputEvent::Wheel{false, pos, {1, 0}});
      return;
    case MouseKind::ScrollLeft:
      out.push_back(InputEvent::Wheel{false, pos, {-1, 0}});
      return;
  }
}

}  // namespace

void translate_event(const TermEvent& event, std::vector<InputEvent>& out) {
  if (const auto* k = std::get_if<KeyEvent>(&event)) return translate_key(*k, out);
  if (const auto* m = std::get_if<MouseEvent>(&event)) return translate_mouse(*m, out);
  if (const auto* p = std::get_if<PasteEvent>(&event)) {
    out.push_back(InputEvent::Paste{cut_chars(p->text, max_paste_chars)});
  }
}

char32_t printable(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return ch;
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0xFFFD;
  if (font::is_control(ch)) return U' ';
  if (utf8proc_charwidth(static_cast<utf8proc_int32_t>(ch)) == 0) return U' ';
  return ch;
}

namespace {

// The bytes of one cell are gathered here and appended to the output at
// once: two colour commands, attribute commands and a character.
struct CellBytes {
  char buf[96];
  size_t n = 0;

  void put(char c) { buf[n++] = c; }
  void put(std::string_view s) {
    std::memcpy(buf + n, s.data(), s.size());
    n += s.size();
  }
  void put_u8(uint8_t v) {
    if (v >= 100) put(static_cast<char>('0' + v / 100));
    if (v >= 10) put(static_cast<char>('0' + v / 10 % 10));
    put(static_cast<char>('0' + v % 10));
  }
  // SGR 38;2 or 48;2 with the colour's 8-bit channels.
  void put_color(std::string_view intro, const Color& c) {
    const Rgb rgb = terminal_color(c);
    put(intro);
    put_u8(rgb.r);
    put(';');
    put_u8(rgb.g);
    put(';');
    put_u8(rgb.b);
    put('m');
  }
  void put_utf8(char32_t c) {
    char u[4];
    put(std::string_view(u, text::encode(c, u)));
  }
};

}  // namespace

void write_cells(std::string& out, std::span<const Cell> cells, std::span<const uint8_t> dirty,
                 uint32_t columns) {
  const size_t n = std::min(cells.size(), dirty.size());
  if (columns == 0 || std::find(dirty.begin(), dirty.begin() + static_cast<ptrdiff_t>(n), 1) ==
                          dirty.begin() + static_cast<ptrdiff_t>(n))
    return;
  out.append("\x1b[0m");
  TextStyle style;
  bool fg_set = false, bg_set = false;
  Color fg, bg;
  bool in_run = false;
  bool last_wide = false;  // the character printed just before was double-width
  for (size_t i = 0; i < n; ++i) {
    const size_t x = i % columns;
    if (x == 0) in_run = false;
    if (!dirty[i]) {
      in_run = false;
      continue;
    }
    if (!in_run) {
      fmt::format_to(std::back_inserter(out), "\x1b[{};{}H", i / columns + 1, x + 1);
      in_run = true;
      last_wide = false;
    }
    const Cell& c = cells[i];
    CellBytes b;
    const TextStyle st = c.style();
    if (!(st == style)) {
      b.put("\x1b[0m");
      if (c.bold) b.put("\x1b[1m");
      if (c.italic) b.put("\x1b[3m");
      if (c.underline) b.put("\x1b[4m");
      style = st;
      fg_set = bg_set = false;
    }
    if (!fg_set || !(fg == c.fg)) {
      b.put_color("\x1b[38;2;", c.fg);
      fg = c.fg;
      fg_set = true;
    }
    if (!bg_set || !(bg == c.bg)) {
      b.put_color("\x1b[48;2;", c.bg);
      bg = c.bg;
      bg_set = true;
    }
    bool wide = false;
    if (c.ch == 0) {
      if (!last_wide) b.put(' ');
    } else {
      char32_t ch = printable(c.ch);
      wide = font::cell_width(ch) == 2;
      // A double-width character needs its right half in the next cell of
      // the same row; without it the terminal would push the rest of the
      // row along (or wrap and scroll at the last column), so it shows as a
      // space.
      if (wide && (x + 1 >= columns || i + 1 >= cells.size() || cells[i + 1].ch != 0)) {
        ch = U' ';
        wide = false;
      }
      b.put_utf8(ch);
    }
    out.append(b.buf, b.n);
    last_wide = wide;
  }
}

}  // namespace gfx::tui
