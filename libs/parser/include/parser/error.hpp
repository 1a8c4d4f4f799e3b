#pragma once
// The one error record of the diagram language's parsers: what was looked
// for, what stands there instead and the byte offset of the place in the
// whole source. Both strings are owned copies of what the parser passes.

#include <cstdint>
#include <string>
#include <string_view>

namespace parser {

struct DiagramError {
  std::uint64_t byte = 0;
  std::string expected;
  std::string found;

  DiagramError(std::uint64_t byte, std::string_view expected, std::string_view found)
      : byte(byte), expected(expected), found(found) {}

  friend bool operator==(const DiagramError&, const DiagramError&) = default;
};

}  // namespace parser
