/*
 * Reads JSON values one at a time from a byte range by moving a single cursor, cur_, towards end_.
 * Containers are read as begin_array or begin_object, then next_element or next_key and colon
 * until Next::End, then end_array or end_object, which takes the closing bracket. A failure goes
 * through fail_at, which keeps the first one, so callers just hand false or Next::Error upwards. A
 * value of the wrong type is read to its end first, so that the message can describe it. Strings
 * come back as views into the input, or into the shared scratch_ buffer once they hold an escape.
 */
#include "json/reader.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "json/text.hpp"
#include "text/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

namespace {

inline int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The string as found-value descriptions show it: between quotation marks,
// with `"` `\` tab, CR, LF and NUL escaped and other controls as \u{hex}.
void append_debug_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    uint32_t control = 0x100;  // none
    if (c == 0xC2 && i + 1 < s.size()) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      if (c1 >= 0x80 && c1 <= 0x9F) control = c1;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) control = c;
    if (control == 0x100) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out += "\\u{";
    if (control >= 16) out.push_back(hex[control >> 4]);
    out.push_back(hex[control & 15]);
    out.push_back('}');
    if (control >= 0x80) ++i;  // two-byte form
  }
  out.push_back('"');
}

// Found strings are quoted up to this many characters, then cut.
constexpr size_t described_chars = 100;

// The byte length of the first `described_chars` characters of a decoded
// string: a character begins at every byte that is not a continuation byte.
size_t described_prefix(std::string_view s) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // The count is compared before it is raised, so the return happens at the start of character
    // 101; exactly 100 characters give the full size.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == described_chars) return i;
  }
  return s.size();
}

}  // namespace

std::string Number::describe() const {
  std::string s;
  switch (kind) {
    case Kind::Unsigned:
      s = "integer `" + std::to_string(u);
      break;
    case Kind::Signed:
      s = "integer `" + std::to_string(i);
      break;
    case Kind::Float:
      s = "floating point `";
      append_double(s, f);
      break;
  }
  s.push_back('`');
  return s;
}

// ---------------------------------------------------------------- failures

Error Reader::error_at(std::string message, size_t offset) const {
  const std::string_view before(begin_, offset);
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return Error{std::move(message), line, offset - line_start};
}

Error Reader::error_here(std::string message) const { return error_at(std::move(message), offset()); }

// Keeps the first failure and drops later ones, so an outer level cannot overwrite the cause found
// deeper down. The result is false in both cases, which lets callers return the call directly.
bool Reader::fail_at(std::string message, size_t offset) {
  if (!failed_) {
    failed_ = true;
    error_ = error_at(std::move(message), offset);
  }
  return false;
}

bool Reader::fail_here(std::string message) { return fail_at(std::move(message), offset()); }
// For use once the offending byte has been consumed: the offset then already equals its one-based
// place.
bool Reader::fail(Code code) { return fail_at(std::string(message_of(code)), offset()); }
// For use while the offending byte is still unread: the offset is moved one past it so that it
// gets the same column as with fail. At the end there is no such byte and the offset stays.
bool Reader::fail_peek(Code code) {
  return fail_at(std::string(message_of(code)), cur_ == end_ ? offset() : offset() + 1);
}

bool Reader::fail_with(Error error) {
  if (!failed_) {
    failed_ = true;
    error_ = error.line == 0 ? error_here(std::move(error.message)) : std::move(error);
  }
  return false;
}

// ---------------------------------------------------------------- scalars

Kind Reader::peek_kind() {
  switch (peek()) {
    case -1:
      return Kind::End;
    case 'n':
      return Kind::Null;
    case 't':
    case 'f':
      return Kind::Bool;
    case '"':
      return Kind::String;
    case '[':
      return Kind::Array;
    case '{':
      return Kind::Object;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return Kind::Number;
    default:
      return Kind::Invalid;
  }
}

// Matches the rest of a literal after its first letter. The mismatching byte is consumed before
// the test, so nux fails at column 3, while nu is an end of input.
bool Reader::parse_ident(const char* rest) {
  for (; *rest; ++rest) {
    if (cur_ == end_) return fail(Code::EofWhileParsingValue);
    if (*cur_++ != *rest) return fail(Code::ExpectedIdent);
  }
  return true;
}

bool Reader::read_null() {
  const int c = peek();
  if (c < 0) return fail_peek(Code::EofWhileParsingValue);
  if (c != 'n') return invalid_type("unit");
  ++cur_;
  return parse_ident("ull");
}

bool Reader::read_bool_slow(bool& out) {
  const int c = peek();
  if (c == 't') {
    ++cur_;
    out = true;
    return parse_ident("rue");
  }
  if (c == 'f') {
    ++cur_;
    out = false;
    return parse_ident("alse");
  }
  if (c < 0) return fail_peek(Code::EofWhileParsingValue);
  return invalid_type("a boolean");
}

// An integer keeps its exact form where 64 bits allow it; a fraction, an exponent or too many
// digits send the text from start on through parse_float.
bool Reader::read_number_slow(Number& out) {
  int c = peek();
  if (c < 0) return fail_peek(Code::EofWhileParsingValue);
  if (c != '-' && !detail::is_digit(c)) return invalid_type("a number");
  const char* start = cur_;
  const bool negative = c == '-';
  if (negative) ++cur_;
  if (cur_ == end_) return fail(Code::EofWhileParsingValue);
  c = static_cast<unsigned char>(*cur_++);
  uint64_t significand = 0;
  bool too_long = false;
  if (c == '0') {
    if (cur_ != end_ && detail::is_digit(static_cast<unsigned char>(*cur_)))
      return fail_peek(Code::InvalidNumber);
  } else if (c >= '1' && c <= '9') {
    significand = static_cast<uint64_t>(c - '0');
    while (cur_ != end_ && detail::is_digit(static_cast<unsigned char>(*cur_))) {
      const auto digit = static_cast<uint64_t>(*cur_ - '0');
      // UINT64_MAX is 18446744073709551615, so with 1844674407370955161 read so far a next digit
      // of 5 still fits and 6 does not. Later digits are still consumed, but the wrapped
      // significand is no longer used.
      if (!too_long &&
          (significand > UINT64_MAX / 10 || (significand == UINT64_MAX / 10 && digit > UINT64_MAX % 10)))
        too_long = true;
      significand = significand * 10 + digit;
      ++cur_;
    }
  } else {
    return fail(Code::InvalidNumber);
  }
  const bool more = cur_ != end_ && (*cur_ == '.' || *cur_ == 'e' || *cur_ == 'E');
  if (!more && !too_long) {
    if (!negative) {
      out = Number::of_unsigned(significand);
    } else if (significand == 0 || significand > (uint64_t{1} << 63)) {
      // An integer has no negative zero, so -0 becomes the double -0.0; a value below -2^63 does
      // not fit either and is rounded to a double.
      out = Number::of_float(-static_cast<double>(significand));
    } else {
      // Negating in unsigned arithmetic also covers 2^63, whose negative is INT64_MIN and whose
      // positive form has no int64_t.
      out = Number::of_signed(static_cast<int64_t>(0 - significand));
    }
    return true;
  }
  return parse_float(start, out);
}

// Continues a number at a fraction, an exponent or a long integer's end and
// converts the whole text to the nearest double.
bool Reader::parse_float(const char* start, Number& out) {
  if (cur_ != end_ && *cur_ == '.') {
    ++cur_;
    if (cur_ == end_) return fail_peek(Code::EofWhileParsingValue);
    if (!detail::is_digit(static_cast<unsigned char>(*cur_))) return fail_peek(Code::InvalidNumber);
    while (cur_ != end_ && detail::is_digit(static_cast<unsigned char>(*cur_))) ++cur_;
  }
  if (cur_ != end_ && (*cur_ == 'e' || *cur_ == 'E')) {
    ++cur_;
    if (cur_ != end_ && (*cur_ == '+' || *cur_ == '-')) ++cur_;
    if (cur_ == end_) return fail(Code::EofWhileParsingValue);
    if (!detail::is_digit(static_cast<unsigned char>(*cur_++))) return fail(Code::InvalidNumber);
    while (cur_ != end_ && detail::is_digit(static_cast<unsigned char>(*cur_))) ++cur_;
  }
  double v = 0;
  const auto res = std::from_chars(start, cur_, v);
  if (res.ec == std::errc::result_out_of_range) {
    // Decide between overflow and underflow from the decimal magnitude.
    const char* p = start;
    const bool negative = *p == '-';
    if (negative) ++p;
    long long magnitude = 0;  // position of the first significant digit relative to the point
    bool seen = false;
    long long int_digits = 0;
    for (; p != cur_ && detail::is_digit(static_cast<unsigned char>(*p)); ++p) {
      ++int_digits;
      if (*p != '0' && !seen) {
        seen = true;
        magnitude = int_digits;
      }
    }
    // Now the value is 0.d times ten to the magnitude, d being its digits from the first nonzero
    // one: 250 gives 3 - 1 + 1 = 3.
    if (seen) magnitude = int_digits - magnitude + 1;
    if (p != cur_ && *p == '.') {
      ++p;
      long long zeros = 0;
      for (; p != cur_ && detail::is_digit(static_cast<unsigned char>(*p)); ++p) {
        if (!seen) {
          if (*p == '0') {
            ++zeros;
          } else {
            seen = true;
            // With no nonzero digit before the point, zeros after it count down: 0.001 has two and
            // gives -2.
            magnitude = -zeros;
          }
        }
      }
    }
    long long exp = 0;
    if (p != cur_ && (*p == 'e' || *p == 'E')) {
      ++p;
      const bool neg_exp = *p == '-';
      if (*p == '+' || *p == '-') ++p;
      for (; p != cur_; ++p) {
        // The cap keeps exp from overflowing on a long exponent; its exact size no longer matters
        // by then, only the sign of the sum below.
        if (exp < 1'000'000'000) exp = exp * 10 + (*p - '0');
      }
      if (neg_exp) exp = -exp;
    }
    // A positive sum means a value of at least 1, which can only be out of range by being too
    // large: 1e400 gives 1 + 400. Otherwise it is too small, as 1e-400 with -399, and becomes a
    // zero that keeps its sign.
    if (seen && magnitude + exp > 0) return fail(Code::NumberOutOfRange);
    v = negative ? -0.0 : 0.0;
  } else if (res.ec != std::errc() || std::isinf(v)) {
    return fail(Code::NumberOutOfRange);
  }
  out = Number::of_float(v);
  return true;
}

bool Reader::hex4(uint32_t& out) {
  if (end_ - cur_ < 4) {
    cur_ = end_;
    return fail(Code::EofWhileParsingString);
  }
  uint32_t n = 0;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_value(static_cast<unsigned char>(*cur_++));
    if (h < 0) return fail(Code::UnexpectedEndOfHexEscape);
    n = (n << 4) | static_cast<uint32_t>(h);
  }
  out = n;
  return true;
}

// After a backslash inside a string.
bool Reader::decode_escape(bool keep) {
  if (cur_ == end_) return fail(Code::EofWhileParsingString);
  const char c = *cur_++;
  char plain;
  switch (c) {
    case '"':
      plain = '"';
      break;
    case '\\':
      plain = '\\';
      break;
    case '/':
      plain = '/';
      break;
    case 'b':
      plain = '\b';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'r':
      plain = '\r';
      break;
    case 't':
      plain = '\t';
      break;
    case 'u': {
      uint32_t n = 0;
      if (!hex4(n)) return false;
      if (n >= 0xDC00 && n <= 0xDFFF) return fail(Code::InvalidUnicodeCodePoint);
      if (n >= 0xD800 && n <= 0xDBFF) {
        if (cur_ == end_) return fail(Code::EofWhileParsingString);
        if (*cur_++ != '\\') return fail(Code::LoneLeadingSurrogateInHexEscape);
        if (cur_ == end_) return fail(Code::EofWhileParsingString);
        if (*cur_++ != 'u') return fail(Code::LoneLeadingSurrogateInHexEscape);
        uint32_t n2 = 0;
        if (!hex4(n2)) return false;
        if (n2 < 0xDC00 || n2 > 0xDFFF) return fail(Code::LoneLeadingSurrogateInHexEscape);
        // Each half carries ten bits: D83D DE00 gives 0x3D << 10 | 0x200 = 0xF600, and adding
        // 0x10000 makes U+1F600.
        n = (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
      }
      if (keep) text::append_utf8(scratch_, n);
      return true;
    }
    default:
      return fail(Code::InvalidEscape);
  }
  if (keep) scratch_.push_back(plain);
  return true;
}

// After the opening quotation mark. With `keep` the decoded text is in `out`.
bool Reader::scan_string(std::string_view& out, bool keep) {
  const char* run = cur_;  // start of the bytes not yet copied to scratch_
  bool escaped = false;
  for (;;) {
    // Whatever plain_run stops at is handled below: the closing quote, a backslash, a control
    // byte, or else a character that is decoded to check its UTF-8.
    cur_ += detail::plain_run(cur_, end_);
    if (cur_ == end_) return fail(Code::EofWhileParsingString);
    const auto c = static_cast<unsigned char>(*cur_);
    if (c == '"') {
      // Without an escape the result is a view of the input itself, with no copy. When keep is
      // false and an escape was met, out is left as it was.
      if (!escaped) {
        out = std::string_view(run, static_cast<size_t>(cur_ - run));
      } else if (keep) {
        scratch_.append(run, static_cast<size_t>(cur_ - run));
        out = scratch_;
      }
      ++cur_;
      return true;
    }
    if (c == '\\') {
      if (keep) {
        // The buffer is cleared at the first escape only, so that later ones append: a\nb\tc
        // collects a, newline, b, tab, and the final run c is added at the closing quote.
        if (!escaped) scratch_.clear();
        scratch_.append(run, static_cast<size_t>(cur_ - run));
      }
      escaped = true;
      ++cur_;
      if (!decode_escape(keep)) return false;
      run = cur_;
      continue;
    }
    if (c < 0x20) {
      ++cur_;
      return fail(Code::ControlCharacterWhileParsingString);
    }
    const std::string_view rest(cur_, static_cast<size_t>(end_ - cur_));
    const text::Decoded d = text::decode(rest);
    if (!d.ok) {
      // A sequence the text ends inside of is cut off; anything else is invalid.
      if (text::sequence_length(c) != 0 && d.len == rest.size()) {
        cur_ = end_;
        return fail(Code::EofWhileParsingString);
      }
      ++cur_;
      return fail(Code::InvalidUnicodeCodePoint);
    }
    cur_ += d.len;
  }
}

// The view lasts only as long as the input and, if an escape was decoded, only until the next
// escaped string reuses scratch_.
bool Reader::read_string_slow(std::string_view& out) {
  const int c = peek();
  if (c == '"') {
    ++cur_;
    return scan_string(out, true);
  }
  if (c < 0) return fail_peek(Code::EofWhileParsingValue);
  return invalid_type("a string");
}

// ---------------------------------------------------------------- containers

bool Reader::begin_array() {
  const int c = peek();
  if (c == '[') {
    ++cur_;
    return enter();
  }
  if (c < 0) return fail_peek(Code::EofWhileParsingValue);
  return invalid_type("a sequence");
}

bool Reader::begin_object() {
  const int c = peek();
  if (c == '{') {
    ++cur_;
    return enter();
  }
  if (c < 0) return fail_peek(Code::EofWhileParsingValue);
  return invalid_type("a map");
}

// Moves up to the next element but reads none of it. first must be true on the first call alone:
// it decides whether a comma is required. On ] the bracket stays unread for end_array.
Next Reader::next_element_slow(bool first) {
  int c = peek();
  if (c == ']') return Next::End;
  if (c == ',' && !first) {
    ++cur_;
    c = peek();
    if (c == ']') return fail_peek(Code::TrailingComma), Next::Error;
    if (c < 0) return fail_peek(Code::EofWhileParsingValue), Next::Error;
    return Next::Item;
  }
  if (c < 0) return fail_peek(Code::EofWhileParsingList), Next::Error;
  if (!first) return fail_peek(Code::ExpectedListCommaOrEnd), Next::Error;
  // A comma right after [ also ends up here as an Item, and the reader of the element then rejects
  // it.
  return Next::Item;
}

// Reads the key as well as the comma before it, leaving the cursor in front of the colon. The key
// may be a view of scratch_, so it has to be used or copied before the member's value is read.
Next Reader::next_key_slow(bool first, std::string_view& key) {
  int c = peek();
  if (c == '}') return Next::End;
  if (c == ',' && !first) {
    ++cur_;
    c = peek();
  } else if (c < 0) {
    return fail_peek(Code::EofWhileParsingObject), Next::Error;
  } else if (!first) {
    return fail_peek(Code::ExpectedObjectCommaOrEnd), Next::Error;
  }
  if (c == '"') {
    ++cur_;
    return scan_string(key, true) ? Next::Item : Next::Error;
  }
  if (c == '}') return fail_peek(Code::TrailingComma), Next::Error;
  if (c < 0) return fail_peek(Code::EofWhileParsingValue), Next::Error;
  return fail_peek(Code::KeyMustBeAString), Next::Error;
}

Next Reader::after_comma_error(int c, Code other) {
  if (c == ']' || c == '}') return fail_peek(Code::TrailingComma), Next::Error;
  if (c < 0) return fail_peek(Code::EofWhileParsingValue), Next::Error;
  return fail_peek(other), Next::Error;
}

bool Reader::colon_slow() {
  const int c = peek();
  if (c == ':') {
    ++cur_;
    return true;
  }
  if (c < 0) return fail_peek(Code::EofWhileParsingObject);
  return fail_peek(Code::ExpectedColon);
}

// Takes the ] that next_element left. A caller that stops reading early arrives here with elements
// remaining and gets a failure: [1,2] left after the 1 gives trailing characters at the 2.
bool Reader::end_array() {
  const int c = peek();
  if (c == ']') {
    ++cur_;
    leave();
    return true;
  }
  if (c == ',') {
    ++cur_;
    return fail_peek(peek() == ']' ? Code::TrailingComma : Code::TrailingCharacters);
  }
  if (c < 0) return fail_peek(Code::EofWhileParsingList);
  return fail_peek(Code::TrailingCharacters);
}

bool Reader::end_object() {
  const int c = peek();
  if (c == '}') {
    ++cur_;
    leave();
    return true;
  }
  if (c == ',') return fail_peek(Code::TrailingComma);
  if (c < 0) return fail_peek(Code::EofWhileParsingObject);
  return fail_peek(Code::TrailingCharacters);
}

// Checks a value's syntax in full but builds nothing; each nested container takes one level of
// recursion and one enter(), which can stop it.
bool Reader::skip_value() {
  std::string_view ignored;
  Number n;
  switch (peek()) {
    case -1:
      return fail_peek(Code::EofWhileParsingValue);
    case 'n':
      ++cur_;
      return parse_ident("ull");
    case 't':
      ++cur_;
      return parse_ident("rue");
    case 'f':
      ++cur_;
      return parse_ident("alse");
    case '"':
      ++cur_;
      // With keep false scratch_ is left untouched, so a key view taken earlier is still good
      // after the skip.
      return scan_string(ignored, false);
    case '[': {
      ++cur_;
      if (!enter()) return false;
      for (bool first = true;; first = false) {
        const Next next = next_element(first);
        if (next == Next::Error) return false;
        if (next == Next::End) break;
        if (!skip_value()) return false;
      }
      return end_array();
    }
    case '{': {
      ++cur_;
      if (!enter()) return false;
      for (bool first = true;; first = false) {
        // Keys are only checked, not kept.
        int c = peek();
        if (c == '}') break;
        if (c == ',' && !first) {
          ++cur_;
          c = peek();
        } else if (c < 0) {
          return fail_peek(Code::EofWhileParsingObject);
        } else if (!first) {
          return fail_peek(Code::ExpectedObjectCommaOrEnd);
        }
        if (c == '"') {
          ++cur_;
          if (!scan_string(ignored, false)) return false;
        } else if (c == '}') {
          return fail_peek(Code::TrailingComma);
        } else if (c < 0) {
          return fail_peek(Code::EofWhileParsingValue);
        } else {
          return fail_peek(Code::KeyMustBeAString);
        }
        if (!colon() || !skip_value()) return false;
      }
      return end_object();
    }
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return read_number(n);
    default:
      return fail_peek(Code::ExpectedValue);
  }
}

bool Reader::finish() {
  if (peek() >= 0) return fail_peek(Code::TrailingCharacters);
  return true;
}

// ---------------------------------------------------------------- typed failures

bool Reader::describe_value(std::string& out) {
  // Consumes the value while describing it. If its own syntax is broken, that failure is recorded
  // and false returned, so out is only set for a well-formed value.
  switch (peek()) {
    case -1:
      return fail_peek(Code::EofWhileParsingValue);
    case 'n':
      ++cur_;
      if (!parse_ident("ull")) return false;
      out = "null";
      return true;
    case 't':
      ++cur_;
      if (!parse_ident("rue")) return false;
      out = "boolean `true`";
      return true;
    case 'f':
      ++cur_;
      if (!parse_ident("alse")) return false;
      out = "boolean `false`";
      return true;
    case '"': {
      ++cur_;
      std::string_view s;
      if (!scan_string(s, true)) return false;
      out = "string ";
      const size_t shown = described_prefix(s);
      append_debug_string(out, s.substr(0, shown));
      if (shown < s.size()) out.insert(out.size() - 1, "\u2026");
      return true;
    }
    case '[':
      if (!skip_value()) return false;
      out = "sequence";
      return true;
    case '{':
      if (!skip_value()) return false;
      out = "map";
      return true;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      Number n;
      if (!read_number(n)) return false;
      out = n.describe();
      return true;
    }
    default:
      return fail_peek(Code::ExpectedValue);
  }
}

// Reads the unexpected value first, so a syntax error in it wins over the type error, and the
// position is the end of the value: where a number is wanted, the string in ["ab"] fails at column
// 5.
bool Reader::invalid_type(std::string_view expected) {
  std::string found;
  if (!describe_value(found)) return false;
  std::string message = "invalid type: ";
  message += found;
  message += ", expected ";
  message += expected;
  return fail_here(std::move(message));
}

bool Reader::invalid_type(const Number& n, std::string_view expected) {
  std::string message = "invalid type: ";
  message += n.describe();
  message += ", expected ";
  message += expected;
  return fail_here(std::move(message));
}

// For a number of the right type but outside the accepted values, as in "invalid value: integer
// `300`, expected u8".
bool Reader::invalid_value(const Number& n, std::string_view expected) {
  std::string message = "invalid value: ";
  message += n.describe();
  message += ", expected ";
  message += expected;
  return fail_here(std::move(message));
}

}  // namespace json
