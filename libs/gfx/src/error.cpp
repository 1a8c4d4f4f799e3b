/*
 * Lets fmt print an error as its display text, by way of the string_view formatter.
 */
#include "gfx/error.hpp"

#include <fmt/format.h>

fmt::format_context::iterator fmt::formatter<gfx::Error>::format(const gfx::Error& e,
                                                                 fmt::format_context& ctx) const {
  return fmt::formatter<std::string_view>::format(e.display(), ctx);
}
