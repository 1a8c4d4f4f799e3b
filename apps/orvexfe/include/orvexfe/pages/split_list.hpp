#pragma once
// The list fields of the forms (an upstream's domains, a secret's tags).

#include <string>
#include <string_view>
#include <vector>

namespace orvexfe::pages {

// The pieces of `text` between commas and spaces, trimmed of white space,
// without the empty ones, in order.
std::vector<std::string> split_list(std::string_view text);

}  // namespace orvexfe::pages
