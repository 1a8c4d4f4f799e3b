/*
 * Appends integers in decimal through fmt's fixed internal buffer, so no temporary string is built
 * on the way.
 */
#include "loglib/value.hpp"

namespace loglib {

namespace detail {

void append_integer(std::string& out, std::int64_t n) {
  const fmt::format_int f(n);
  out.append(f.data(), f.size());
}

void append_unsigned(std::string& out, std::uint64_t n) {
  const fmt::format_int f(n);
  out.append(f.data(), f.size());
}

}  // namespace detail

}  // namespace loglib
