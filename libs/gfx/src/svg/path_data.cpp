/*
 * Parses SVG path data into a Path with absolute coordinates. The text is decoded to code points
 * first, and Parser::run then reads one command at a time, repeating the last one when arguments
 * follow without a letter. Parser::command reads the arguments through read_number and read_flag,
 * which return the value with the position after it, and appends to the path once they are all
 * read. The current point, the subpath start and the last control points carry over between
 * commands, and the first error ends the parse with a message and no path.
 */
#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "gfx/num.hpp"
#include "gfx/svg.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace gfx::svg {
namespace {

using scene::Path;
using scene::PathCmd;

// White space (the White_Space property) and the comma.
bool is_separator(char32_t c) { return c == ',' || text::is_white_space(c); }

// Takes a whole run of separators, so a doubled comma counts as one; calling it again at the same
// place does nothing.
size_t skip_separators(std::span<const char32_t> s, size_t pos) {
  while (pos < s.size() && is_separator(s[pos])) ++pos;
  return pos;
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Characters here come from decode_utf8: scalar values only.
std::string to_utf8(char32_t c) {
  std::string s;
  text::append_utf8(s, c);
  return s;
}

// The debug form of a character: quoted in single quotes, with the escapes
// \0 \t \r \n \' \\ and \u{..} for controls, format characters, marks and
// other characters that do not print.
std::string debug_char(char32_t c) {
  std::string out = "'";
  switch (c) {
    case 0:
      out += "\\0";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\'':
      out += "\\'";
      break;
    case '\\':
      out += "\\\\";
      break;
    default: {
      const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
      const bool hidden = cat == UTF8PROC_CATEGORY_CC || cat == UTF8PROC_CATEGORY_CF ||
                          cat == UTF8PROC_CATEGORY_CS || cat == UTF8PROC_CATEGORY_CO ||
                          cat == UTF8PROC_CATEGORY_CN || cat == UTF8PROC_CATEGORY_ZL ||
                          cat == UTF8PROC_CATEGORY_ZP || cat == UTF8PROC_CATEGORY_MN ||
                          cat == UTF8PROC_CATEGORY_ME || (cat == UTF8PROC_CATEGORY_ZS && c != ' ');
      if (hidden) {
        out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
      } else {
        text::append_utf8(out, c);
      }
    }
  }
  out += '\'';
  return out;
}

struct Parser {
  std::span<const char32_t> s;
  size_t pos = 0;
  Vec2 cur{0, 0};
  // Where Z returns to; set by M and m only.
  Vec2 start{0, 0};
  char32_t prev = 0;   // the previous command letter, 0 before the first
  Vec2 last_c2{0, 0};  // valid after C, c, S, s
  Vec2 last_q{0, 0};   // valid after Q, q, T, t
  Path path;
  std::string error;

  // On failure `error` is set, and out and pos stay as they were.
  bool number(float& out) {
    auto r = read_number(s, pos);
    if (!r) {
      error = std::move(r.error());
      return false;
    }
    out = r->first;
    pos = r->second;
    return true;
  }
  bool flag(bool& out) {
    auto r = read_flag(s, pos);
    if (!r) {
      error = std::move(r.error());
      return false;
    }
    out = r->first;
    pos = r->second;
    return true;
  }
  bool point(Vec2 base, Vec2& out) {
    float x, y;
    if (!number(x) || !number(y)) return false;
    out = {base.x + x, base.y + y};
    return true;
  }

  void arc(float rx, float ry, float rotation, bool large, bool sweep, Vec2 p);
  bool command(char32_t cmd);
  std::expected<Path, std::string> run();
};

// Mirrors p through about: about 10,0 and p 8,3 give 12,-3.
Vec2 reflect(Vec2 about, Vec2 p) { return {2.0f * about.x - p.x, 2.0f * about.y - p.y}; }

// Elliptical arc from the current point to p by the endpoint-to-centre
// conversion, cut into at most quarter-turn cubic segments.
void Parser::arc(float rx, float ry, float rotation, bool large, bool sweep, Vec2 p) {
  const Vec2 p0 = cur;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // The steps below divide by the radii and need two different endpoints, so these cases become a
  // line.
  if (rx < 1e-6f || ry < 1e-6f || (p.x == p0.x && p.y == p0.y)) {
    path.line_to(p.x, p.y);
    return;
  }
  const float phi = rotation * 0.017453292f;
  const float cs = std::cos(phi), sn = std::sin(phi);
  const float dx = (p0.x - p.x) / 2.0f, dy = (p0.y - p.y) / 2.0f;
  const float x1 = cs * dx + sn * dy;
  const float y1 = -sn * dx + cs * dy;

  const float lx = x1 / rx, ly = y1 / ry;
  const float lambda = lx * lx + ly * ly;
  // The radii are too small to reach both ends and grow just enough: radius 1 over a chord of 4
  // gives lambda 4 and radius 2.
  if (lambda > 1.0f) {
    const float scale = std::sqrt(lambda);
    rx *= scale;
    ry *= scale;
  }
  const float rx2 = rx * rx, ry2 = ry * ry, x12 = x1 * x1, y12 = y1 * y1;
  // After such a growth the exact value is 0, and rounding could take it below, which would make
  // the root NaN.
  const float numer = num::max(0.0f, rx2 * ry2 - rx2 * y12 - ry2 * x12);
  float f = std::sqrt(numer / (rx2 * y12 + ry2 * x12));
  // Two ellipses fit the endpoints; the sign picks the centre that matches the two flags.
  if (large == sweep) f = -f;
  const float cxp = f * rx * y1 / ry;
  const float cyp = -f * ry * x1 / rx;
  const float cx = cs * cxp - sn * cyp + (p0.x + p.x) / 2.0f;
  const float cy = sn * cxp + cs * cyp + (p0.y + p.y) / 2.0f;

  constexpr float kTwoPi = 6.2831855f;
  const float theta1 = std::atan2((y1 - cyp) / ry, (x1 - cxp) / rx);
  // Each atan2 angle lies within half a turn of 0, so the difference can run the wrong way; a full
  // turn is added or taken off to follow sweep. With sweep, -2 becomes about 4.28, which needs 3
  // segments.
  float dtheta = std::atan2((-y1 - cyp) / ry, (-x1 - cxp) / rx) - theta1;
  if (!sweep && dtheta > 0) dtheta -= kTwoPi;
  if (sweep && dtheta < 0) dtheta += kTwoPi;

  const int n = std::max(num::sat_cast<int32_t>(std::ceil(std::fabs(dtheta) / 1.5707964f)), 1);
  const float delta = dtheta / static_cast<float>(n);
  // Handle length for a cubic close to the arc, about 0.552 for a quarter turn; it takes the sign
  // of delta, so the handles point the right way on a backward arc.
  const float k = 1.3333334f * std::tan(delta / 4.0f);
  auto on = [&](float t) {
    const float u = rx * std::cos(t), v = ry * std::sin(t);
    return Vec2{cx + (cs * u - sn * v), cy + (sn * u + cs * v)};
  };
  // The derivative of `on` by t, not normalised, since k is meant to scale it.
  auto tangent = [&](float t) {
    const float u = -rx * std::sin(t), v = ry * std::cos(t);
    return Vec2{cs * u - sn * v, sn * u + cs * v};
  };
  for (int i = 0; i < n; ++i) {
    const float ta = theta1 + static_cast<float>(i) * delta;
    const float tb = ta + delta;
    const Vec2 ea = on(ta), eb = on(tb), da = tangent(ta), db = tangent(tb);
    path.cubic_to(ea.x + k * da.x, ea.y + k * da.y, eb.x - k * db.x, eb.y - k * db.y, eb.x, eb.y);
  }
}

// Runs one command with its arguments; false with `error` set on failure.
bool Parser::command(char32_t cmd) {
  // Lower-case letters come after the upper-case ones in ASCII; run lets only known letters
  // through.
  const bool rel = cmd >= 'a';
  const Vec2 base = rel ? cur : Vec2{0, 0};
  switch (cmd) {
    case 'M':
    case 'm': {
      Vec2 p;
      if (!point(base, p)) return false;
      path.move_to(p.x, p.y);
      cur = start = p;
      break;
    }
    case 'L':
    case 'l': {
      Vec2 p;
      if (!point(base, p)) return false;
      path.line_to(p.x, p.y);
      cur = p;
      break;
    }
    case 'H':
    case 'h': {
      float x;
      if (!number(x)) return false;
      cur = {base.x + x, cur.y};
      path.line_to(cur.x, cur.y);
      break;
    }
    case 'V':
    case 'v': {
      float y;
      if (!number(y)) return false;
      cur = {cur.x, base.y + y};
      path.line_to(cur.x, cur.y);
      break;
    }
    case 'C':
    case 'c': {
      Vec2 c1, c2, p;
      // All three points are relative to the point before the command, not to each other.
      if (!point(base, c1) || !point(base, c2) || !point(base, p)) return false;
      path.cubic_to(c1.x, c1.y, c2.x, c2.y, p.x, p.y);
      last_c2 = c2;
      cur = p;
      break;
    }
    case 'S':
    case 's': {
      Vec2 c2, p;
      if (!point(base, c2) || !point(base, p)) return false;
      // last_c2 counts only right after a curve of the same family; otherwise the first control
      // point is the current point.
      const bool follows = prev == 'C' || prev == 'c' || prev == 'S' || prev == 's';
      const Vec2 c1 = follows ? reflect(cur, last_c2) : cur;
      path.cubic_to(c1.x, c1.y, c2.x, c2.y, p.x, p.y);
      last_c2 = c2;
      cur = p;
      break;
    }
    case 'Q':
    case 'q': {
      Vec2 c, p;
      if (!point(base, c) || !point(base, p)) return false;
      path.quad_to(c.x, c.y, p.x, p.y);
      last_q = c;
      cur = p;
      break;
    }
    case 'T':
    case 't': {
      Vec2 p;
      if (!point(base, p)) return false;
      const bool follows = prev == 'Q' || prev == 'q' || prev == 'T' || prev == 't';
      const Vec2 c = follows ? reflect(cur, last_q) : cur;
      path.quad_to(c.x, c.y, p.x, p.y);
      // Kept even when it was worked out, so T can chain: after a control of 5,5 and an end of
      // 10,0, T to 20,0 uses 15,-5 and a T to 30,0 then uses 25,5.
      last_q = c;
      cur = p;
      break;
    }
    case 'A':
    case 'a': {
      float rx, ry, rotation;
      bool large, sweep;
      Vec2 p;
      // Flags are one character each, so 0110 here reads as flags 0 and 1 and then the number 10.
      if (!number(rx) || !number(ry) || !number(rotation) || !flag(large) || !flag(sweep) ||
          !point(base, p)) {
        return false;
      }
      arc(rx, ry, rotation, large, sweep, p);
      cur = p;
      break;
    }
    case 'Z':
    case 'z':
      path.close();
      // A relative command after Z is measured from here.
      cur = start;
      break;
  }
  return true;
}

std::expected<Path, std::string> Parser::run() {
  for (;;) {
    pos = skip_separators(s, pos);
    // Empty text, or separators alone, gives an empty path and no error.
    if (pos >= s.size()) return std::move(path);
    const char32_t c = s[pos];
    char32_t cmd;
    if (is_ascii_letter(c)) {
      ++pos;
      switch (c | 0x20) {
        case 'm':
        case 'l':
        case 'h':
        case 'v':
        case 'c':
        case 's':
        case 'q':
        case 't':
        case 'a':
        case 'z':
          cmd = c;
          break;
        default:
          return std::unexpected(fmt::format("unsupported path command '{}'", static_cast<char>(c)));
      }
    } else if (prev == 0) {
      return std::unexpected(fmt::format("path data must start with a command, got '{}'", to_utf8(c)));
    } else if (prev == 'Z' || prev == 'z') {
      // Z takes no arguments, so repeating it would never move pos and the loop would not end.
      return std::unexpected(fmt::format("unexpected '{}' after Z at char {}", to_utf8(c), pos));
    } else {
      cmd = prev;
    }
    if (!command(cmd)) return std::unexpected(std::move(error));
    // More pairs after a move are lines: M1 1 2 2 moves to 1,1 and draws to 2,2.
    prev = cmd == 'M' ? U'L' : cmd == 'm' ? U'l' : cmd;
  }
}

}  // namespace

// Accepts the whole text or nothing: an optional sign, digits with at most one dot, and an
// optional exponent; spaces, inf and nan are refused. A value too large becomes infinity and one
// too small 0, with the sign kept.
std::optional<float> parse_float(std::string_view t) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  // Validate the grammar first: from_chars alone would take a leading '+'
  // wrongly and stop early on trailing text.
  const size_t mant = i;
  size_t digits = 0, first_nonzero = std::string_view::npos, dot = std::string_view::npos;
  for (; i < t.size(); ++i) {
    if (is_digit(static_cast<unsigned char>(t[i]))) {
      ++digits;
      if (t[i] != '0' && first_nonzero == std::string_view::npos) first_nonzero = i;
    } else if (t[i] == '.' && dot == std::string_view::npos) {
      dot = i;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  const size_t mant_end = i;
  int64_t exp = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) exp_negative = t[i++] == '-';
    const size_t exp_start = i;
    for (; i < t.size() && is_digit(static_cast<unsigned char>(t[i])); ++i) {
      // Capped so that a long exponent cannot overflow; the cap is far past the float range either
      // way.
      exp = std::min<int64_t>(exp * 10 + (t[i] - '0'), 1'000'000'000);
    }
    // Refuses 1e and 1e+, where from_chars would take the 1 and stop.
    if (i == exp_start) return std::nullopt;
    if (exp_negative) exp = -exp;
  }
  if (i != t.size()) return std::nullopt;

  float value = 0;
  const char* begin = t.data() + mant;
  const auto r = std::from_chars(begin, t.data() + t.size(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // The magnitude is 10^(k + exp) with k the place of the first significant
    // digit: above 0 the value overflowed, below it underflowed.
    const size_t point = dot == std::string_view::npos ? mant_end : dot;
    // 1e50 has k 1, and the sum 51 means overflow; 0.001e-50 has k -2, and the sum -52 gives 0.
    int64_t k = 0;
    if (first_nonzero != std::string_view::npos) {
      k = first_nonzero < point ? static_cast<int64_t>(point - first_nonzero)
                                : -static_cast<int64_t>(first_nonzero - point - 1);
    }
    value = k + exp > 0 ? HUGE_VALF : 0.0f;
    return negative ? -value : value;
  }
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return negative ? -value : value;
}

std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out.push_back(text::next_per_byte(text, i));
  return out;
}

// Scans loosely and leaves the grammar to parse_float. A second dot or a sign inside a number ends
// the token, so 1.5.5 reads as 1.5 and .5, and 10-5 as 10 and -5.
std::expected<std::pair<float, size_t>, std::string> read_number(std::span<const char32_t> s, size_t pos) {
  pos = skip_separators(s, pos);
  const size_t start = pos;
  size_t i = pos;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool dot = false;
  while (i < s.size()) {
    const char32_t c = s[i];
    if (is_digit(c)) {
      ++i;
    } else if (c == '.' && !dot) {
      dot = true;
      ++i;
    } else if (c == 'e' || c == 'E') {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    } else {
      break;
    }
  }
  // The token is ASCII by construction.
  std::string token;
  token.reserve(i - start);
  for (size_t j = start; j < i; ++j) token += static_cast<char>(s[j]);
  const auto value = parse_float(token);
  // start counts characters, not bytes; the token is empty when no number begins there.
  if (!value) return std::unexpected(fmt::format("bad number at char {}: '{}'", start, token));
  return std::pair{*value, i};
}

std::expected<std::pair<bool, size_t>, std::string> read_flag(std::span<const char32_t> s, size_t pos) {
  pos = skip_separators(s, pos);
  if (pos < s.size() && (s[pos] == '0' || s[pos] == '1')) return std::pair{s[pos] == '1', pos + 1};
  const std::string got = pos < s.size() ? "Some(" + debug_char(s[pos]) + ")" : "None";
  return std::unexpected(fmt::format("expected arc flag, got {}", got));
}

std::expected<Path, std::string> parse_commands(std::span<const char32_t> chars) {
  Parser p;
  p.s = chars;
  return p.run();
}

std::expected<Path, std::string> parse_path(std::string_view text) {
  // Named so that it outlives the parser's view of it.
  const std::vector<char32_t> chars = decode_utf8(text);
  return parse_commands(chars);
}

}  // namespace gfx::svg
