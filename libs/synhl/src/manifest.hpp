#pragma once
// The manifest's TOML reading, shared by the manifest reader and seeding.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace synhl::detail {

// The string `name` of every table in the top-level `grammar` array of the
// manifest text, in order (none when `grammar` is missing or not an array);
// or the TOML parser's error text when `text` is not TOML.
std::expected<std::vector<std::string>, std::string> manifest_names(std::string_view text);

}  // namespace synhl::detail
