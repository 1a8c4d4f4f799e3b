/*
 * Renders floats, and the vectors, rectangles and transforms made of them, as debug text. The fmt
 * formatters pass each field through debug_float, which hands append_debug_float an empty string
 * to append to, so all fields follow the same rules. A finite value keeps enough digits to read
 * back as the same float and shows a point or an exponent.
 */
#include "gfx/geom.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace gfx {

void append_debug_float(std::string& out, float v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return;
  }
  char buf[64];
  const float mag = std::fabs(v);
  // Zero is kept out of the small range, or it would print as 0e0 instead of 0.0.
  if (mag != 0 && (mag < 1e-4f || mag >= 1e16f)) {
    // Exponent form without a '+' or leading zeros: 1e20, 1.5e-7.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    const size_t e = s.find('e');
    out.append(s.substr(0, e));
    out += 'e';
    std::string_view exp = s.substr(e + 1);
    // to_chars writes a sign and at least two exponent digits: 1.5e-07 splits into 1.5 and -07,
    // and leaves here as 1.5e-7.
    if (exp.front() == '+') {
      exp.remove_prefix(1);
    } else if (exp.front() == '-') {
      out += '-';
      exp.remove_prefix(1);
    }
    while (exp.size() > 1 && exp.front() == '0') exp.remove_prefix(1);
    out.append(exp);
    return;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  out.append(s);
  // A whole number comes back without a point, so 3 becomes 3.0 and negative zero -0.0.
  if (s.find('.') == std::string_view::npos) out += ".0";
}

std::string debug_float(float v) {
  std::string s;
  append_debug_float(s, v);
  return s;
}

}  // namespace gfx

fmt::format_context::iterator fmt::formatter<gfx::Vec2>::format(const gfx::Vec2& v,
                                                                fmt::format_context& ctx) const {
  return fmt::format_to(ctx.out(), "Vec2 {{ x: {}, y: {} }}", gfx::debug_float(v.x), gfx::debug_float(v.y));
}

fmt::format_context::iterator fmt::formatter<gfx::Rect>::format(const gfx::Rect& r,
                                                                fmt::format_context& ctx) const {
  return fmt::format_to(ctx.out(), "Rect {{ x: {}, y: {}, w: {}, h: {} }}", gfx::debug_float(r.x),
                        gfx::debug_float(r.y), gfx::debug_float(r.w), gfx::debug_float(r.h));
}

fmt::format_context::iterator fmt::formatter<gfx::Transform>::format(const gfx::Transform& t,
                                                                     fmt::format_context& ctx) const {
  return fmt::format_to(ctx.out(), "Transform {{ a: {}, b: {}, c: {}, d: {}, tx: {}, ty: {} }}",
                        gfx::debug_float(t.a), gfx::debug_float(t.b), gfx::debug_float(t.c),
                        gfx::debug_float(t.d), gfx::debug_float(t.tx), gfx::debug_float(t.ty));
}
