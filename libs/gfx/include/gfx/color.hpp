#pragma once
// Colours: four floats, nominally 0..1, straight (not premultiplied) alpha.
// Values outside 0..1 are legal in the display list; they are clamped only
// where a colour becomes bytes.

#include <fmt/format.h>

#include <cstdint>

#include "gfx/geom.hpp"
#include "gfx/num.hpp"

namespace gfx {

struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;

  static constexpr Color rgba(float r, float g, float b, float a) { return {r, g, b, a}; }
  static constexpr Color rgb(float r, float g, float b) { return {r, g, b, 1}; }
  // From 0xRRGGBB, opaque.
  static constexpr Color hex(uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xff) / 255.0f, static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
            static_cast<float>(rgb & 0xff) / 255.0f, 1};
  }

  constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }

  // `top` composited over an opaque `base`: t = clamp(top.a, 0, 1),
  // channel = top·t + base·(1 − t); the result is opaque.
  static constexpr Color blend_over(Color top, Color base) {
    const float t = num::clamp(top.a, 0.0f, 1.0f);
    const float u = 1.0f - t;
    return {top.r * t + base.r * u, top.g * t + base.g * u, top.b * t + base.b * u, 1.0f};
  }

  // 0x00BBGGRR (a Windows COLORREF): each channel trunc(clamp(c, 0, 1) × 255),
  // NaN giving 0; alpha is ignored.
  constexpr uint32_t to_colorref() const {
    return uint32_t{num::unit_to_byte(r)} | uint32_t{num::unit_to_byte(g)} << 8 |
           uint32_t{num::unit_to_byte(b)} << 16;
  }

  // 0x00RRGGBB, the pixel of the CPU renderer, by the same channel rule.
  constexpr uint32_t to_xrgb() const {
    return uint32_t{num::unit_to_byte(r)} << 16 | uint32_t{num::unit_to_byte(g)} << 8 |
           uint32_t{num::unit_to_byte(b)};
  }

  constexpr bool operator==(const Color&) const = default;
};

}  // namespace gfx

template <>
struct fmt::formatter<gfx::Color> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const gfx::Color& c, fmt::format_context& ctx) const;
};
