// Change flags, colours, the quit key, event translation and the frame
// writer of the terminal loop.

#include "gfx-terminal/tui.hpp"

#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "gfx/font/font.hpp"
#include "gfx/num.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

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
  // A double-width cluster is a cell whose right half follows it.
  const auto wide = [&](size_t i) { return i + 1 < next.size() && next[i + 1].ch == 0; };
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
  if (text::char_cells(ch) == 0 || utf8proc_charwidth(static_cast<utf8proc_int32_t>(ch)) == 0) return U' ';
  return ch;
}

namespace {

// A printed character with the marks the terminal is given after it: those
// the width rule joins to its cluster, in order, up to the first that does
// not, and never a zero-width joiner at the end (a terminal would join the
// next character printed to the cell). `cells` is what the cluster takes;
// `settled` is false when terminals differ on that: a mark that widens the
// cluster (emoji presentation) or one that is a character of its own (the
// rest of a ZWJ sequence or a flag).
struct Cluster {
  std::array<char32_t, 7> marks{};
  size_t count = 0;
  uint32_t cells = 1;
  bool settled = true;
};

Cluster cluster_of(char32_t printed, std::span<const char32_t> marks) {
  Cluster out;
  text::CellWidths widths;
  out.cells = widths.next(printed).cells;
  for (const char32_t m : marks) {
    if (m == 0 || out.count == out.marks.size()) break;
    const text::CellWidths::Step step = widths.next(m);
    if (!step.joins) break;
    out.marks[out.count++] = m;
    out.cells += step.cells;
    if (step.cells != 0 || text::char_cells(m) != 0) out.settled = false;
  }
  while (out.count != 0 && out.marks[out.count - 1] == 0x200D) --out.count;
  return out;
}

// The bytes of one cell are gathered here and appended to the output at
// once: two colour commands, attribute commands and a character.
struct CellBytes {
  char buf[128];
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

Cell written_form(const Cell& cell) {
  Cell w;
  if (cell.ch == 0) {
    w.ch = 0;
  } else {
    w.ch = printable(cell.ch);
    const Cluster cluster = cluster_of(w.ch, cell.marks);
    std::copy_n(cluster.marks.begin(), std::min(cluster.count, w.marks.size()), w.marks.begin());
  }
  w.bold = cell.bold;
  w.italic = cell.italic;
  w.underline = cell.underline;
  const Rgb f = terminal_color(cell.fg), b = terminal_color(cell.bg);
  w.fg = Color::rgba(f.r / 255.0f, f.g / 255.0f, f.b / 255.0f, 1);
  w.bg = Color::rgba(b.r / 255.0f, b.g / 255.0f, b.b / 255.0f, 1);
  if (w.ch == U' ' && !w.underline && w.marks[0] == 0) {
    w.fg = Color::rgba(0, 0, 0, 0);
    w.bold = w.italic = 0;
  }
  return w;
}

void Writer::write(std::string& out, std::span<const Cell> cells, std::span<const uint8_t> dirty,
                   uint32_t columns) {
  const size_t n = std::min(cells.size(), dirty.size());
  if (columns == 0 || std::find(dirty.begin(), dirty.begin() + static_cast<ptrdiff_t>(n), 1) ==
                          dirty.begin() + static_cast<ptrdiff_t>(n))
    return;
  if (!known_) {
    out.append("\x1b[0m");
    known_ = true;
    style_ = {};
    fg_set_ = bg_set_ = false;
  }
  size_t wide_at = SIZE_MAX;  // where the character printed last was double-width
  for (size_t i = 0; i < n; ++i) {
    if (!dirty[i]) continue;
    const size_t x = i % columns;
    const Cell& c = cells[i];
    // The right half of the double-width character just printed.
    if (c.ch == 0 && wide_at + 1 == i) continue;
    if (!cursor_known_ || cursor_ != i) {
      if (cursor_known_ && cursor_ / columns == i / columns && cursor_ < i && reprint_gap(cells, i, out)) {
        // the few cells between were printed again: cheaper than a move
      } else if (cursor_known_ && cursor_ / columns == i / columns && cursor_ < i) {
        if (i - cursor_ == 1) {
          out.append("\x1b[C");
        } else {
          fmt::format_to(std::back_inserter(out), "\x1b[{}C", i - cursor_);
        }
      } else {
        fmt::format_to(std::back_inserter(out), "\x1b[{};{}H", i / columns + 1, x + 1);
      }
    }
    wide_at = SIZE_MAX;
    CellBytes b;
    // A free foreground: any colour and attribute will do but underline.
    const bool free_fg = c.fg.a == 0;
    const TextStyle st = c.style();
    if (free_fg ? style_.underline != 0 : !(st == style_)) {
      b.put("\x1b[0m");
      if (c.bold) b.put("\x1b[1m");
      if (c.italic) b.put("\x1b[3m");
      if (c.underline) b.put("\x1b[4m");
      style_ = st;
      fg_set_ = bg_set_ = false;
    }
    const Rgb fg = terminal_color(c.fg), bg = terminal_color(c.bg);
    if (!free_fg && (!fg_set_ || !(fg_ == fg))) {
      b.put_color("\x1b[38;2;", c.fg);
      fg_ = fg;
      fg_set_ = true;
    }
    if (!bg_set_ || !(bg_ == bg)) {
      b.put_color("\x1b[48;2;", c.bg);
      bg_ = bg;
      bg_set_ = true;
    }
    size_t advance = 1;
    bool unsettled = false;  // terminals differ on the columns the cell's cluster takes
    if (c.ch == 0) {
      b.put(' ');
    } else {
      char32_t ch = printable(c.ch);
      Cluster cluster = cluster_of(ch, c.marks);
      bool wide = cluster.cells == 2;
      // A double-width character needs its right half in the next cell of
      // the same row; without it the terminal would push the rest of the
      // row along (or wrap and scroll at the last column), so it shows as a
      // space.
      if (wide && (x + 1 >= columns || i + 1 >= cells.size() || cells[i + 1].ch != 0)) {
        ch = U' ';
        wide = false;
        cluster.count = 0;
      }
      unsettled = cluster.count != 0 && !cluster.settled;
      // A double-width cluster that terminals may draw a column wide first
      // blanks its right half, so that no stale character shows there.
      if (wide && unsettled) {
        out.append(b.buf, b.n);
        b.n = 0;
        fmt::format_to(std::back_inserter(out), "\x1b[{};{}H \x1b[{};{}H", i / columns + 1, x + 2,
                       i / columns + 1, x + 1);
      }
      b.put_utf8(ch);
      for (size_t k = 0; k < cluster.count; ++k) b.put_utf8(cluster.marks[k]);
      if (wide) {
        advance = 2;
        wide_at = i;
      }
    }
    out.append(b.buf, b.n);
    // At the last column the terminal holds the cursor there until the next
    // character: its place is not known; nor is it after a cluster that
    // terminals draw in different widths.
    cursor_ = i + advance;
    cursor_known_ = x + advance < columns && !unsettled;
  }
}

bool Writer::reprint_gap(std::span<const Cell> cells, size_t to, std::string& out) {
  constexpr size_t kMaxGap = 3;  // a cursor move costs at least three bytes
  if (to - cursor_ > kMaxGap) return false;
  for (size_t j = cursor_; j < to; ++j) {
    const Cell& c = cells[j];
    // Plain ASCII in the attributes and colours in effect.
    if (c.ch < 0x20 || c.ch >= 0x7F || c.marks[0] != 0) return false;
    if (!bg_set_ || !(terminal_color(c.bg) == bg_)) return false;
    if (c.fg.a == 0 ? style_.underline != 0
                    : !(c.style() == style_) || !fg_set_ || !(terminal_color(c.fg) == fg_))
      return false;
  }
  for (size_t j = cursor_; j < to; ++j) out.push_back(static_cast<char>(cells[j].ch));
  cursor_ = to;
  return true;
}

void write_cells(std::string& out, std::span<const Cell> cells, std::span<const uint8_t> dirty,
                 uint32_t columns) {
  Writer().write(out, cells, dirty, columns);
}

namespace {

// A hash of a cell's written form; equal cells give equal keys.
uint64_t written_key(const Cell& c) {
  uint64_t h = 0xcbf29ce484222325ull;
  const auto mix = [&](uint64_t v) { h = (h ^ v) * 0x100000001b3ull + (h >> 29); };
  mix(c.ch);
  for (const char32_t m : c.marks) mix(m);
  const Rgb f = terminal_color(c.fg), b = terminal_color(c.bg);
  mix((uint64_t{f.r} << 16) | (uint64_t{f.g} << 8) | f.b | (c.fg.a == 0 ? 1ull << 24 : 0));
  mix((uint64_t{b.r} << 16) | (uint64_t{b.g} << 8) | b.b);
  mix((uint64_t{c.bold} << 2) | (uint64_t{c.italic} << 1) | c.underline);
  return h;
}

// What a scroll sequence costs, counted in cells written.
constexpr int64_t kScrollCost = 4;

}  // namespace

std::optional<Scroll> find_scroll(std::span<const Cell> previous, std::span<const Cell> next,
                                  uint32_t columns) {
  if (columns == 0 || previous.size() != next.size() || next.size() % columns != 0) return std::nullopt;
  const size_t rows = next.size() / columns;
  if (rows < 2) return std::nullopt;
  std::vector<uint64_t> old_keys(previous.size()), new_keys(next.size());
  for (size_t i = 0; i < next.size(); ++i) {
    old_keys[i] = written_key(previous[i]);
    new_keys[i] = written_key(next[i]);
  }
  const auto differing = [&](size_t row, size_t from) {
    int64_t d = 0;
    const uint64_t* a = new_keys.data() + row * columns;
    const uint64_t* b = old_keys.data() + from * columns;
    for (size_t c = 0; c < columns; ++c) d += a[c] != b[c];
    return d;
  };
  std::vector<int64_t> plain(rows);
  size_t changed_rows = 0;
  for (size_t r = 0; r < rows; ++r) {
    plain[r] = differing(r, r);
    changed_rows += plain[r] > 0;
  }
  if (changed_rows < 2) return std::nullopt;

  const int64_t width = columns;
  std::optional<Scroll> best;
  int64_t best_saving = kScrollCost;
  std::vector<int64_t> moved_gain(rows + 1), fresh_gain(rows + 1);  // prefix sums
  for (const int dir : {1, -1}) {
    for (size_t k = 1; k < rows; ++k) {
      // Up: row r shows the old row r + k; down: the old row r − k.
      moved_gain[0] = fresh_gain[0] = 0;
      for (size_t r = 0; r < rows; ++r) {
        const bool has_source = dir > 0 ? r + k < rows : r >= k;
        const int64_t moved = has_source ? differing(r, dir > 0 ? r + k : r - k) : width;
        moved_gain[r + 1] = moved_gain[r] + plain[r] - moved;
        fresh_gain[r + 1] = fresh_gain[r] + plain[r] - width;
      }
      // Band [t, b] of at least k + 1 rows. Up: rows t .. b−k moved, b−k+1 .. b
      // come in; down: rows t .. t+k−1 come in, t+k .. b moved.
      for (size_t t = 0; t + k < rows; ++t) {
        for (size_t b = t + k; b < rows; ++b) {
          const size_t split = dir > 0 ? b - k + 1 : t + k;
          const int64_t saving =
              dir > 0 ? (moved_gain[split] - moved_gain[t]) + (fresh_gain[b + 1] - fresh_gain[split])
                      : (fresh_gain[split] - fresh_gain[t]) + (moved_gain[b + 1] - moved_gain[split]);
          if (saving > best_saving) {
            best_saving = saving;
            best = Scroll{static_cast<uint32_t>(t), static_cast<uint32_t>(b), static_cast<int32_t>(k) * dir};
          }
        }
      }
    }
  }
  return best;
}

void write_scroll(std::string& out, const Scroll& s) {
  fmt::format_to(std::back_inserter(out), "\x1b[{};{}r\x1b[{}{}\x1b[r", s.top + 1, s.bottom + 1,
                 s.by > 0 ? s.by : -s.by, s.by > 0 ? 'S' : 'T');
}

void apply_scroll(std::vector<Cell>& previous, const Scroll& s, uint32_t columns) {
  Cell unknown;
  unknown.ch = 0x110000;  // no written form holds it
  const size_t k = static_cast<size_t>(s.by > 0 ? s.by : -s.by);
  const auto row = [&](size_t r) { return previous.begin() + static_cast<ptrdiff_t>(r * columns); };
  if (s.by > 0) {
    for (size_t r = s.top; r + k <= s.bottom; ++r) std::copy(row(r + k), row(r + k + 1), row(r));
    std::fill(row(s.bottom + 1 - k), row(s.bottom + 1), unknown);
  } else {
    for (size_t r = s.bottom; r >= s.top + k; --r) std::copy(row(r - k), row(r - k + 1), row(r));
    std::fill(row(s.top), row(s.top + k), unknown);
  }
}

}  // namespace gfx::tui
