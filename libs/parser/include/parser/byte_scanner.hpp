#pragma once
// A byte-oriented scanner whose failures are `DiagramError` records. Bytes
// are not decoded: "the byte as a character" in an error is the character
// whose code equals the byte value (0xE9 shows as é).
//
//   operation        failure (expected / found / byte)
//   peek_byte        "character" / "end of input" / pos
//   expect(lit)      lit / the next bytes (as many as lit has, fewer at the
//                    end; empty when not UTF-8) or "end of input" / pos
//   slice_str        "valid range" / "start=S, end=E" / start, unless
//                    start < length, end <= length and start <= end
//   identifier       peek_byte's at the end, else "identifier" / byte / start
//   whitespace       "whitespace" / byte or "end of input" / pos
//   spaces           "space or tab" / byte or "end of input" / pos
//   integer          peek_byte's at the end before a digit; "digit" / byte /
//                    start; "valid integer" / the number as written / start
//                    when it does not fit a signed 64-bit value
//   newline          "newline" / byte or "end of input" / pos
//
// The text that expect, slice_str and rest_of_line return must be UTF-8:
// anything else is a broken invariant that stops the program ("Invalid
// utf8"); callers scan text they have checked.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

#include "parser/error.hpp"

namespace parser {

class ByteScanner {
 public:
  struct Identifier {
    std::string_view text;
    std::size_t start;
    std::size_t end;
  };
  struct Integer {
    std::int64_t value;
    std::size_t start;
    std::size_t end;
  };

  explicit ByteScanner(std::string_view bytes) noexcept : bytes_(bytes) {}

  std::size_t pos() const noexcept { return pos_; }

  std::expected<std::uint8_t, DiagramError> peek_byte() const;
  // Tab, line feed, carriage return or space at the position.
  std::expected<bool, DiagramError> at_whitespace() const;
  // False at the end of input, even for an empty `bytes`.
  bool starts_with(std::string_view bytes) const noexcept;
  std::expected<std::string_view, DiagramError> expect(std::string_view literal);
  std::expected<std::string_view, DiagramError> slice_str(std::size_t start, std::size_t end) const;
  // An ASCII letter, then ASCII letters, digits and `_`.
  std::expected<Identifier, DiagramError> identifier();
  void skip_whitespace() noexcept;
  std::expected<void, DiagramError> whitespace();
  std::expected<void, DiagramError> spaces();
  // An optional `-` and at least one ASCII digit.
  std::expected<Integer, DiagramError> integer();
  // A carriage return and line feed pair, or a line feed.
  std::expected<void, DiagramError> newline();
  // The text up to the next line feed or carriage return, trimmed of
  // White_Space; moves past a line feed or CR LF that ends the line, stops
  // before a lone carriage return.
  std::string_view rest_of_line();

 private:
  DiagramError byte_error(std::string_view expected, std::size_t at) const;

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace parser
