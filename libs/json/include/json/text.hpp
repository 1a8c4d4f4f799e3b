#pragma once
// The text forms every JSON writer of the project shares: string escapes and
// the number form of floating-point values.

#include <string>
#include <string_view>

namespace json {

// Appends `s` as a quoted JSON string: `"` and `\` escaped with a backslash,
// \b \t \n \f \r for those controls, every other byte below 0x20 as \u00xx
// (lower-case hex); everything else, non-ASCII UTF-8 included, as it is.
void append_quoted(std::string& out, std::string_view s);

// Appends the shortest decimal form of `v` that reads back to the same double,
// always with a decimal point or an exponent: 1.0, 0.25, 1e21, 1.5e-7,
// 1000000000000000.0. Non-finite values are written as null.
void append_double(std::string& out, double v);

inline std::string format_double(double v) {
  std::string s;
  append_double(s, v);
  return s;
}

}  // namespace json
