#include "ui/layout/text.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include "gfx/font/font.hpp"
#include "layout/text_cache.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"
#include "ui/hash.hpp"

namespace ui {

namespace {
std::atomic<bool> g_terminal{false};
thread_local bool t_cell_frame = false;
}  // namespace

void set_terminal_mode() noexcept { g_terminal.store(true, std::memory_order_release); }
bool terminal_mode() noexcept { return g_terminal.load(std::memory_order_acquire); }
bool all_fonts_in_cells() noexcept { return t_cell_frame || terminal_mode(); }

CellMeasuring::CellMeasuring(bool on) noexcept : previous_(t_cell_frame) { t_cell_frame = on; }
CellMeasuring::~CellMeasuring() { t_cell_frame = previous_; }

}  // namespace ui

namespace ui::layout::text {

namespace {

constexpr float min_scale = 1.1920929e-7f;  // 2^-23
constexpr char ellipsis[] = "\u2026";

// What a cached value holds beyond its slot, about: the shared record and
// the heap blocks of its list (and of its lines).
struct HeldBytes {
  std::size_t operator()(float) const { return 0; }
  template <class T>
  std::size_t operator()(const Rc<std::vector<T>>& v) const {
    return sizeof(std::vector<T>) + 16 + v->capacity() * sizeof(T);
  }
  std::size_t operator()(const Lines& v) const {
    std::size_t n = sizeof(std::vector<std::string>) + 16 + v->capacity() * sizeof(std::string);
    for (const std::string& s : *v) {
      if (s.capacity() > 15) n += s.capacity() + 1;  // beyond the inline buffer
    }
    return n;
  }
};

template <class V>
struct TextCache : detail::TextCache<V, HeldBytes> {
  TextCache() : detail::TextCache<V, HeldBytes>(text_cache_limit, text_cache_window, text_cache_bytes) {}
};

struct Caches {
  // What the cached values were measured under: every font in cells or
  // not, and the number of registered faces. A change drops everything.
  bool terminal = false;
  std::size_t fonts = 0;
  TextCache<float> text_widths;
  TextCache<float> char_widths;
  TextCache<PrefixWidths> prefixes;
  TextCache<CharRanges> wrapped_chars;
  TextCache<Lines> wrapped_texts;

  void clear() noexcept {
    text_widths.clear();
    char_widths.clear();
    prefixes.clear();
    wrapped_chars.clear();
    wrapped_texts.clear();
  }
};

Caches& caches() {
  thread_local Caches c;
  const bool terminal = ui::all_fonts_in_cells();
  const std::size_t fonts = gfx::font::registered_font_count();
  if (c.terminal != terminal || c.fonts != fonts) {
    c.clear();
    c.terminal = terminal;
    c.fonts = fonts;
  }
  return c;
}

// ---- Cell measuring ----

std::size_t fit_prefix_cells(std::string_view text, double width) {
  const double limit = std::floor(std::fmax(width, 0.0));
  double sum = 0;
  ::text::CellWidths widths;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    sum += widths.next(::text::next(text, next)).cells;
    if (sum > limit) break;
    i = next;
  }
  return i;
}

// ---- Pixel measuring ----

std::vector<PrefixWidth> compute_prefix_widths(std::string_view text, FontId font) {
  std::vector<PrefixWidth> out;
  out.reserve(text.size());
  float sum = 0;
  if (cell_measuring(font)) {
    ::text::CellWidths widths;
    for (std::size_t i = 0; i < text.size();) {
      sum += static_cast<float>(widths.next(::text::next(text, i)).cells);
      out.push_back(PrefixWidth{static_cast<std::uint32_t>(i), sum});
    }
    return out;
  }
  for (std::size_t i = 0; i < text.size();) {
    sum += char_width(::text::next(text, i), font);
    out.push_back(PrefixWidth{static_cast<std::uint32_t>(i), sum});
  }
  return out;
}

std::size_t fit_prefix_pixels(std::string_view text, float width, FontId font) {
  const float limit = width + 0.001f;
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
    float sum = 0;
    std::size_t i = 0;
    while (i < text.size()) {
      std::size_t next = i;
      sum += char_width(::text::next(text, next), font);
      if (!(sum <= limit)) break;
      i = next;
    }
    return i;
  }
  const PrefixWidths prefix = prefix_widths(text, font);
  const std::vector<PrefixWidth>& v = *prefix;
  // k = the number of characters whose running width is within the limit.
  std::size_t lo = 0;
  std::size_t hi = v.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (v[mid].width <= limit) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == v.size()) return text.size();
  return lo == 0 ? 0 : v[lo - 1].byte_end;
}

// ---- Word wrap ----

// Widths and limits of one wrap: whole cells as doubles, or advances as
// floats. `fit` is fit_prefix over character widths (the room it is given
// is the width argument of fit_prefix).
struct CellRules {
  using W = double;
  W limit;
  W space = 1;
  float width;
  explicit CellRules(float w) : limit(std::floor(static_cast<double>(w))), width(w) {}
  // The cells each character of a run adds, by the one width rule.
  static void char_widths(std::string_view text, std::vector<float>& out) {
    ::text::CellWidths widths;
    for (std::size_t i = 0; i < text.size();)
      out.push_back(static_cast<float>(widths.next(::text::next(text, i)).cells));
  }
  static W total(double sum) { return sum; }
  W whole_room() const { return width; }
  W rest_room(W line) const { return limit - line; }
  static std::size_t fit(std::span<const float> widths, W room) {
    const double lim = std::floor(std::fmax(room, 0.0));
    double sum = 0;
    std::size_t k = 0;
    for (; k < widths.size(); ++k) {
      sum += widths[k];
      if (sum > lim) break;
    }
    return k;
  }
};

struct PixelRules {
  using W = float;
  W limit;
  W space;
  float width;
  FontId font;
  PixelRules(float w, FontId f)
      : limit(w + 0.001f), space(gfx::font::char_width(U' ', f)), width(w), font(f) {}
  void char_widths(std::string_view text, std::vector<float>& out) const {
    for (std::size_t i = 0; i < text.size();)
      out.push_back(gfx::font::char_width(::text::next(text, i), font));
  }
  // text_width sums in a double, exact for advances, and rounds once.
  static W total(double sum) { return static_cast<float>(sum); }
  W whole_room() const { return width; }
  W rest_room(W line) const { return width - line; }
  // The running widths are float sums from the start, as in prefix_widths.
  static std::size_t fit(std::span<const float> widths, W room) {
    const float lim = room + 0.001f;
    float sum = 0;
    std::size_t k = 0;
    for (; k < widths.size(); ++k) {
      sum += widths[k];
      if (!(sum <= lim)) break;
    }
    return k;
  }
};

// A run of a paragraph (its indent or a word), measured once: one width per
// character, in a table the caller lends. Lines are cut from the front; the
// width of what is left is the run's total less what the cuts took, and a
// fit scans only the characters of the line it fills. This keeps wrapping
// linear in the text however long a word is.
template <class R>
class Run {
 public:
  Run(std::string_view text, const R& r, std::vector<float>& widths) : rest_(text), widths_(widths) {
    widths_.clear();
    r.char_widths(text, widths_);
    for (const float w : widths_) left_ += w;
  }

  [[nodiscard]] std::string_view rest() const { return rest_; }
  [[nodiscard]] typename R::W width() const { return R::total(left_); }

  // Byte length of the longest prefix of the rest that fits `room`
  // (fit_prefix of the rest), and its character count.
  struct Cut {
    std::size_t bytes = 0;
    std::size_t chars = 0;
  };
  [[nodiscard]] Cut fit(typename R::W room) const {
    const std::span<const float> left(widths_.data() + first_, widths_.size() - first_);
    const std::size_t k = R::fit(left, room);
    if (k == left.size()) return {rest_.size(), k};
    std::size_t bytes = 0;
    for (std::size_t n = 0; n < k; ++n) ::text::next(rest_, bytes);
    return {bytes, k};
  }

  void take(Cut cut) {
    for (std::size_t n = 0; n < cut.chars; ++n) left_ -= widths_[first_ + n];
    first_ += cut.chars;
    rest_.remove_prefix(cut.bytes);
  }

 private:
  std::string_view rest_;
  std::vector<float>& widths_;
  std::size_t first_ = 0;  // the table index of rest_'s first character
  double left_ = 0;        // the width of rest_
};

template <class R>
void wrap_paragraph(std::string_view para, const R& r, std::vector<float>& widths,
                    std::vector<std::string>& out) {
  using W = typename R::W;
  std::size_t n_indent = 0;
  while (n_indent < para.size() && para[n_indent] == ' ') ++n_indent;
  Run<R> indent(para.substr(0, n_indent), r, widths);
  W indent_w = indent.width();
  while (indent_w > r.limit) {
    // A space never fits only with a face whose space is wider than the
    // line; then each space goes on a line of its own.
    auto cut = indent.fit(r.whole_room());
    if (cut.chars == 0) cut = {1, 1};
    out.emplace_back(indent.rest().substr(0, cut.bytes));
    indent.take(cut);
    indent_w = indent.width();
  }
  std::string line(indent.rest());
  W line_w = indent_w;
  if (n_indent == para.size()) {
    out.push_back(std::move(line));
    return;
  }

  const std::string_view rest = para.substr(n_indent);
  bool first = true;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t space = rest.find(' ', pos);
    Run<R> word(space == std::string_view::npos ? rest.substr(pos) : rest.substr(pos, space - pos), r,
                widths);
    W word_w = word.width();
    const W sep = first ? W{0} : r.space;
    if (!line.empty() && sep + line_w + word_w > r.limit) {
      out.push_back(std::move(line));
      line.clear();
      line_w = 0;
    } else if (!line.empty() && !first) {
      line.push_back(' ');
      line_w += r.space;
    }
    while (line_w + word_w > r.limit) {
      const auto cut = word.fit(r.rest_room(line_w));
      if (cut.bytes == 0) break;  // not one character fits: the word overflows
      line.append(word.rest().substr(0, cut.bytes));
      out.push_back(std::move(line));
      line.clear();
      line_w = 0;
      word.take(cut);
      word_w = word.width();
    }
    line.append(word.rest());
    line_w += word_w;
    first = false;
    if (space == std::string_view::npos) break;
    pos = space + 1;
  }
  out.push_back(std::move(line));
}

template <class R>
std::vector<std::string> wrap_text(std::string_view text, const R& r) {
  std::vector<std::string> out;
  std::vector<float> widths;  // the character widths of the run being wrapped
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      wrap_paragraph(text.substr(start), r, widths, out);
      break;
    }
    wrap_paragraph(text.substr(start, lf - start), r, widths, out);
    start = lf + 1;
  }
  return out;
}

std::vector<CharRange> compute_wrap_chars(std::span<const char32_t> chars, float width, FontId font) {
  const float limit = std::fmax(width, 1.0f) + 0.001f;
  const float space_w = char_width(U' ', font);
  const std::size_t n = chars.size();
  std::vector<CharRange> out;
  std::size_t line_start = 0;
  float line_w = 0;
  std::size_t pos = 0;
  for (;;) {
    std::size_t end = pos;
    float word_w = 0;
    while (end < n && chars[end] != U' ') word_w += char_width(chars[end++], font);
    if (pos > line_start) {
      if (space_w + line_w + word_w > limit) {
        out.push_back({line_start, pos - 1});
        line_start = pos;
        line_w = 0;
      } else {
        line_w += space_w;
      }
    }
    std::size_t i = pos;
    while (line_w + word_w > limit) {
      std::size_t j = i;
      float taken = 0;
      while (j < end) {
        const float w = char_width(chars[j], font);
        if (!(line_w + w <= limit)) break;
        line_w += w;
        taken += w;
        ++j;
      }
      if (j == i) break;  // not one character fits: the rest stays
      out.push_back({line_start, j});
      line_start = j;
      line_w = 0;
      word_w -= taken;
      i = j;
    }
    line_w += word_w;
    if (end >= n) break;
    pos = end + 1;
  }
  out.push_back({line_start, n});
  return out;
}

}  // namespace

std::uint64_t text_key(std::string_view text, float size, FontId font) noexcept {
  hash::SipHasher13 h;
  h.write_str(text);
  h.write_f32(size);
  h.write_u16(font);
  return h.finish();
}

std::uint64_t chars_key(std::span<const char32_t> chars, float width, FontId font) noexcept {
  hash::SipHasher13 h;
  h.write_u64(chars.size());
  for (const char32_t c : chars) h.write_u32(static_cast<std::uint32_t>(c));
  h.write_f32(width);
  h.write_u16(font);
  return h.finish();
}

bool cell_measuring(FontId font) noexcept { return font == 0 || ui::all_fonts_in_cells(); }

float text_width(std::string_view text, FontId font) {
  if (cell_measuring(font)) return static_cast<float>(gfx::font::str_cell_width(text));
  return caches().text_widths.get(text_key(text, 0.0f, font),
                                  [&] { return gfx::font::text_width(text, font); });
}

float char_width(char32_t c, FontId font) {
  if (cell_measuring(font)) return static_cast<float>(gfx::font::cell_width(c));
  hash::SipHasher13 h;
  h.write_u32(static_cast<std::uint32_t>(c));
  h.write_u16(font);
  return caches().char_widths.get(h.finish(), [&] { return gfx::font::char_width(c, font); });
}

std::size_t rows_in(float height) noexcept {
  const float rows = std::floor(height + 0.001f);
  if (!(rows >= 1.0f)) return 1;
  if (rows >= 4294967296.0f) return all_rows;
  return static_cast<std::size_t>(rows);
}

TextSize measure(std::string_view text, FontId font, float scale, std::size_t rows) {
  float widest = 0;
  std::size_t lines = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = lines + 1 < rows ? text.find('\n', start) : std::string_view::npos;
    const std::string_view line =
        lf == std::string_view::npos ? text.substr(start) : text.substr(start, lf - start);
    widest = std::fmax(widest, text_width(line, font));
    ++lines;
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return {scale * widest, lines};
}

std::size_t fit_prefix(std::string_view text, float width, FontId font) {
  if (cell_measuring(font)) return fit_prefix_cells(text, width);
  return fit_prefix_pixels(text, width, font);
}

PrefixWidths prefix_widths(std::string_view text, FontId font) {
  if (cell_measuring(font)) return PrefixWidths::make(compute_prefix_widths(text, font));
  return caches().prefixes.get(text_key(text, 0.0f, font),
                               [&] { return PrefixWidths::make(compute_prefix_widths(text, font)); });
}

Lines wrap(std::string_view text, float width, FontId font) {
  const float w = std::fmax(width, 1.0f);
  return caches().wrapped_texts.get(text_key(text, w, font), [&] {
    if (cell_measuring(font)) return Lines::make(wrap_text(text, CellRules(w)));
    return Lines::make(wrap_text(text, PixelRules(w, font)));
  });
}

CharRanges wrap_chars(std::span<const char32_t> chars, float width, FontId font) {
  return caches().wrapped_chars.get(chars_key(chars, width, font),
                                    [&] { return CharRanges::make(compute_wrap_chars(chars, width, font)); });
}

ResolvedFont bold_font(FontId font, bool bold) {
  if (!bold) return {font, false};
  if (ui::all_fonts_in_cells()) return {font, true};
  if (auto v = gfx::font::bold_variant(font)) return {*v, false};
  return {font, true};
}

ResolvedFont italic_font(FontId font, bool italic) {
  if (!italic) return {font, false};
  if (ui::all_fonts_in_cells()) return {font, true};
  if (auto v = gfx::font::italic_variant(font)) return {*v, false};
  return {font, true};
}

ClippedRun clip_run(std::string_view text, float x, float left, float right, FontId font, float scale) {
  const float tw = text_width(text, font) * scale;
  if (x >= right || x + tw <= left) return {std::string_view(), x};
  const float k = std::fmax(scale, min_scale);
  const float o = std::fmax(0.0f, left - x) / k;
  std::size_t p = fit_prefix(text, o, font);
  if (p < text.size() && text_width(text.substr(0, p), font) < o) ::text::next(text, p);
  const float nx = x + scale * text_width(text.substr(0, p), font);
  const std::string_view rest = text.substr(p);
  const std::size_t q = fit_prefix(rest, (right - nx) / k, font);
  return {rest.substr(0, q), nx};
}

std::string ellipsize(std::string_view text, gfx::Rect text_rect, gfx::Rect clip_rect, FontId font,
                      float scale) {
  const float overlap =
      std::fmin(text_rect.x + text_rect.w, clip_rect.x + clip_rect.w) - std::fmax(text_rect.x, clip_rect.x);
  const float e = std::fmax(overlap, 0.0f) / std::fmax(scale, min_scale);
  if (text_width(text, font) <= e + 0.001f) return std::string(text);
  const float m = text_width(ellipsis, font);
  if (e < 1.0f + m) return std::string(text.substr(0, fit_prefix(text, e, font)));
  std::string out(text.substr(0, fit_prefix(text, e - m, font)));
  out += ellipsis;
  return out;
}

std::string keep_end(std::string_view text, float width, std::size_t rows, FontId font) {
  rows = std::max<std::size_t>(rows, 1);
  const auto fits = [&](std::string_view t) { return wrap(t, width, font)->size() <= rows; };
  if (fits(text)) return std::string(text);
  const auto kept = [&](std::size_t at) {
    std::string out(ellipsis);
    out += text.substr(at);
    return out;
  };
  // The end is looked for in a tail of the text that doubles until its
  // first cut does not fit, so that a long text costs what its end does.
  // A tail starts at an ASCII character, which always starts a cluster, or
  // at the text's start.
  for (std::size_t tail = 64;; tail *= 2) {
    std::size_t from = text.size() > tail ? text.size() - tail : 0;
    while (from > 0 && static_cast<unsigned char>(text[from]) >= 0x80) --from;
    // Where the kept end may start: a character that starts a cluster and
    // is no white space, past the text's first; the end past the last cut
    // is none, which fits.
    std::vector<std::size_t> cuts;
    ::text::CellWidths widths;
    for (std::size_t i = from; i < text.size();) {
      const std::size_t at = i;
      const char32_t c = ::text::next(text, i);
      if (!widths.next(c).joins && !::text::is_white_space(c) && at > 0) cuts.push_back(at);
    }
    cuts.push_back(text.size());
    if (from > 0 && fits(kept(cuts.front()))) continue;
    // The first cut whose end fits.
    std::size_t lo = 0;
    std::size_t hi = cuts.size() - 1;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (fits(kept(cuts[mid]))) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return kept(cuts[hi]);
  }
}

CacheSizes cache_sizes() {
  Caches& c = caches();
  return {c.text_widths.size(), c.char_widths.size(), c.prefixes.size(), c.wrapped_chars.size(),
          c.wrapped_texts.size()};
}

CacheSizes cache_bytes() {
  Caches& c = caches();
  return {c.text_widths.bytes(), c.char_widths.bytes(), c.prefixes.bytes(), c.wrapped_chars.bytes(),
          c.wrapped_texts.bytes()};
}

bool text_width_cached(std::uint64_t key) { return caches().text_widths.contains(key); }

}  // namespace ui::layout::text
