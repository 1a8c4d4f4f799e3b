/*
 * Formats phrases that name a struct: "struct P" alone, or "struct P with 1 element" with its
 * count.
 */
#include "json/decode.hpp"

#include <fmt/format.h>

namespace json {

std::string struct_text(std::string_view name) { return fmt::format("struct {}", name); }

std::string struct_elements_text(std::string_view name, size_t fields) {
  return fmt::format("struct {} with {} element{}", name, fields, fields == 1 ? "" : "s");
}

}  // namespace json
