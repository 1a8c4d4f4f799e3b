#pragma once
// A pull reader over JSON text (UTF-8). It walks the text once, without
// building a tree; the record decoder (decode.hpp) and the generic value
// (value.hpp) are written on top of it. Every failure is kept in the reader
// with its line and column: the first failure wins, and once a call has
// returned false the reader should be dropped.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json/error.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

namespace detail {

// Length of the run at `p` free of `"`, `\`, control characters and non-ASCII bytes.
inline size_t plain_run(const char* p, const char* end) {
  const char* s = p;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i slash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A signed compare with 0x20 also catches bytes from 0x80 (negative).
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                                     _mm_cmplt_epi8(v, space));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0)
      return static_cast<size_t>(p - s) + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    p += 16;
  }
#endif
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
    ++p;
  }
  return static_cast<size_t>(p - s);
}

inline bool is_digit(unsigned char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Whether n bytes at a and b are equal, by a few overlapping loads of up to
// eight bytes (keys are short; a library call costs more than the compare).
[[gnu::always_inline]] inline bool same_bytes(const char* a, const char* b, size_t n) {
  const auto load8 = [](const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  };
  const auto load4 = [](const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8)
      if (load8(a + i) != load8(b + i)) return false;
    return load8(a + n - 8) == load8(b + n - 8);
  }
  if (n >= 4) return ((load4(a) ^ load4(b)) | (load4(a + n - 4) ^ load4(b + n - 4))) == 0;
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace detail

// A number as the text wrote it: a non-negative integer that fits 64 unsigned
// bits, a negative one that fits 64 signed bits, or any other number as a
// double (fractions, exponents, integers too long for 64 bits, and -0).
struct Number {
  enum class Kind : uint8_t { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  union {
    uint64_t u = 0;
    int64_t i;
    double f;
  };

  static Number of_unsigned(uint64_t v) {
    Number n;
    n.u = v;
    return n;
  }
  static Number of_signed(int64_t v) {
    Number n;
    n.kind = Kind::Signed;
    n.i = v;
    return n;
  }
  static Number of_float(double v) {
    Number n;
    n.kind = Kind::Float;
    n.f = v;
    return n;
  }
  double to_double() const {
    return kind == Kind::Unsigned ? static_cast<double>(u)
           : kind == Kind::Signed ? static_cast<double>(i)
                                  : f;
  }
  // "integer `5`", "integer `-1`", "floating point `1.5`": how errors describe it.
  std::string describe() const;
};

// What the next value is, judged by its first byte.
enum class Kind : uint8_t { End, Null, Bool, Number, String, Array, Object, Invalid };

// The outcome of stepping to the next element of an array or member of an object.
enum class Next : uint8_t { Item, End, Error };

class Reader {
 public:
  // Objects and arrays open at once are limited: the allowance starts at
  // `depth` and each open container takes one; reaching zero fails, so the
  // default admits 127 levels.
  static constexpr int kDefaultDepth = 128;

  explicit Reader(std::string_view text, int depth = kDefaultDepth)
      : begin_(text.data()), cur_(text.data()), end_(text.data() + text.size()), depth_(depth) {}

  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::string_view text() const { return {begin_, static_cast<size_t>(end_ - begin_)}; }
  size_t offset() const { return static_cast<size_t>(cur_ - begin_); }
  bool ok() const { return !failed_; }
  bool failed() const { return failed_; }
  const Error& error() const { return error_; }
  Error take_error() { return std::move(error_); }

  // Skips whitespace (space, tab, line feed, carriage return) and returns the
  // next byte, or -1 at the end of the text.
  [[gnu::always_inline]] int peek() {
    while (cur_ != end_) {
      const auto c = static_cast<unsigned char>(*cur_);
      if (c > ' ' || (c != ' ' && c != '\n' && c != '\t' && c != '\r')) return c;
      ++cur_;
    }
    return -1;
  }
  Kind peek_kind();
  // Steps over the byte that `peek` returned.
  void bump() { ++cur_; }

  // ---- Failures. Each returns false so that callers can `return r.fail(...)`.
  // At the current position (just after the last byte consumed).
  bool fail(Code code);
  // Just after the byte that `peek` looked at.
  bool fail_peek(Code code);
  bool fail_here(std::string message);
  bool fail_at(std::string message, size_t offset);
  // Takes an error built elsewhere; one without a position (line 0) gets the current one.
  bool fail_with(Error error);
  Error error_here(std::string message) const;
  Error error_at(std::string message, size_t offset) const;

  // ---- Scalars. Each expects the value's first byte next (after whitespace).
  bool read_null();
  bool read_bool(bool& out);
  bool read_number(Number& out);
  // The string's text with escapes decoded; the view points into the input
  // when the string has no escapes, else into a buffer of the reader that the
  // next string overwrites.
  bool read_string(std::string_view& out);
  bool read_string(std::string& out);

  // ---- Containers.
  // Steps over `[` / `{` and takes one level of the nesting allowance.
  bool begin_array();
  bool begin_object();
  // Before each element: steps over the separating comma when `first` is
  // false; `Next::End` leaves the closing bracket for `end_array`.
  Next next_element(bool first);
  // Before each member: the separating comma, then the key (escapes decoded;
  // the view lives until the next string is read). `Next::End` leaves the brace.
  Next next_key(bool first, std::string_view& key);
  // The fast path of next_key for decoders that expect one key next: true,
  // with the key read, when the separating comma (unless `first`) is
  // followed at once by the key written plainly in quotes; false with
  // nothing read otherwise, and then next_key reads whatever comes. `key`
  // must hold no quotation mark, backslash or control character.
  bool next_key_is(bool first, std::string_view key);
  // The colon between a key and its value.
  bool colon();
  // Closes the container: `]` / `}` must come next (after whitespace).
  bool end_array();
  bool end_object();

  // Reads one complete, well-formed value of any kind and drops it.
  bool skip_value();
  // The end of a document: only whitespace may follow.
  bool finish();

  // ---- Typed failures about the value at the cursor. Both read the value to
  // its end first, so that the position lies after it.
  // "invalid type: {found}, expected {expected}". A string found is quoted
  // with at most its first 100 characters; a longer one ends in "…" inside
  // the quotation marks, so one bad value never makes a huge error text.
  bool invalid_type(std::string_view expected);
  // "invalid value: {number}, expected {expected}" for a number just read.
  bool invalid_value(const Number& n, std::string_view expected);
  // The invalid-type failure for a number already read.
  bool invalid_type(const Number& n, std::string_view expected);

  // Nesting allowance, for decoders that open containers themselves.
  bool enter() {
    if (--depth_ == 0) return fail(Code::RecursionLimitExceeded);
    return true;
  }
  void leave() { ++depth_; }

 private:
  bool read_bool_slow(bool& out);
  bool read_number_slow(Number& out);
  bool read_string_slow(std::string_view& out);
  Next next_element_slow(bool first);
  Next next_key_slow(bool first, std::string_view& key);
  bool colon_slow();
  // `]` or `}` right after a comma, the end of the text, or `other`.
  Next after_comma_error(int c, Code other);
  bool parse_ident(const char* rest);
  bool scan_string(std::string_view& out, bool keep);
  bool decode_escape(bool keep);
  bool hex4(uint32_t& out);
  bool parse_float(const char* start, Number& out);
  bool describe_value(std::string& out);

  const char* begin_;
  const char* cur_;
  const char* end_;
  int depth_;
  bool failed_ = false;
  Error error_;
  std::string scratch_;
};

[[gnu::always_inline]] inline bool Reader::read_bool(bool& out) {
  const int c = peek();
  if (c == 't' && end_ - cur_ >= 4 && cur_[1] == 'r' && cur_[2] == 'u' && cur_[3] == 'e') {
    cur_ += 4;
    out = true;
    return true;
  }
  if (c == 'f' && end_ - cur_ >= 5 && cur_[1] == 'a' && cur_[2] == 'l' && cur_[3] == 's' && cur_[4] == 'e') {
    cur_ += 5;
    out = false;
    return true;
  }
  return read_bool_slow(out);
}

[[gnu::always_inline]] inline bool Reader::read_number(Number& out) {
  const int c = peek();
  if (c >= '1' && c <= '9') {
    // Up to 19 digits always fit 64 unsigned bits.
    const char* p = cur_;
    const char* stop = end_ - p > 19 ? p + 19 : end_;
    uint64_t v = 0;
    while (p != stop && detail::is_digit(static_cast<unsigned char>(*p)))
      v = v * 10 + static_cast<uint64_t>(*p++ - '0');
    if (p == end_ ||
        (!detail::is_digit(static_cast<unsigned char>(*p)) && *p != '.' && *p != 'e' && *p != 'E')) {
      cur_ = p;
      out = Number::of_unsigned(v);
      return true;
    }
  }
  return read_number_slow(out);
}

inline bool Reader::read_string(std::string_view& out) {
  if (peek() != '"') return read_string_slow(out);
  const char* start = ++cur_;
  cur_ += detail::plain_run(cur_, end_);
  if (cur_ != end_ && *cur_ == '"') {
    out = std::string_view(start, static_cast<size_t>(cur_ - start));
    ++cur_;
    return true;
  }
  cur_ = start;
  return scan_string(out, true);
}

inline bool Reader::read_string(std::string& out) {
  std::string_view v;
  if (!read_string(v)) return false;
  // A string that needs a larger block is built whole and moved in: one
  // allocation and one copy, without assign's general replacement path.
  if (v.size() > out.capacity()) {
    out = std::string(v);
  } else {
    out.assign(v.data(), v.size());
  }
  return true;
}

[[gnu::always_inline]] inline Next Reader::next_element(bool first) {
  int c = peek();
  if (c == ',' && !first) {
    ++cur_;
    c = peek();
    if (c >= 0 && c != ']') return Next::Item;
    return after_comma_error(c, Code::EofWhileParsingValue);
  }
  if (first && c >= 0 && c != ']') return Next::Item;
  return next_element_slow(first);
}

inline Next Reader::next_key(bool first, std::string_view& key) {
  int c = peek();
  if (c == ',' && !first) {
    ++cur_;
    c = peek();
  } else if (!first || c != '"') {
    return next_key_slow(first, key);
  }
  if (c != '"') return after_comma_error(c, Code::KeyMustBeAString);
  return read_string(key) ? Next::Item : Next::Error;
}

[[gnu::always_inline]] inline bool Reader::next_key_is(bool first, std::string_view key) {
  const int c = peek();
  const char* p = cur_;
  if (!first) {
    if (c != ',') return false;
    ++p;
  }
  const size_t n = key.size();
  if (static_cast<size_t>(end_ - p) < n + 2 || *p != '"' || p[n + 1] != '"' ||
      !detail::same_bytes(p + 1, key.data(), n))
    return false;
  cur_ = p + n + 2;
  return true;
}

[[gnu::always_inline]] inline bool Reader::colon() {
  if (peek() == ':') {
    ++cur_;
    return true;
  }
  return colon_slow();
}

}  // namespace json
