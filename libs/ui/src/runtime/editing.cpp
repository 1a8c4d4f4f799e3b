/*
 * Edits the focused text input: typing, deletion, clipboard, caret moves, and the mapping from
 * points to characters. Positions count code points, not bytes; the caret and the selection anchor
 * live in the state under the input's id, and a selection is the span between them. An edit
 * decodes the current value, changes it, sets the caret and ends in commit_text, which encodes the
 * value, records it for the rest of the batch and asks the input for a message. Wrapped text is
 * handled as hard lines, split at newlines, that are then broken into visual rows.
 */
#include "ui/runtime/editing.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gfx/num.hpp"
#include "text/props.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"
#include "ui/clipboard.hpp"

namespace ui::runtime::editing {

namespace {

namespace lt = layout::text;
using gfx::input::Key;

constexpr std::string_view ellipsis = "\u2026";

bool is_word(char32_t c) noexcept { return c == '_' || ::text::is_alphanumeric(c); }
bool is_space(char32_t c) noexcept { return ::text::is_white_space(c); }
// Together with the two tests above this sorts a character into exactly one of three classes, on
// which the word moves rely.
bool is_punct(char32_t c) noexcept { return !is_word(c) && !is_space(c); }

// Control characters that typing and pasting drop.
bool is_control(char32_t c) noexcept { return c < 32 || (c >= 127 && c <= 159); }

// A code point that is no Unicode scalar value reads as U+FFFD.
char32_t scalar(char32_t c) noexcept {
  return (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? ::text::replacement : c;
}

// The wrap width of an input whose laid-out width is `w`.
float wrap_width(float w) noexcept { return gfx::num::max(w - 4.0f, 1.0f); }

// The visual rows of the hard line chars[from, to).
lt::CharRanges wrap_line(std::u32string_view chars, std::size_t from, std::size_t to, float width,
                         FontId font) {
  // The returned ranges count from `from`, so callers add the line's start to get positions in the
  // whole text.
  return lt::wrap_chars(std::span<const char32_t>(chars.data() + from, to - from), width, font);
}

// The shift rule of caret moves: with shift an anchor is set at the caret
// before the move unless there is one; without shift it is removed.
void move_caret(State& st, std::uint64_t id, std::uint64_t from, std::uint64_t to, bool shift) {
  if (shift) {
    // An existing anchor stays put: from caret 3, two moves right with shift give anchor 3 and
    // caret 5, the selection 3..5.
    st.anchors.try_emplace(id, from);
  } else {
    st.anchors.erase(id);
  }
  st.carets[id] = to;
}

// The focused input and its current value as characters.
struct Input {
  // Refers into the caller's region list, so an Input must not outlive that list.
  const hit::HitRegion& region;
  std::u32string chars;
};

std::optional<Input> current(const State& st, Regions regions, std::uint32_t top, const Edited& edited) {
  const hit::HitRegion* r = focused_input(st, regions, top);
  if (r == nullptr) return std::nullopt;
  // An edit made earlier in the same batch wins over the region's value, which dates from before
  // the batch.
  const auto it = edited.find(r->id);
  return Input{*r, ::text::decode_all(it != edited.end() ? std::string_view(it->second) : r->value)};
}

// Removes chars[from, to), puts the caret at `from` and commits.
void remove_range(State& st, Input& in, std::uint64_t from, std::uint64_t to, Edited& edited,
                  std::vector<element::MsgBox>& out) {
  // Needs from <= to <= size: a start past the end throws, and a reversed range would wrap around
  // and erase the rest.
  in.chars.erase(from, to - from);
  st.carets[in.region.id] = from;
  st.anchors.erase(in.region.id);
  commit_text(st, in.region, in.chars, edited, out);
}

// Replaces the selection (or inserts at the caret) with `text` and commits.
void replace_selection(State& st, Input& in, std::u32string_view text, Edited& edited,
                       std::vector<element::MsgBox>& out) {
  // Leaves the insertion point and no anchor. In "hello" with 1..3 selected, inserting "X" gives
  // "hXlo" with the caret at 2.
  const std::uint64_t p = delete_selection(st, in.region.id, in.chars);
  in.chars.insert(p, text);
  st.carets[in.region.id] = p + text.size();
  commit_text(st, in.region, in.chars, edited, out);
}

// Deletes the selection, else the word before the caret (Ctrl+Backspace,
// Ctrl+W). True when something was removed.
bool delete_word_before(State& st, Input& in, Edited& edited, std::vector<element::MsgBox>& out) {
  const std::uint64_t id = in.region.id;
  if (selection(st, id, in.chars.size())) {
    delete_selection(st, id, in.chars);
    commit_text(st, in.region, in.chars, edited, out);
    return true;
  }
  const std::uint64_t c = caret(st, id, in.chars.size());
  const std::uint64_t s = word_start_before(in.chars, c);
  // Happens just at position 0; further on there is at least a space, a word or punctuation to
  // remove.
  if (s == c) return false;
  remove_range(st, in, s, c, edited, out);
  return true;
}

}  // namespace

// An input without a stored caret has it at the end. A stored one is clamped, so a value that
// shrank from 10 to 4 characters reads caret 10 as 4.
std::uint64_t caret(const State& state, std::uint64_t id, std::uint64_t n) {
  const auto it = state.carets.find(id);
  return it == state.carets.end() ? n : std::min(it->second, n);
}

// Gives a range with start < end whichever way the selection was made; an anchor equal to the
// caret is no selection.
std::optional<Range> selection(const State& state, std::uint64_t id, std::uint64_t n) {
  const auto it = state.anchors.find(id);
  if (it == state.anchors.end()) return std::nullopt;
  const std::uint64_t a = std::min(it->second, n);
  const std::uint64_t c = caret(state, id, n);
  if (a == c) return std::nullopt;
  return Range{std::min(a, c), std::max(a, c)};
}

// Changes `chars` and the caret state but does not commit, so the caller must call commit_text
// afterwards. Without a selection it just returns the caret and clears the anchor.
std::uint64_t delete_selection(State& state, std::uint64_t id, std::u32string& chars) {
  std::uint64_t p = 0;
  if (const auto sel = selection(state, id, chars.size())) {
    chars.erase(sel->start, sel->end - sel->start);
    p = sel->start;
  } else {
    p = caret(state, id, chars.size());
  }
  state.anchors.erase(id);
  state.carets[id] = p;
  return p;
}

const hit::HitRegion* focused_input(const State& state, Regions regions, std::uint32_t top) {
  if (!state.focus) return nullptr;
  for (const auto& r : regions) {
    // The first live region with the focused id decides; if it is no text input, the search ends
    // without a result.
    if (r.id == *state.focus && hit::is_live(r, top)) {
      return r.kind == hit::RegionKind::TextInput ? &r : nullptr;
    }
  }
  return nullptr;
}

bool type_char(State& state, char32_t c, Regions regions, std::uint32_t top, Edited& edited,
               std::vector<element::MsgBox>& out) {
  auto in = current(state, regions, top, edited);
  if (!in) return false;
  // Reports the character as used though nothing is inserted, so the caller does not treat it as
  // unhandled.
  if (is_control(c)) return true;
  const char32_t typed = scalar(c);
  replace_selection(state, *in, std::u32string_view(&typed, 1), edited, out);
  return true;
}

// False means that the key did nothing here and may be handled elsewhere, as with Backspace at
// position 0 or Delete at the end.
bool edit_named_key(State& state, Key key, bool shift, Regions regions, std::uint32_t top, Edited& edited,
                    std::vector<element::MsgBox>& out) {
  auto in = current(state, regions, top, edited);
  if (!in) return false;
  const hit::HitRegion& r = in->region;
  const std::uint64_t id = r.id;
  const std::uint64_t n = in->chars.size();
  const std::uint64_t c = caret(state, id, n);
  const auto sel = selection(state, id, n);
  switch (key) {
    case Key::Enter: {
      // Enter is left to the caller in a single-line input, and in a multiline one that submits on
      // Enter unless shift is held.
      if (!r.multiline || (r.submit_on_enter && !shift)) return false;
      const char32_t lf = '\n';
      replace_selection(state, *in, std::u32string_view(&lf, 1), edited, out);
      return true;
    }
    case Key::Backspace:
      if (sel) {
        delete_selection(state, id, in->chars);
        commit_text(state, r, in->chars, edited, out);
        return true;
      }
      if (c == 0) return false;
      remove_range(state, *in, c - 1, c, edited, out);
      return true;
    case Key::Delete:
      if (sel) {
        delete_selection(state, id, in->chars);
        commit_text(state, r, in->chars, edited, out);
        return true;
      }
      if (c >= n) return false;
      remove_range(state, *in, c, c + 1, edited, out);
      return true;
    case Key::Up:
    case Key::Down:
      if (!r.multiline) return false;
      move_caret(state, id, c,
                 vertical_move(in->chars, c, key == Key::Up ? -1 : 1, wrap_width(r.content.x), r.font),
                 shift);
      return true;
    case Key::Left:
      // Without shift a selection collapses to its edge instead of the caret moving a step: for
      // 2..6, Left goes to 2 and Right to 6.
      if (!shift && sel) {
        state.carets[id] = sel->start;
        state.anchors.erase(id);
      } else {
        move_caret(state, id, c, c > 0 ? c - 1 : 0, shift);
      }
      return true;
    case Key::Right:
      if (!shift && sel) {
        state.carets[id] = sel->end;
        state.anchors.erase(id);
      } else {
        move_caret(state, id, c, std::min(c + 1, n), shift);
      }
      return true;
    case Key::Home:
      // Goes to the start of the hard line, not of the visual row that wrapping produced.
      move_caret(state, id, c, line_start(in->chars, c), shift);
      return true;
    case Key::End:
      move_caret(state, id, c, line_end(in->chars, c), shift);
      return true;
    default:
      return false;
  }
}

bool ctrl_shortcut(State& state, char32_t ch, Regions regions, std::uint32_t top, Edited& edited,
                   std::vector<element::MsgBox>& out) {
  auto in = current(state, regions, top, edited);
  if (!in) return false;
  const std::uint64_t id = in->region.id;
  const std::uint64_t n = in->chars.size();
  switch (ch) {
    case U'c':
    case U'x': {
      const auto sel = selection(state, id, n);
      if (!sel) return false;
      // A masked value never reaches the clipboard; a failed write is ignored.
      if (!in->region.masked) {
        (void)clipboard::set_text(
            ::text::encode_all(std::u32string_view(in->chars).substr(sel->start, sel->end - sel->start)));
      }
      // Cutting deletes the selection even when a masked value kept it from being copied.
      if (ch == U'x') {
        delete_selection(state, id, in->chars);
        commit_text(state, in->region, in->chars, edited, out);
      }
      return true;
    }
    case U'v':
      // Goes through insert_text, which applies the character filter for pasted text. The shortcut
      // counts as used even with no text to paste.
      if (auto pasted = clipboard::get_text()) insert_text(state, *pasted, regions, top, edited, out);
      return true;
    case U'a':
      // In an empty input anchor and caret are both 0, which reads as no selection.
      state.anchors[id] = 0;
      state.carets[id] = n;
      return true;
    case U'w':
      delete_word_before(state, *in, edited, out);
      return true;
    default:
      return false;
  }
}

// Sets the whole value rather than inserting. `caret_at` counts characters after newlines were
// taken out of a single-line text, and is clamped to the new length.
bool replace_text(State& state, std::uint64_t caret_at, std::string_view text, Regions regions,
                  std::uint32_t top, Edited& edited, std::vector<element::MsgBox>& out) {
  const hit::HitRegion* r = focused_input(state, regions, top);
  if (r == nullptr) return false;
  std::u32string chars = ::text::decode_all(text);
  if (!r->multiline) std::erase(chars, U'\n');
  state.carets[r->id] = std::min<std::uint64_t>(caret_at, chars.size());
  state.anchors.erase(r->id);
  commit_text(state, *r, chars, edited, out);
  return true;
}

void press_caret(State& state, const hit::HitRegion& region, gfx::Vec2 pos) {
  state.carets[region.id] = index_at_point(region, pos.x, pos.y);
  state.anchors.erase(region.id);
}

// Both ends are computed afresh from their points, so the result does not depend on earlier drag
// steps; when both hit the same index nothing is selected.
void drag_caret(State& state, const hit::HitRegion& region, gfx::Vec2 press, gfx::Vec2 pos) {
  state.anchors[region.id] = index_at_point(region, press.x, press.y);
  state.carets[region.id] = index_at_point(region, pos.x, pos.y);
}

std::uint64_t index_at_point(const hit::HitRegion& region, float x, float y) {
  // The text starts 2 units inside the region; points further left count as its first column.
  const float xr = gfx::num::max(x - region.rect.x - 2.0f, 0.0f);
  const std::u32string chars = ::text::decode_all(region.value);
  if (!region.multiline) return index_at_x(chars, region.text_window.first, xr, region.font);

  const std::uint64_t visible_row =
      gfx::num::sat_cast<std::uint64_t>(std::floor(gfx::num::max(y - region.rect.y - 1.0f, 0.0f)));
  // Saturates instead of wrapping around, so a huge row number ends up below the text and not near
  // its top.
  const std::uint64_t row = visible_row > UINT64_MAX - region.text_window.second
                                ? UINT64_MAX
                                : visible_row + region.text_window.second;
  const float width = wrap_width(region.content.x);
  std::uint64_t rows_before = 0;
  // The condition includes the size itself, so an empty value and the empty line after a final
  // newline are visited too.
  for (std::size_t ls = 0; ls <= chars.size();) {
    const std::size_t le = line_end(chars, ls);
    const lt::CharRanges rows = wrap_line(chars, ls, le, width, region.font);
    // The subtraction cannot wrap: a line is passed just when the remaining row number is at least
    // its row count. For "ab\ncd" and row 1 the first line takes one row, and the search goes on
    // from index 3 with 0 rows left.
    if (row - rows_before < rows->size()) {
      const lt::CharRange& rr = (*rows)[row - rows_before];
      const auto line = std::u32string_view(chars).substr(ls + rr.start, rr.end - rr.start);
      return ls + rr.start + index_at_x(line, 0, xr, region.font);
    }
    rows_before += rows->size();
    ls = le + 1;
  }
  // A point below the last row selects the end of the text.
  return chars.size();
}

// Finds the caret index for a distance x, where a character's left half means before it and its
// right half after it. If `first` is above 0, an ellipsis stands in place of that character. With
// widths of 1 and first = 5, x = 0.2 gives 5, x = 1.2 gives 6 and x = 1.7 gives 7.
std::uint64_t index_at_x(std::u32string_view chars, std::uint64_t first, float x, FontId font) {
  const std::uint64_t n = chars.size();
  std::uint64_t i = std::min(first, n);
  if (std::isnan(x)) x = 0;
  if (i > 0) {
    const float w = lt::text_width(ellipsis, font);
    if (x < w) return i;
    x -= w;
    // Steps over the character the ellipsis covers. With first equal to n the loop is skipped and
    // n is returned.
    ++i;
  }
  float sum = 0;
  for (; i < n; ++i) {
    const float cw = lt::char_width(chars[i], font);
    if (sum + cw * 0.5f > x) return i;
    sum += cw;
  }
  return n;
}

std::uint64_t line_start(std::u32string_view chars, std::uint64_t p) {
  p = std::min<std::uint64_t>(p, chars.size());
  // Searches before p alone, so a caret standing on a newline belongs to the line it ends: in
  // "ab\ncd", 2 gives 0 and 3 gives 3.
  const std::size_t lf = chars.substr(0, p).rfind(U'\n');
  return lf == std::u32string_view::npos ? 0 : lf + 1;
}

std::uint64_t line_end(std::u32string_view chars, std::uint64_t p) {
  p = std::min<std::uint64_t>(p, chars.size());
  // A caret already on a newline stays where it is, as that is the end of its line.
  const std::size_t lf = chars.find(U'\n', p);
  return lf == std::u32string_view::npos ? chars.size() : lf;
}

LineColumn line_and_column(std::u32string_view chars, std::uint64_t p) {
  p = std::min<std::uint64_t>(p, chars.size());
  const auto before = chars.substr(0, p);
  const auto lines = static_cast<std::uint64_t>(std::count(before.begin(), before.end(), U'\n'));
  return {lines, p - line_start(chars, p)};
}

// Skips spaces, then one run of word characters or of punctuation: in "foo  bar " position 9 leads
// to 5. Newlines are white space and are crossed as well.
std::uint64_t word_start_before(std::u32string_view chars, std::uint64_t p) {
  p = std::min<std::uint64_t>(p, chars.size());
  while (p > 0 && is_space(chars[p - 1])) --p;
  if (p == 0) return 0;
  const auto same = is_word(chars[p - 1]) ? is_word : is_punct;
  while (p > 0 && same(chars[p - 1])) --p;
  return p;
}

// The mirror image: in "foo  bar" position 3 skips both spaces and ends at 8.
std::uint64_t word_end_after(std::u32string_view chars, std::uint64_t p) {
  const std::uint64_t n = chars.size();
  if (p >= n) return n;
  while (p < n && is_space(chars[p])) ++p;
  if (p == n) return n;
  const auto same = is_word(chars[p]) ? is_word : is_punct;
  while (p < n && same(chars[p])) ++p;
  return p;
}

std::uint64_t vertical_move(std::u32string_view chars, std::uint64_t caret_at, int step, float width,
                            FontId font) {
  const std::uint64_t n = chars.size();
  const std::uint64_t c0 = std::min(caret_at, n);
  const std::uint64_t ls = line_start(chars, c0);
  const std::uint64_t le = line_end(chars, c0);
  const std::uint64_t c = c0 - ls;
  const lt::CharRanges rows = wrap_line(chars, ls, le, width, font);
  // Relies on at least one row even for an empty line. The last row serves when no range contains
  // the caret.
  std::size_t m = rows->size() - 1;
  for (std::size_t k = 0; k < rows->size(); ++k) {
    // The end is inclusive and the first match wins, so a caret at a wrap point belongs to the
    // upper row: with rows 0..4 and 4..8, column 4 is in the first.
    if ((*rows)[k].start <= c && c <= (*rows)[k].end) {
      m = k;
      break;
    }
  }
  const std::uint64_t in_row = c - std::min<std::uint64_t>((*rows)[m].start, c);
  // A row shorter than the wanted column puts the caret at its end.
  const auto land = [](std::uint64_t line, const lt::CharRange& r, std::uint64_t column) {
    return line + r.start + std::min<std::uint64_t>(r.end - r.start, column);
  };
  if (step < 0) {
    if (m > 0) return land(ls, (*rows)[m - 1], in_row);
    if (ls == 0) return c0;
    // Index ls - 1 is the newline that ends the previous line. In "abcd\nef" with the caret at 7,
    // ls is 5 and the column 2, so moving up lands on 2.
    const std::uint64_t pls = line_start(chars, ls - 1);
    const lt::CharRanges prev = wrap_line(chars, pls, ls - 1, width, font);
    return land(pls, prev->back(), c);
  }
  if (m + 1 < rows->size()) return land(ls, (*rows)[m + 1], in_row);
  // On the last row of the last line the caret stays where it is.
  if (le >= n) return c0;
  const std::uint64_t nls = le + 1;
  const lt::CharRanges next = wrap_line(chars, nls, line_end(chars, nls), width, font);
  return land(nls, next->front(), c);
}

// Wraps with the same width and the same loop as index_at_point, so row numbers agree between the
// two; a final newline adds the rows of an empty line.
std::uint64_t wrapped_row_count(std::string_view value, float width, FontId font) {
  const std::u32string chars = ::text::decode_all(value);
  const float w = wrap_width(width);
  std::uint64_t rows = 0;
  for (std::size_t ls = 0; ls <= chars.size();) {
    const std::size_t le = line_end(chars, ls);
    rows += wrap_line(chars, ls, le, w, font)->size();
    ls = le + 1;
  }
  return rows;
}

}  // namespace ui::runtime::editing

namespace ui::runtime {

void commit_text(State& state, const hit::HitRegion& region, std::u32string_view chars, Edited& edited,
                 std::vector<element::MsgBox>& out) {
  std::string value = ::text::encode_all(chars);
  // Stored before the callback because the value is moved into it. An input without a callback
  // still keeps its edit here but sends no message.
  edited.insert_or_assign(region.id, value);
  state.text_values.insert_or_assign(region.id, value);
  if (!region.on_change) return;
  // The callback may return an empty box, which is not queued.
  if (element::MsgBox m = region.on_change(std::move(value))) out.push_back(std::move(m));
}

void insert_text(State& state, std::string_view text, Regions regions, std::uint32_t top, Edited& edited,
                 std::vector<element::MsgBox>& out) {
  auto in = editing::current(state, regions, top, edited);
  if (!in) return;
  std::u32string kept = ::text::decode_all(text);
  // Newlines stay in a multiline input, while tabs and carriage returns go: "a\r\nb" becomes
  // "a\nb" there and "ab" in a single-line input.
  std::erase_if(kept, [multiline = in->region.multiline](char32_t c) {
    return c == U'\n' ? !multiline : editing::is_control(c);
  });
  // With nothing left to insert, the selection is kept and no change is reported.
  if (kept.empty()) return;
  editing::replace_selection(state, *in, kept, edited, out);
}

// The word-wise counterpart of edit_named_key. Its four keys count as used whenever an input has
// focus, even if nothing was deleted or moved.
bool edit_key(State& state, gfx::input::Key key, bool shift, Regions regions, std::uint32_t top,
              Edited& edited, std::vector<element::MsgBox>& out) {
  using gfx::input::Key;
  auto in = editing::current(state, regions, top, edited);
  if (!in) return false;
  const std::uint64_t id = in->region.id;
  const std::uint64_t n = in->chars.size();
  const std::uint64_t c = editing::caret(state, id, n);
  switch (key) {
    case Key::Backspace:
      editing::delete_word_before(state, *in, edited, out);
      return true;
    case Key::Delete:
      if (editing::selection(state, id, n)) {
        editing::delete_selection(state, id, in->chars);
        commit_text(state, in->region, in->chars, edited, out);
      } else if (const std::uint64_t e = editing::word_end_after(in->chars, c); e != c) {
        // Without a selection this removes up to the end of the next word: in "foo  bar" with the
        // caret at 3, "foo" remains.
        editing::remove_range(state, *in, c, e, edited, out);
      }
      return true;
    case Key::Left:
      // Starts from the caret even when there is a selection, which is dropped unless shift is
      // held.
      editing::move_caret(state, id, c, editing::word_start_before(in->chars, c), shift);
      return true;
    case Key::Right:
      editing::move_caret(state, id, c, editing::word_end_after(in->chars, c), shift);
      return true;
    default:
      return false;
  }
}

}  // namespace ui::runtime
