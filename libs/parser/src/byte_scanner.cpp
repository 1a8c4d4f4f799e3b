/*
 * Reads tokens from a byte buffer through one shared offset, pos_, which a successful read moves
 * past what it took. Failures come back as DiagramError values, and a failed read leaves pos_
 * alone, except in integer, which stays behind the sign or digits it passed. The buffer may hold
 * bytes that are not UTF-8: expect, slice_str and rest_of_line check the text they hand out, and
 * identifier needs no check because it takes ASCII only.
 */
#include "parser/byte_scanner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "parser/cursor.hpp"
#include "text/utf8.hpp"

namespace parser {

namespace {

// Narrower than the White_Space set that trim uses: vertical tab, form feed and the no-break space
// do not count here.
bool ws(unsigned char b) { return b == '\t' || b == '\n' || b == '\r' || b == ' '; }
bool digit(unsigned char b) { return b >= '0' && b <= '9'; }
bool letter(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

// Ill-formed text ends the process instead of becoming a DiagramError, so callers have no such
// case to handle.
std::string_view checked_text(std::string_view s) {
  if (!valid_utf8(s)) {
    std::fputs("Invalid utf8\n", stderr);
    std::abort();
  }
  return s;
}

}  // namespace

// At the end of input the offset is pos_ and `at` is ignored. Otherwise the byte at pos_ is shown
// as the character with that code, so 0xE9 gives "é" and the message stays valid UTF-8. The two
// places can differ: for "-a" integer passes 0 while pos_ is 1, which gives offset 0 and found
// "a".
DiagramError ByteScanner::byte_error(std::string_view expected, std::size_t at) const {
  if (pos_ >= bytes_.size()) return DiagramError(pos_, expected, "end of input");
  std::string found;
  text::append_utf8(found, static_cast<unsigned char>(bytes_[pos_]));
  return DiagramError(at, expected, found);
}

std::expected<std::uint8_t, DiagramError> ByteScanner::peek_byte() const {
  if (pos_ >= bytes_.size()) return std::unexpected(DiagramError(pos_, "character", "end of input"));
  return static_cast<std::uint8_t>(bytes_[pos_]);
}

// The end of input is an error here, not false.
std::expected<bool, DiagramError> ByteScanner::at_whitespace() const {
  const auto b = peek_byte();
  if (!b) return std::unexpected(b.error());
  return ws(*b);
}

// False at the end even for an empty literal, unlike Cursor::starts_with.
bool ByteScanner::starts_with(std::string_view bytes) const noexcept {
  return pos_ < bytes_.size() && bytes_.substr(pos_).starts_with(bytes);
}

std::expected<std::string_view, DiagramError> ByteScanner::expect(std::string_view literal) {
  if (pos_ >= bytes_.size()) return std::unexpected(DiagramError(pos_, literal, "end of input"));
  // substr clips at the end of the buffer, so a literal longer than the rest fails the comparison
  // and the error shows the few bytes left.
  const std::string_view next = bytes_.substr(pos_, literal.size());
  if (next != literal) return std::unexpected(DiagramError(pos_, literal, valid_utf8(next) ? next : ""));
  pos_ += literal.size();
  return checked_text(next);
}

std::expected<std::string_view, DiagramError> ByteScanner::slice_str(std::size_t start,
                                                                     std::size_t end) const {
  // A start equal to the length is refused even for an empty range: with "abc", (1, 1) gives ""
  // but (3, 3) fails.
  if (start >= bytes_.size() || end > bytes_.size() || end < start)
    return std::unexpected(DiagramError(start, "valid range", fmt::format("start={}, end={}", start, end)));
  return checked_text(bytes_.substr(start, end - start));
}

std::expected<ByteScanner::Identifier, DiagramError> ByteScanner::identifier() {
  const auto first = peek_byte();
  if (!first) return std::unexpected(first.error());
  const std::size_t start = pos_;
  if (!letter(*first)) return std::unexpected(byte_error("identifier", start));
  while (pos_ < bytes_.size()) {
    const auto b = static_cast<unsigned char>(bytes_[pos_]);
    if (!letter(b) && !digit(b) && b != '_') break;
    ++pos_;
  }
  return Identifier{bytes_.substr(start, pos_ - start), start, pos_};
}

void ByteScanner::skip_whitespace() noexcept {
  while (pos_ < bytes_.size() && ws(static_cast<unsigned char>(bytes_[pos_]))) ++pos_;
}

// Needs at least one white space byte, where skip_whitespace accepts none.
std::expected<void, DiagramError> ByteScanner::whitespace() {
  if (pos_ >= bytes_.size() || !ws(static_cast<unsigned char>(bytes_[pos_])))
    return std::unexpected(byte_error("whitespace", pos_));
  skip_whitespace();
  return {};
}

std::expected<void, DiagramError> ByteScanner::spaces() {
  const auto blank = [&] { return pos_ < bytes_.size() && (bytes_[pos_] == ' ' || bytes_[pos_] == '\t'); };
  if (!blank()) return std::unexpected(byte_error("space or tab", pos_));
  while (blank()) ++pos_;
  return {};
}

std::expected<ByteScanner::Integer, DiagramError> ByteScanner::integer() {
  const std::size_t start = pos_;
  if (auto b = peek_byte(); !b) return std::unexpected(b.error());
  const bool negative = bytes_[pos_] == '-';
  if (negative) {
    ++pos_;
    // A lone "-" fails here with offset 1, the end of input, not the offset of the sign.
    if (auto b = peek_byte(); !b) return std::unexpected(b.error());
  }
  if (!digit(static_cast<unsigned char>(bytes_[pos_]))) return std::unexpected(byte_error("digit", start));
  // Accumulated on the value's own side of zero, so the most negative value fits.
  std::int64_t value = 0;
  bool overflow = false;
  constexpr std::int64_t hi = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t lo = std::numeric_limits<std::int64_t>::min();
  while (pos_ < bytes_.size() && digit(static_cast<unsigned char>(bytes_[pos_]))) {
    const int d = bytes_[pos_] - '0';
    if (!overflow) {
      if (negative) {
        // Tests before multiplying, since signed overflow is undefined. With value
        // -922337203685477580, d = 8 gives the limit -922337203685477580 and passes, reaching the
        // minimum exactly; d = 9 gives -922337203685477579 and overflows.
        if (value < (lo + d) / 10)
          overflow = true;
        else
          value = value * 10 - d;
      } else {
        if (value > (hi - d) / 10)
          overflow = true;
        else
          value = value * 10 + d;
      }
    }
    // Runs on after an overflow, so the error text holds the whole number and pos_ ends behind its
    // last digit.
    ++pos_;
  }
  if (overflow)
    return std::unexpected(DiagramError(start, "valid integer", bytes_.substr(start, pos_ - start)));
  return Integer{value, start, pos_};
}

std::expected<void, DiagramError> ByteScanner::newline() {
  if (starts_with("\r\n")) {
    pos_ += 2;
    return {};
  }
  if (starts_with("\n")) {
    pos_ += 1;
    return {};
  }
  return std::unexpected(byte_error("newline", pos_));
}

std::string_view ByteScanner::rest_of_line() {
  const std::size_t start = pos_;
  // Without a terminator find_first_of returns npos, which min turns into the length.
  const std::size_t stop = std::min(bytes_.find_first_of("\r\n", start), bytes_.size());
  const std::string_view line = checked_text(bytes_.substr(start, stop - start));
  pos_ = stop;
  // A lone carriage return ends the line but is not passed, so a caller reading line after line
  // must step over it or get empty lines forever.
  if (starts_with("\r\n"))
    pos_ += 2;
  else if (starts_with("\n"))
    pos_ += 1;
  return trim(line);
}

}  // namespace parser
