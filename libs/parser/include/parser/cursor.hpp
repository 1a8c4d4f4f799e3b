#pragma once
// A text cursor over one piece of UTF-8 text (a line of a source or part of
// one). It walks by byte position, always on a character boundary, and
// remembers where its text starts in the whole source (`base`) so callers can
// report absolute byte offsets (`offset()`).
//
// The cursor owns and allocates nothing. It never fails: at the end `peek`
// and `bump` give `end_marker`, and a test that does not match leaves the
// position where it was. Letter and digit tests are ASCII only; an
// identifier is an ASCII letter or `_` followed by ASCII letters, digits, `_`
// and `-`, so a name written directly before an arrow takes its dash.
// Ill-formed bytes (callers pass checked text) read as U+FFFD, one
// maximal ill-formed run at a time.
//
// `subslice` with a sub text that starts before its parent's text is a broken
// invariant and stops the program.

#include <cstddef>
#include <optional>
#include <string_view>

namespace parser {

// The value of `peek` and `bump` at the end: no Unicode scalar value.
inline constexpr char32_t end_marker = 0xFFFFFFFF;

// The Unicode White_Space property.
bool is_white_space(char32_t c) noexcept;
// `s` without White_Space characters at either end, at the start, or at the end.
std::string_view trim(std::string_view s) noexcept;
std::string_view trim_end(std::string_view s) noexcept;
// Whether `s` is well-formed UTF-8.
bool valid_utf8(std::string_view s) noexcept;

class Cursor {
 public:
  explicit Cursor(std::string_view text, std::size_t base = 0) noexcept : text_(text), base_(base) {}

  // A cursor over `sub`, a view into `parent_text` whose first byte lies at
  // `parent_base` in the whole source.
  static Cursor subslice(std::string_view parent_text, std::size_t parent_base, std::string_view sub);

  std::string_view text() const noexcept { return text_; }
  std::size_t pos() const noexcept { return pos_; }
  std::size_t base() const noexcept { return base_; }
  // The absolute offset of the position: base + pos.
  std::size_t offset() const noexcept { return base_ + pos_; }
  bool at_end() const noexcept { return pos_ == text_.size(); }
  // Moves back to a position the cursor produced earlier.
  void reset(std::size_t pos) noexcept { pos_ = pos; }

  char32_t peek() const noexcept;
  char32_t bump() noexcept;
  // The character at the position when it is an ASCII letter or `_`
  // (advancing over it), else `end_marker` without moving.
  char32_t eat_ident_start() noexcept;
  // The longest run of ASCII letters, digits, `_` and `-` at the position.
  std::string_view eat_ident_rest() noexcept;
  // Whether the text at the position begins with `literal`, byte for byte;
  // `eat` advances over it when it does.
  bool eat(std::string_view literal) noexcept;
  bool starts_with(std::string_view literal) const noexcept;
  // Moves over spaces and tabs only.
  void skip_spaces() noexcept;
  std::string_view rest() const noexcept { return text_.substr(pos_); }
  std::string_view slice(std::size_t start, std::size_t end) const noexcept {
    return text_.substr(start, end - start);
  }
  // After skip_spaces, the longest run of non-White_Space characters; none
  // when that run is empty.
  std::optional<std::string_view> word() noexcept;
  // Whether the rest holds only White_Space characters (or nothing).
  bool rest_is_blank() const noexcept;

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t base_ = 0;
};

}  // namespace parser
