/*
 * Turns text into HTML, URL and hex forms, tests whether text is a URL, and looks up file types by
 * extension. Both URL encoders run through one loop that differs only in how a space is written,
 * and the decoder undoes either, checking the UTF-8 once the escapes are resolved. The two path
 * lookups lower-case the extension into a small buffer on their own stack and scan a constant
 * table. Nothing is kept between calls.
 */
#include "encoding/url.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "text/case.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace encoding {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

constexpr bool is_ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool is_unreserved(char c) noexcept {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string encode(std::string_view text, bool plus_for_space) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    if (is_unreserved(ch)) {
      out.push_back(ch);
    } else if (ch == ' ' && plus_for_space) {
      out.push_back('+');
    } else {
      // Without the unsigned cast a byte above 0x7F could be a negative char and index before the
      // digits. 0xE9 gives "E" (14) and "9".
      const auto b = static_cast<unsigned char>(ch);
      const char escaped[3] = {'%', kUpperHex[b >> 4], kUpperHex[b & 0xF]};
      out.append(escaped, 3);
    }
  }
  return out;
}

constexpr int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The two bytes after a "%" read as an unsigned hex number: hex digits with
// an optional leading "+" ("+4" is 4).
constexpr std::optional<char> escaped_byte(char a, char b) noexcept {
  // The low digit may not be a sign, so "%4+" and "%++" fail here, before the "+" case is looked
  // at.
  const int lo = hex_value(b);
  if (lo < 0) return std::nullopt;
  if (a == '+') return static_cast<char>(lo);
  const int hi = hex_value(a);
  if (hi < 0) return std::nullopt;
  // Ranges from 0 to 255: "%C3" gives 12 * 16 + 3 = 195, stored as the char with those bits.
  return static_cast<char>(hi * 16 + lo);
}

// The UTF-8 error of bytes that are not well-formed, at their first fault.
std::string utf8_error(std::string_view bytes, std::size_t at) {
  const text::Decoded d = text::decode(bytes, at);
  const std::size_t wanted = text::sequence_length(static_cast<unsigned char>(bytes[at]));
  // The text is incomplete only if the faulty sequence reaches the end and is shorter than its
  // first byte calls for: E2 82 at the end has two of three bytes, while E2 82 followed by "x" is
  // invalid.
  if (at + d.len == bytes.size() && d.len < wanted)
    return fmt::format("incomplete utf-8 byte sequence from index {}", at);
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", d.len, at);
}

// The longest extension in the tables below.
constexpr std::size_t kMaxExtension = 8;

// The lower case of the extension of `path`, written to buf, when it can
// match a table entry: ASCII once lower-cased and at most kMaxExtension
// bytes. Every entry is ASCII, so any other extension matches none.
std::optional<std::string_view> lower_extension(std::string_view path, char (&buf)[kMaxExtension]) {
  const std::size_t dot = path.rfind('.');
  // A slash is ordinary here, so "a.d/file" has the extension "d/file", which matches nothing.
  const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  std::size_t n = 0;
  for (std::size_t i = 0; i < ext.size();) {
    const text::Decoded d = text::decode(ext, i);
    i += d.len;
    char32_t lowered[2];
    const std::size_t count = d.ok ? text::lower_char(d.cp, lowered) : 0;
    if (count == 0) return std::nullopt;
    for (std::size_t k = 0; k < count; ++k) {
      // A character may lower-case to more than one, so the limit is tested before each write and
      // buf cannot overrun.
      if (lowered[k] >= 0x80 || n == kMaxExtension) return std::nullopt;
      buf[n++] = static_cast<char>(lowered[k]);
    }
  }
  // The view points into the caller's buffer and lasts only as long as that does. A trailing dot
  // or an empty path gives an empty view, which no entry equals.
  return std::string_view(buf, n);
}

struct MimeEntry {
  std::string_view extension;
  std::string_view type;
};

// Extensions are compared in lower case and without the dot, so an entry written otherwise would
// never match.
constexpr MimeEntry kMimeTypes[] = {
    {"c", "text/plain"},
    {"md", "text/plain"},
    {"rs", "text/plain"},
    {"py", "text/plain"},
    {"go", "text/plain"},
    {"txt", "text/plain"},
    {"log", "text/plain"},
    {"zig", "text/plain"},
    {"typ", "text/plain"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"css", "text/css"},
    {"vtt", "text/vtt"},
    {"js", "application/javascript"},
    {"mjs", "application/javascript"},
    {"cjs", "application/javascript"},
    {"json", "application/json"},
    {"manifest", "application/json"},
    {"pdf", "application/pdf"},
    {"wasm", "application/wasm"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"webp", "image/webp"},
    {"heic", "image/heic"},
    {"heif", "image/heif"},
    {"avif", "image/avif"},
    {"mp4", "video/mp4"},
    {"mkv", "video/x-matroska"},
    {"mov", "video/quicktime"},
    {"webm", "video/webm"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"opus", "audio/ogg"},
    {"m4a", "audio/mp4"},
    {"flac", "audio/flac"},
};

constexpr std::string_view kImageExtensions[] = {"jpg", "jpeg", "png",  "gif",  "bmp", "svg",
                                                 "tif", "tiff", "webp", "heic", "heif"};

constexpr bool fits(std::string_view a) { return a.size() <= kMaxExtension; }
// An entry longer than the buffer could never be found, so it stops the build instead.
static_assert(std::ranges::all_of(kMimeTypes, [](const MimeEntry& e) { return fits(e.extension); }));
static_assert(std::ranges::all_of(kImageExtensions, fits));

// Length first, then the bytes.
constexpr bool same(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && a == b;
}

// The bytes escape_html replaces.
constexpr auto kHtmlSpecial = [] {
  std::array<bool, 256> t{};
  for (const unsigned char c : std::string_view("\"&'<>")) t[c] = true;
  return t;
}();

}  // namespace

void append_escaped_html(std::string& out, std::string_view text) {
  // Start of the run of ordinary bytes not yet appended; runs are copied whole rather than byte by
  // byte.
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!kHtmlSpecial[static_cast<unsigned char>(text[i])]) continue;
    std::string_view replacement;
    switch (text[i]) {
      case '"':
        replacement = "&quot;";
        break;
      case '&':
        replacement = "&amp;";
        break;
      case '\'':
        replacement = "&#039;";
        break;
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        replacement = "&gt;";
        break;
      default:
        continue;
    }
    // For "a<b" this appends "a" and then "&lt;" at i = 1 and sets copied to 2; the append after
    // the loop adds "b".
    out.append(text.substr(copied, i - copied));
    out.append(replacement);
    copied = i + 1;
  }
  // copied is at most the size, for which substr gives an empty view rather than throwing.
  out.append(text.substr(copied));
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped_html(out, text);
  return out;
}

std::string percent_encode(std::string_view text) { return encode(text, false); }

std::string form_encode(std::string_view text) { return encode(text, true); }

std::expected<std::string, std::string> percent_decode(std::string_view text) {
  std::string out;
  // Decoding never lengthens the text, as three bytes become one or one stays one, so this is
  // enough.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '%') {
      // An escape needs three bytes counting the "%", so the length is tested before the two
      // digits are read.
      const std::optional<char> byte =
          text.size() - i >= 3 ? escaped_byte(text[i + 1], text[i + 2]) : std::nullopt;
      if (!byte) return std::unexpected(std::string("Invalid percent encoding"));
      out.push_back(*byte);
      i += 3;
    } else {
      out.push_back(c == '+' ? ' ' : c);
      ++i;
    }
  }
  // Checked on the whole result because a character may be spread over several escapes, as in
  // "%C3%A9". The index in the message counts decoded bytes, not positions in text.
  if (const std::size_t ok = text::valid_prefix(out); ok != out.size())
    return std::unexpected(utf8_error(out, ok));
  return out;
}

std::string hex_encode(std::string_view bytes) {
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = kLowerHex[b >> 4];
    out[2 * i + 1] = kLowerHex[b & 0xF];
  }
  return out;
}

bool is_url(std::string_view text) {
  const std::string_view t = text::trim(text);
  const std::size_t sep = t.find("://");
  // An empty scheme is refused first, so scheme[0] below exists.
  if (sep == std::string_view::npos || sep == 0) return false;
  const std::string_view scheme = t.substr(0, sep);
  if (!is_ascii_letter(scheme[0])) return false;
  for (const char c : scheme.substr(1))
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  const std::string_view rest = t.substr(sep + 3);
  if (rest.empty()) return false;
  // Steps by character, since white space such as U+00A0 takes several bytes. Ill-formed bytes do
  // not count as white space and pass.
  for (std::size_t i = 0; i < rest.size();) {
    const text::Decoded d = text::decode(rest, i);
    if (d.ok && text::is_white_space(d.cp)) return false;
    i += d.len;
  }
  return true;
}

std::string_view mime_type(std::string_view path) {
  char buf[kMaxExtension];
  if (const auto ext = lower_extension(path, buf))
    for (const MimeEntry& e : kMimeTypes)
      if (same(e.extension, *ext)) return e.type;
  return "application/octet-stream";
}

bool is_image_path(std::string_view path) {
  char buf[kMaxExtension];
  if (const auto ext = lower_extension(path, buf))
    for (const std::string_view e : kImageExtensions)
      if (same(e, *ext)) return true;
  return false;
}

}  // namespace encoding
