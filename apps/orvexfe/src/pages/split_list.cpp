/*
 * Cuts a text at commas and spaces and keeps the trimmed, non-empty pieces in order: "a, b,,c"
 * gives a, b and c.
 */
#include "orvexfe/pages/split_list.hpp"

#include "text/space.hpp"

namespace orvexfe::pages {

std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const size_t cut = text.find_first_of(", ");
    const std::string_view piece = text::trim(text.substr(0, cut));
    if (!piece.empty()) out.emplace_back(piece);
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return out;
}

}  // namespace orvexfe::pages
