/*
 * Formats a color for fmt as a debug string, each channel passing through debug_float; the doubled
 * braces print as single ones.
 */
#include "gfx/color.hpp"

#include <fmt/format.h>

fmt::format_context::iterator fmt::formatter<gfx::Color>::format(const gfx::Color& c,
                                                                 fmt::format_context& ctx) const {
  return fmt::format_to(ctx.out(), "Color {{ r: {}, g: {}, b: {}, a: {} }}", gfx::debug_float(c.r),
                        gfx::debug_float(c.g), gfx::debug_float(c.b), gfx::debug_float(c.a));
}
